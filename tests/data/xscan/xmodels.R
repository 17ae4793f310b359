# The models of originprob-scan on the sex chromosome by lm(), position by
# position, for comparison with its positions table:
#   Rscript xmodels.R OUTPUT PHENOTYPES TRAIT CHROMOSOME LETTER
# OUTPUT an output file whose chromosome CHROMOSOME is the sex chromosome
# LETTER (X or Z), PHENOTYPES a csv table with columns id, sex and TRAIT.
# The null model: the homogametic sex and, among the homogametic, the line of
# the copy the pedigree fixes; a + d and a + d + i where homogametic
# individuals of both lines of that copy are used and d is not aliased, else
# a alone (written as lod_ad, d NA). Writes one line per position.
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1]); ph <- read.csv(args[2])
trait <- args[3]; chrom <- as.numeric(args[4]); letter <- args[5]
n <- as.numeric(strsplit(lines[1], " ")[[1]][1])
at <- 2; probs <- NULL
repeat {
  head <- strsplit(lines[at], " ")[[1]]
  np <- as.numeric(head[2]) + 1
  at <- at + 1
  for (r in 1:n) {
    id <- as.numeric(lines[at])
    if (as.numeric(head[1]) == chrom) {
      v <- matrix(as.numeric(unlist(strsplit(lines[(at + 1):(at + np)], "\t"))), ncol = 4, byrow = TRUE)
      probs[[as.character(id)]] <- v
    }
    at <- at + np + 2
  }
  if (as.numeric(head[1]) == chrom) break
}
hemi <- if (letter == "Z") 2 else 1
ph <- ph[!is.na(ph[[trait]]) & as.character(ph$id) %in% names(probs), ]
# The line of the fixed copy from the columns: the first digit under X, the second under Z.
fixed2 <- sapply(as.character(ph$id), function(i) {
  v <- probs[[i]]
  if (letter == "Z") sum(v[, 2] + v[, 4]) > 0 else sum(v[, 3] + v[, 4]) > 0
})
ph$hom <- as.numeric(ph$sex != hemi)
ph$l2 <- as.numeric(ph$sex != hemi & fixed2)
lodof <- function(m, r0, r1) m / 2 * log10(r0 / r1)
for (p in 1:np) {
  q <- t(sapply(as.character(ph$id), function(i) probs[[i]][p, ]))
  d <- ph; s <- rowSums(q)
  d$a <- (q[, 1] - q[, 4]) / s; d$dd <- (q[, 2] + q[, 3]) / s; d$ii <- (q[, 2] - q[, 3]) / s
  d$y <- d[[trait]]
  d <- d[s > 0, ]
  m <- nrow(d)
  rss <- function(f) sum(resid(lm(as.formula(f), d))^2)
  r0 <- rss("y ~ hom + l2")
  both <- any(d$hom == 1 & d$l2 == 0) && any(d$l2 == 1)
  out <- list(lod_ad = NA, lod_adi = NA, a = NA, d = NA, i = NA, ad_a = NA, ad_d = NA)
  fad <- lm(y ~ hom + l2 + a + dd, d)
  if (both && !is.na(coef(fad)["dd"])) {
    out$lod_ad <- lodof(m, r0, sum(resid(fad)^2)); out$ad_a <- coef(fad)["a"]; out$ad_d <- coef(fad)["dd"]
    fadi <- lm(y ~ hom + l2 + a + dd + ii, d)
    if (!is.na(coef(fadi)["ii"])) {
      out$lod_adi <- lodof(m, r0, sum(resid(fadi)^2))
      out$a <- coef(fadi)["a"]; out$d <- coef(fadi)["dd"]; out$i <- coef(fadi)["ii"]
    }
  } else {
    fa <- lm(y ~ hom + l2 + a, d)
    out$lod_ad <- lodof(m, r0, sum(resid(fa)^2)); out$ad_a <- coef(fa)["a"]
  }
  cat(sprintf("%d %d %.9f %.9f %.9g %.9g %.9g %.9g %.9g\n", p - 1, m, out$lod_ad, out$lod_adi, out$a, out$d, out$i,
              out$ad_a, out$ad_d))
}
