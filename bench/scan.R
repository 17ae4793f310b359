# The QTL scan with R/qtl on the probabilities of an originprob run: a 4way
# cross whose genotype probabilities are set from the output (through the CSV
# table of originprob-csv), scanned by Haley-Knott regression with
# permutations.
#
#   Rscript bench/scan.R PROBS.csv PHENOTYPES.csv TRAIT[,TRAIT...] PERMUTATIONS LODS.txt
#
# LODS.txt: one line per chromosome and position, "chromosome position LOD..."
# with one LOD per trait. Timings go to standard error as
# "rqtl-time PHASE SECONDS", the permutation thresholds as
# "rqtl-threshold TRAIT 5% 1%".

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 5) stop("usage: Rscript scan.R PROBS.csv PHENOTYPES.csv TRAITS PERMUTATIONS LODS.txt")
probfile <- args[1]
phenofile <- args[2]
traits <- strsplit(args[3], ",")[[1]]
nperm <- as.integer(args[4])
lodfile <- args[5]

suppressPackageStartupMessages(library(qtl))

t0 <- proc.time()[["elapsed"]]
p <- scan(probfile, what = list(integer(), integer(), numeric(), numeric(), numeric(), numeric(), numeric()),
          sep = ",", skip = 1, quiet = TRUE)
names(p) <- c("chromosome", "individual", "position", "p11", "p12", "p21", "p22")
ids <- unique(p$individual)
n <- length(ids)
pheno <- read.csv(phenofile)
pheno <- pheno[match(ids, pheno$id), traits, drop = FALSE]

cross <- list(geno = list(), pheno = pheno)
for (chr in unique(p$chromosome)) {
  rows <- which(p$chromosome == chr)
  positions <- unique(p$position[rows])
  npos <- length(positions)
  # originprob-csv writes a chromosome individual by individual, each along its positions.
  stopifnot(length(rows) == n * npos, all(p$individual[rows] == rep(ids, each = npos)))
  mk <- paste0("c", chr, "_", positions)
  map <- setNames(positions, mk)
  prob <- array(0, c(n, npos, 4), dimnames = list(NULL, mk, c("AC", "BC", "AD", "BD")))
  cols <- list(p$p11, p$p12, p$p21, p$p22)
  total <- p$p11[rows] + p$p12[rows] + p$p21[rows] + p$p22[rows]
  for (g in 1:4) prob[, , g] <- t(matrix(cols[[g]][rows] / total, nrow = npos))
  attr(prob, "map") <- map
  attr(prob, "error.prob") <- 1e-4
  attr(prob, "step") <- 0
  attr(prob, "off.end") <- 0
  attr(prob, "map.function") <- "haldane"
  attr(prob, "stepwidth") <- "fixed"
  g <- list(data = matrix(NA_integer_, n, npos, dimnames = list(NULL, mk)), map = map, prob = prob)
  class(g) <- "A"
  cross$geno[[as.character(chr)]] <- g
}
class(cross) <- c("4way", "cross")
t1 <- proc.time()[["elapsed"]]

out <- scanone(cross, pheno.col = seq_along(traits), method = "hk")
t2 <- proc.time()[["elapsed"]]
perms <- NULL
if (nperm > 0) perms <- scanone(cross, pheno.col = seq_along(traits), method = "hk", n.perm = nperm, verbose = FALSE)
t3 <- proc.time()[["elapsed"]]

lods <- as.matrix(out[, -(1:2), drop = FALSE])
write.table(data.frame(chromosome = as.character(out$chr), position = out$pos,
                       format(lods, digits = 15, scientific = FALSE, trim = TRUE)),
            lodfile, quote = FALSE, row.names = FALSE, col.names = FALSE)
cat(sprintf("rqtl-time read %.3f\nrqtl-time scan %.3f\nrqtl-time permutations %.3f\n", t1 - t0, t2 - t1, t3 - t2),
    file = stderr())
if (!is.null(perms))
  for (k in seq_along(traits))
    cat(sprintf("rqtl-threshold %s %.6f %.6f\n", traits[k], quantile(perms[, k], 0.95), quantile(perms[, k], 0.99)),
        file = stderr())
