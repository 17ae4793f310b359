# A simulated outbred cross through originprob and originprob-scan, and the
# same output read into R/qtl: scanone(method = "hk") on the four-way cross
# must give the scan's lod_adi. The scan's columns a = p11 - p22,
# d = p12 + p21 and i = p12 - p21 with the intercept span the same space as
# the four probabilities (they sum to 1), which is what R/qtl's Haley-Knott
# regression of a four-way cross fits: 3 degrees of freedom against the null
# model either way, the same residual sum of squares, the same LOD.
#
# Needs the built programs: ORIGINPROB_BIN, ORIGINPROB_SCAN_BIN and
# ORIGINPROB_SIMULATE (tools/simulate.py), as r/tests/run.sh sets them.
programs <- Sys.getenv(c("ORIGINPROB_BIN", "ORIGINPROB_SCAN_BIN", "ORIGINPROB_SIMULATE"))
if (any(!nzchar(programs))) {
  cat("test-scan.R: skipped (ORIGINPROB_BIN, ORIGINPROB_SCAN_BIN and ORIGINPROB_SIMULATE are not set)\n")
  quit(status = 0)
}
suppressPackageStartupMessages(library(originprob))

dir <- tempfile("originprob-scan-")
dir.create(dir)
at <- function(name) shQuote(file.path(dir, name))
# Runs a program (its arguments as words of a shell command line); stops with its standard error when it fails.
run <- function(program, args) {
  log <- file.path(dir, "stderr.txt")
  status <- system2(program, args, stdout = FALSE, stderr = log)
  if (status != 0) stop(program, " failed with status ", status, ":\n", paste(readLines(log), collapse = "\n"))
}

# 100 F2 in 4 families, 2 chromosomes of 12 markers over 80 cM; trait w has a
# QTL with a = 1, d = 0.5, i = 1 at 30 cM on chromosome 1, trait v none; both
# carry a covariate and a sex effect. Step 2 cM.
step <- 2
run("python3", c(shQuote(programs[["ORIGINPROB_SIMULATE"]]), "--families 4 --f2 25 --chromosomes 2 --markers 12 --length 80",
                 "--founders outbred --missing 0.05 --seed 11 --no-rqtl --qtl w:1:30:1:0.5:1 --qtl v:2:40:0:0:0",
                 "--covariate age:0.3 --sex-effect 0.5 --noise 1 --out-dir", shQuote(dir)))
run(programs[["ORIGINPROB_BIN"]], c("--map", at("map.txt"), "--pedigree", at("pedigree.txt"), "--genotypes",
                                    at("markerdata.txt"), "--output", at("output.txt"), "--step", step, "--quiet"))
scan <- function(table, extra = character(0)) {
  run(programs[["ORIGINPROB_SCAN_BIN"]], c(at("output.txt"), "--phenotypes", at("phenotypes.csv"), "--trait w",
                                           "--trait v", "--step", step, extra, "-o", at(table)))
  read.csv(file.path(dir, table))
}
withcovariates <- scan("covariates.csv", c("--covariate age", "--factor sex"))
plain <- scan("plain.csv")

set.seed(5)
cross <- read_originprob(file.path(dir, "output.txt"), phenotypes = file.path(dir, "phenotypes.csv"), step = step)
stopifnot(identical(class(cross), c("4way", "cross")), qtl::nind(cross) == 100,
          identical(names(cross$geno), c("1", "2")))
# The simulated table codes sex 1 = male, 2 = female; R/qtl reads a column
# "sex" as 0 = female, 1 = male.
cross$pheno$sex <- as.numeric(cross$pheno$sex == 1)

# scanone's LOD against the scan's lod_adi, position by position, for both traits.
compare <- function(out, table, what) {
  for (trait in c("w", "v")) {
    expected <- table[table$trait == trait, ]
    stopifnot(nrow(expected) == nrow(out), !anyNA(expected$lod_adi),
              identical(as.character(out$chr), as.character(expected$chromosome)),
              isTRUE(all.equal(out$pos, expected$position)))
    worst <- max(abs(out[[trait]] - expected$lod_adi))
    cat(sprintf("test-scan.R: %s, trait %s: %d positions, largest |LOD difference| %.2g\n", what, trait,
                nrow(out), worst))
    if (!(worst < 1e-4)) stop(what, ", trait ", trait, ": scanone's LOD differs from lod_adi by ", worst)
  }
}
covariates <- cbind(age = cross$pheno$age, female = as.numeric(cross$pheno$sex == 0))
compare(scanone(cross, pheno.col = c("w", "v"), addcovar = covariates, method = "hk"), withcovariates,
        "covariate age and factor sex")
out <- scanone(cross, pheno.col = c("w", "v"), method = "hk")
compare(out, plain, "no covariates")

# The QTL found where it was put; fitqtl at the peak gives its LOD on 3 df.
peak <- out[which.max(out$w), ]
stopifnot(peak$chr == "1", abs(peak$pos - 30) <= 10)
fit <- fitqtl(cross, pheno.col = "w", qtl = makeqtl(cross, chr = "1", pos = peak$pos, what = "prob"), method = "hk")
stopifnot(fit$result.full["Model", "df"] == 3, abs(fit$result.full["Model", "LOD"] - peak$w) < 1e-4)

# The genotype order: with a = 1, d = 0.5, i = 1 on a mean of 10 the means at
# the QTL are AC (p11) 11, BC (p12) 11.5, AD (p21) 9.5, BD (p22) 9. Lines 1
# and 2 through both parents are 2 apart, and so are the two heterozygotes
# (line 1 through the sire against line 1 through the dam).
effects <- effectplot(cross, pheno.col = "w", mname1 = rownames(peak), draw = FALSE)$Means
names(effects) <- sub(".*[.]", "", names(effects))
cat(sprintf("test-scan.R: effectplot means at %s: %s\n", rownames(peak),
            paste(names(effects), sprintf("%.2f", effects), collapse = ", ")))
stopifnot(identical(names(effects), c("AC", "BC", "AD", "BD")),
          effects[["AC"]] - effects[["BD"]] > 1, effects[["BC"]] - effects[["AD"]] > 1)

# The long table holds every individual at every grid position.
long <- as_long_table(cross)
stopifnot(nrow(long) == 100 * nrow(out), !anyNA(long),
          isTRUE(all.equal(rowSums(long[, c("p11", "p12", "p21", "p22")]), rep(1, nrow(long)))))

# The pictures: the cross, the LOD curves and the effect plot drawn into a file.
pictures <- file.path(dir, "pictures.pdf")
pdf(pictures)
plot(cross, pheno.col = "w")
plot(out, lodcolumn = 1:2)
effectplot(cross, pheno.col = "w", mname1 = rownames(peak))
invisible(dev.off())
stopifnot(file.size(pictures) > 1000)
unlink(dir, recursive = TRUE)
cat("test-scan.R: all checks passed\n")
