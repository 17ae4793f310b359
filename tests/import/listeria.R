# R/qtl's bundled F2 intercross listeria, for the converter's test:
#
#   Rscript listeria.R DIR
#
# writes DIR/listeria.csv (write.cross, format "csv") and DIR/rqtl-probs.txt,
# the genotype probabilities of calc.genoprob on the grid of originprob with a
# step of 1 cM (the first marker of every chromosome lies at 0), one line per
# individual, autosome and column of the probabilities:
#   individual chromosome position P(AA) P(AB) P(BB)
# with AA the genotype of the first allele (line 1's). The X is left out, as
# the converter leaves it out.

args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
suppressPackageStartupMessages(library(qtl))
data(listeria)
write.cross(listeria, format = "csv", filestem = file.path(dir, "listeria"))
cross <- calc.genoprob(listeria, step = 1, stepwidth = "fixed", off.end = 0, map.function = "haldane",
                       error.prob = 1e-10)
con <- file(file.path(dir, "rqtl-probs.txt"), "w")
for (chr in names(cross$geno)) {
  if (class(cross$geno[[chr]]) == "X") next
  prob <- cross$geno[[chr]]$prob
  pos <- attr(prob, "map")
  n <- dim(prob)[1]
  for (j in seq_along(pos))
    writeLines(sprintf("%d %s %.9f %.9f %.9f %.9f", seq_len(n), chr, pos[j], prob[, j, 1], prob[, j, 2],
                       prob[, j, 3]), con)
}
close(con)
