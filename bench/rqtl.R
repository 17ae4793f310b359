# Reference computation with R/qtl: reads an F2 intercross in csv form, computes
# the genotype probabilities on the grid that originprob uses and writes them.
#
#   Rscript bench/rqtl.R CROSS.csv STEP OUT.txt
#
# OUT.txt has one line per individual, chromosome and grid position k (the
# position k * STEP, counted from the chromosome's first marker):
#   id chromosome k position P(AA) P(AB) P(BB)
# where position is the map position of the column used (a marker or a
# pseudomarker at that multiple of the step). Timings of the phases go to
# standard error as "rqtl-time PHASE SECONDS".
#
# The X chromosome (named X in the csv, with the columns sex and pgm that
# tools/simulate.py --x-chromosome writes) gets four probabilities in the
# layout of originprob's columns instead (first digit: line through the sire):
#   id X k position P11 P12 P21 P22
# from R/qtl's full genotypes: P11 = AA + AY, P12 = ABf (A from the father),
# P21 = ABr, P22 = BB + BY, so a male is on the diagonal. R/qtl knows XY only:
# for a ZW cross (written with the sexes swapped) read P12 and P21 exchanged.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 3) stop("usage: Rscript rqtl.R CROSS.csv STEP OUT.txt")
crossfile <- args[1]
step <- as.numeric(args[2])
outfile <- args[3]

suppressPackageStartupMessages(library(qtl))

t0 <- proc.time()[["elapsed"]]
cross <- read.cross("csv", file = crossfile, genotypes = c("AA", "AB", "BB"),
                    alleles = c("A", "B"), na.strings = "-", crosstype = "f2",
                    estimate.map = FALSE)
t1 <- proc.time()[["elapsed"]]
cross <- calc.genoprob(cross, step = step, stepwidth = "fixed", off.end = 0,
                       map.function = "haldane", error.prob = 1e-10)
t2 <- proc.time()[["elapsed"]]

ids <- as.character(getid(cross))
con <- file(outfile, "w")
for (chr in names(cross$geno)) {
  prob <- cross$geno[[chr]]$prob
  pos <- attr(prob, "map")
  isx <- class(cross$geno[[chr]]) == "X"
  if (isx) {
    full <- qtl:::reviseXdata("f2", "full", getsex(cross), prob = prob, cross.attr = attributes(cross))
    prob <- array(c(full[, , "AA"] + full[, , "AY"], full[, , "ABf"], full[, , "ABr"],
                    full[, , "BB"] + full[, , "BY"]), dim = c(dim(full)[1:2], 4))
  }
  first <- min(pos)
  # Each multiple of the step from the first marker on has a marker or a
  # pseudomarker there; take the column nearest to it.
  ks <- 0:floor((max(pos) - first) / step + 1e-9)
  cols <- vapply(ks, function(k) which.min(abs(pos - first - k * step)), integer(1))
  off <- abs(pos[cols] - first - ks * step)
  if (any(off > 1e-6)) stop(sprintf("chromosome %s: no column at some multiple of the step", chr))
  nind <- dim(prob)[1]
  nk <- length(ks)
  # Rows ordered by individual, then position.
  ii <- rep(seq_len(nind), each = nk)
  kk <- rep(seq_len(nk), times = nind)
  lines <- sprintf("%s %s %d %.6f %.9f %.9f %.9f", ids[ii], chr, ks[kk], pos[cols][kk],
                   prob[cbind(ii, cols[kk], 1)], prob[cbind(ii, cols[kk], 2)],
                   prob[cbind(ii, cols[kk], 3)])
  if (isx) lines <- paste(lines, sprintf("%.9f", prob[cbind(ii, cols[kk], 4)]))
  writeLines(lines, con)
}
close(con)
t3 <- proc.time()[["elapsed"]]
message(sprintf("rqtl-time read %.3f", t1 - t0))
message(sprintf("rqtl-time calc.genoprob %.3f", t2 - t1))
message(sprintf("rqtl-time write %.3f", t3 - t2))
