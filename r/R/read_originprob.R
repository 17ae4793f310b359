# The output file as an R/qtl cross of class c("4way", "cross").
#
# R/qtl's four-way cross takes the mother as AB and the father as CD, its
# genotypes in the order AC, BC, AD, BD (first letter: the allele from the
# mother, second: from the father). With A and C the founder line 1 through
# the dam and the sire, B and D line 2, the order is that of the file's
# columns:
#   AC = p11 (line 1 through the sire, line 1 through the dam)
#   BC = p12 (line 1 through the sire, line 2 through the dam)
#   AD = p21 (line 2 through the sire, line 1 through the dam)
#   BD = p22 (line 2 through the sire, line 2 through the dam)
# so prob[, , g] holds column g of the file.

# The genotype names of R/qtl's four-way cross, in the order of the file's columns.
ORIGIN_GENOTYPES <- c("AC", "BC", "AD", "BD")

# The fewest decimals (up to 9) that write multiples of the step without loss.
step_decimals <- function(step) {
  for (d in 0:8) {
    scaled <- step * 10^d
    if (abs(scaled - round(scaled)) < 1e-9 * max(1, scaled)) return(d)
  }
  9L
}

# The attributes that calc.genoprob() leaves on a prob (and sim.geno() on a
# draws) array, for the grid of the run: the map of its positions, a fixed
# step, no positions beyond the end markers, Haldane's map function, and
# R/qtl's default error probability (the program's model has none).
grid_attributes <- function(a, map, step) {
  attr(a, "map") <- map
  attr(a, "error.prob") <- 1e-4
  attr(a, "step") <- step
  attr(a, "off.end") <- 0
  attr(a, "map.function") <- "haldane"
  attr(a, "stepwidth") <- "fixed"
  a
}

# The probabilities divided by their sum at every position (the six decimals
# of the file leave it off 1 by up to 2e-6; R/qtl takes the four as summing to
# 1). Where there are none (a record without position lines, or four zeros:
# no weight was found) each origin gets 1/4, as R/qtl gives an individual
# without genotypes; R/qtl's regressions refuse missing values.
normalise_probs <- function(p) {
  total <- p[, , 1] + p[, , 2] + p[, , 3] + p[, , 4]
  total[!is.na(total) & total <= 0] <- NA
  p <- p / as.vector(total)
  p[is.na(p)] <- 0.25
  p
}

# Where the file has no probabilities: a warning that counts the records
# without position lines and the positions of four zeros.
warn_unknown <- function(output, chroms, ids) {
  records <- character(0)
  positions <- 0
  for (ch in chroms) {
    none <- apply(is.na(ch$probs[, , 1, drop = FALSE]), 1, all)
    if (any(none)) records <- c(records, sprintf("%s on chromosome %d", paste(ids[none], collapse = ", "), ch$number))
    zero <- !is.na(ch$probs[, , 1]) & ch$probs[, , 1] + ch$probs[, , 2] + ch$probs[, , 3] + ch$probs[, , 4] <= 0
    positions <- positions + sum(zero)
  }
  if (length(records) == 0 && positions == 0) return(invisible())
  what <- c(if (length(records) > 0) sprintf("no probabilities for individual %s", paste(records, collapse = "; ")),
            if (positions > 0) sprintf("%d grid position%s of an individual without weight (four zeros)", positions,
                                       if (positions == 1) "" else "s"))
  warning(sprintf("%s: %s; every origin has probability 1/4 there (R/qtl's regressions refuse missing values; originprob-scan leaves such individuals out)",
                  output, paste(what, collapse = ", and ")), call. = FALSE)
}

# `n.draws` genotypes drawn at every position from its four probabilities,
# independently from position to position.
draw_genotypes <- function(prob, n.draws) {
  d <- dim(prob)
  cum <- cbind(as.vector(prob[, , 1]), as.vector(prob[, , 1] + prob[, , 2]),
               as.vector(prob[, , 1] + prob[, , 2] + prob[, , 3]))
  u <- runif(d[1] * d[2] * n.draws)
  g <- 1L + (u > cum[, 1]) + (u > cum[, 2]) + (u > cum[, 3])
  array(as.integer(g), c(d[1], d[2], n.draws))
}

# One chromosome of the cross: every grid position is a position of its map,
# named by the marker that lies on it or as R/qtl names a pseudomarker
# ("loc12" in the prob and draws arrays, "c3.loc12" in the map and the
# genotype matrix). The cross has no genotype calls (NA throughout).
grid_chromosome <- function(chrom, name, step, markers, n.draws) {
  scale <- if (is.null(step)) 1 else step
  cm <- round(seq(chrom$p0, chrom$p1) * scale, step_decimals(scale))
  cm[cm == 0] <- 0
  loc <- paste0("loc", formatC(cm, format = "f", digits = step_decimals(scale)))
  at <- if (is.null(markers)) rep(NA_character_, length(cm))
        else grid_markers(markers, name, cm, min(1e-4, scale / 100))
  inner <- ifelse(is.na(at), loc, at)
  outer <- ifelse(is.na(at), paste0("c", name, ".", loc), at)
  n <- dim(chrom$probs)[1]
  prob <- normalise_probs(chrom$probs)
  dimnames(prob) <- list(NULL, inner, ORIGIN_GENOTYPES)
  # R/qtl keeps the map of a four-way cross per sex (female, male): the grid in both rows.
  sexmap <- function(names) matrix(cm, 2, length(cm), byrow = TRUE, dimnames = list(NULL, names))
  g <- list(data = matrix(NA_integer_, n, length(cm), dimnames = list(NULL, outer)),
            map = sexmap(outer),
            prob = grid_attributes(prob, sexmap(inner), scale))
  if (n.draws > 0) {
    draws <- draw_genotypes(prob, n.draws)
    dimnames(draws) <- list(NULL, inner, NULL)
    g$draws <- grid_attributes(draws, sexmap(inner), scale)
  }
  # The sex chromosome keeps the program's four columns (a hemizygous F2 on
  # the diagonal, p11 or p22); it is marked, not turned into R/qtl's own
  # coding of an X.
  if (nzchar(chrom$sex)) attr(g, "sex_chromosome") <- chrom$sex
  class(g) <- "A"
  g
}

# The names of the chromosomes of the file: by the markers table, whose
# chromosomes in the order of their first row are the chromosomes 1, 2, ...
# of the map; without it the numbers themselves.
chromosome_names <- function(numbers, markers, what) {
  if (is.null(markers)) return(as.character(numbers))
  known <- unique(as.character(markers$chromosome))
  if (max(numbers) > length(known))
    stop(sprintf("%s: the table names %d chromosome%s, but the output holds chromosome %d", what, length(known),
                 if (length(known) == 1) "" else "s", max(numbers)), call. = FALSE)
  known[numbers]
}

# Reads an originprob output file into an R/qtl four-way cross (see
# man/read_originprob.Rd): the probabilities at the grid of the run, the
# names of the ids and markers tables, the phenotypes, and `n.draws`
# genotypes drawn at every position for effectplot() and the imputation
# methods.
read_originprob <- function(output, ids = NULL, markers = NULL, phenotypes = NULL, step = NULL, n.draws = 16) {
  if (!is.null(step) && (!is.numeric(step) || length(step) != 1 || !is.finite(step) || step <= 0))
    stop("step: give the positive discretisation step of the run in cM, such as 1 or 0.5", call. = FALSE)
  if (!is.null(markers) && is.null(step))
    stop("markers: the step of the run is needed to place the markers on the grid (step = ...)", call. = FALSE)
  file <- read_output_file(output)
  # Tables named in messages by their file, or by their argument when given as data frames.
  label <- function(table, name) if (is.character(table)) table else name
  labels <- list(ids = label(ids, "ids"), markers = label(markers, "markers"),
                 phenotypes = label(phenotypes, "phenotypes"))
  original <- NULL
  if (!is.null(ids)) original <- lookup_ids(read_table_file(ids, "ids", text = TRUE), file$ids, labels$ids)
  if (!is.null(markers)) {
    markers <- read_table_file(markers, "markers", text = TRUE)
    need_columns(markers, c("name", "chromosome", "cm"), labels$markers)
  }
  if (!is.null(phenotypes)) phenotypes <- read_table_file(phenotypes, "phenotypes")
  chroms <- Filter(function(ch) ch$p1 >= ch$p0, file$chromosomes)
  empty <- setdiff(vapply(file$chromosomes, function(ch) ch$number, integer(1)),
                   vapply(chroms, function(ch) ch$number, integer(1)))
  if (length(empty) > 0)
    warning(sprintf("%s: no individual has probabilities on chromosome %s; left out of the cross", output,
                    paste(empty, collapse = ", ")), call. = FALSE)
  if (length(chroms) == 0 || length(file$ids) == 0)
    stop(sprintf("%s: no chromosome has grid positions with probabilities", output), call. = FALSE)
  warn_unknown(output, chroms, if (is.null(original)) file$ids else original$id)
  sexchrom <- Filter(function(ch) nzchar(ch$sex), chroms)
  if (length(sexchrom) > 0)
    warning(sprintf(paste0("%s: chromosome %d is the sex chromosome (%s): read with the program's four columns ",
                           "(a hemizygous individual on p11 or p22) as an autosome of the cross, marked by the ",
                           "attribute \"sex_chromosome\"; R/qtl's own model of the %s is not applied"),
                    output, sexchrom[[1]]$number, sexchrom[[1]]$sex, sexchrom[[1]]$sex), call. = FALSE)
  names <- chromosome_names(vapply(chroms, function(ch) ch$number, integer(1)), markers, labels$markers)
  geno <- lapply(seq_along(chroms), function(j) grid_chromosome(chroms[[j]], names[j], step, markers, n.draws))
  names(geno) <- names
  cross <- list(geno = geno, pheno = phenotype_frame(file$ids, original, phenotypes, labels$phenotypes))
  class(cross) <- c("4way", "cross")
  cross
}

# The probabilities of a cross read by read_originprob() as one tidy table.
as_long_table <- function(cross) {
  if (!inherits(cross, "cross")) stop("as_long_table: give a cross read by read_originprob()", call. = FALSE)
  individual <- cross$pheno$id
  if (is.null(individual)) individual <- seq_len(nind(cross))
  parts <- lapply(names(cross$geno), function(chr) {
    prob <- cross$geno[[chr]]$prob
    if (is.null(prob)) stop(sprintf("as_long_table: chromosome %s has no prob array", chr), call. = FALSE)
    map <- attr(prob, "map")
    if (is.matrix(map)) map <- map[1, ]
    n <- dim(prob)[1]
    npos <- dim(prob)[2]
    # Individual by individual, each along its positions (as originprob-csv writes).
    cell <- function(g) as.vector(t(matrix(prob[, , g], n, npos)))
    data.frame(individual = rep(individual, each = npos), chromosome = chr,
               position_cm = rep(as.numeric(map), times = n),
               p11 = cell(1), p12 = cell(2), p21 = cell(3), p22 = cell(4), stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, parts)
  rownames(out) <- NULL
  out
}
