# The models of originprob-scan at one position by lm(), for comparison with
# its positions table:
#   Rscript bench/scan-models.R probs.csv phenotypes.csv TRAIT CHROMOSOME POSITION [FACTOR]
# probs.csv from originprob-csv OUTPUT --step S; FACTOR (say sex) enters the
# null model and, for lod_full and lod_int, the interactions with the QTL terms.
args <- commandArgs(trailingOnly = TRUE)
p <- read.csv(args[1]); ph <- read.csv(args[2])
trait <- args[3]; chrom <- as.numeric(args[4]); pos <- as.numeric(args[5])
fac <- if (length(args) > 5) args[6] else NULL
q <- p[p$chromosome == chrom & abs(p$position - pos) < 1e-9, ]
d <- merge(ph, q, by.x = "id", by.y = "individual")
s <- d$p11 + d$p12 + d$p21 + d$p22
d <- d[s > 0 & !is.na(d[[trait]]), ]
s <- d$p11 + d$p12 + d$p21 + d$p22
d$a <- (d$p11 - d$p22) / s; d$dd <- (d$p12 + d$p21) / s; d$ii <- (d$p12 - d$p21) / s
d$y <- d[[trait]]
null <- if (is.null(fac)) "1" else { d$z <- factor(d[[fac]]); "z" }
rss <- function(f) sum(resid(lm(as.formula(f), d))^2)
n <- nrow(d); lod <- function(r0, r1) n / 2 * log10(r0 / r1)
r0 <- rss(paste("y ~", null)); rad <- rss(paste("y ~", null, "+ a + dd"))
rfull <- if (is.null(fac)) NA else rss("y ~ z + a + dd + a:z + dd:z")
ad <- summary(lm(as.formula(paste("y ~", null, "+ a + dd")), d))$coefficients
cat(sprintf("n %d lod_ad %.6f a %.6g se_a %.6g d %.6g se_d %.6g\n", n, lod(r0, rad), ad["a", 1], ad["a", 2],
            ad["dd", 1], ad["dd", 2]))
if (var(d$ii) > 1e-8) {
  radi <- rss(paste("y ~", null, "+ a + dd + ii"))
  cat(sprintf("lod_adi %.6f lod_i %.6f\n", lod(r0, radi), lod(rad, radi)))
}
if (!is.null(fac)) cat(sprintf("lod_full %.6f lod_int %.6f (a + d model)\n", lod(r0, rfull), lod(rad, rfull)))
