# read_originprob() and as_long_table() on a small output file written here:
# what lands where in the cross, the names of the companion tables, and the
# refusal of damaged files and tables.
suppressPackageStartupMessages(library(originprob))

dir <- tempfile("originprob-read-")
dir.create(dir)
put <- function(name, lines) {
  path <- file.path(dir, name)
  writeLines(lines, path)
  path
}
row <- function(...) paste(sprintf("%.6f", c(...)), collapse = "\t")
near <- function(x, y) isTRUE(all.equal(x, y, tolerance = 1e-12, check.attributes = FALSE))

# A file of chromosomes 1, 3 and 4 of a map: on chromosome 1 three grid
# positions ending at 3 (so from 1), on chromosome 3 two ending at 2;
# individual 7 has no probabilities on chromosome 3 (its likelihood was not a
# number), individual 8 no weight at its first position there (both get 1/4
# for every origin); nobody has probabilities on chromosome 4.
lines <- c("2 3",
           "1 3",
           "7", row(1, 0, 0, 0), row(0.5, 0.25, 0.25, 0), row(0.1, 0.2, 0.3, 0.399998), "",
           "8", row(0, 0, 0, 1), row(0, 1, 0, 0), row(0, 0, 1, 0), "",
           "3 2",
           "7", "",
           "8", row(0, 0, 0, 0), row(0.25, 0.25, 0.25, 0.25), "",
           "4 5",
           "7", "",
           "8", "")
output <- put("output.txt", lines)
ids <- put("ids.tsv", c("number\tfamily\tid\tgeneration\tsex\tline",
                        "1\t\tLW_F0_1\t0\t1\t1",
                        "7\t\tLW_F2_1\t2\t1\t",
                        "8\t\tLW_F2_2\t2\t2\t"))
# Chromosomes chrA .. chrD are the map's 1 .. 4. rsA and rsA2 stand on the
# grid position 1.0 cM of chrA (the first names it), rsB between grid
# positions; rsC on chrC's 0.5 cM up to the rounding of the table.
markers <- put("markers.tsv", c("column\tname\tchromosome\tcm\tbp\talleles",
                                "1\trsA\tchrA\t1.0\t1000\t1,2",
                                "2\trsA2\tchrA\t1.0\t1010\t1,2",
                                "3\trsB\tchrA\t1.2\t1200\t1,2",
                                "4\trsX\tchrB\t0\t\t1,2",
                                "5\trsC\tchrC\t0.5000000001\t\t1,2,3",
                                "6\trsD\tchrD\t0\t\t1,2"))
phenotypes <- put("phenotypes.csv", c("id,w,batch", "LW_F2_2,1.5,x", "LW_F2_9,2,y", "LW_F2_1,NA,x"))

# Every table given, step 0.5.
notes <- character(0)
set.seed(1)
cross <- withCallingHandlers(
  read_originprob(output, ids = ids, markers = markers, phenotypes = phenotypes, step = 0.5),
  warning = function(w) { notes <<- c(notes, conditionMessage(w)); invokeRestart("muffleWarning") },
  message = function(m) { notes <<- c(notes, conditionMessage(m)); invokeRestart("muffleMessage") })
stopifnot(identical(class(cross), c("4way", "cross")),
          identical(names(cross$geno), c("chrA", "chrC")),
          any(grepl("no individual has probabilities on chromosome 4; left out", notes)),
          any(grepl(paste("output.txt: no probabilities for individual LW_F2_1 on chromosome 3, and 1 grid position of an",
                          "individual without weight (four zeros); every origin has probability 1/4 there"),
                    notes, fixed = TRUE)),
          any(grepl("phenotypes.csv: 1 row whose individual is not in the output left out", notes)))

a <- cross$geno$chrA
stopifnot(identical(class(a), "A"),
          identical(dim(a$prob), c(2L, 3L, 4L)),
          identical(dimnames(a$prob)[[2]], c("loc0.5", "rsA", "loc1.5")),
          identical(dimnames(a$prob)[[3]], c("AC", "BC", "AD", "BD")),
          identical(colnames(a$data), c("cchrA.loc0.5", "rsA", "cchrA.loc1.5")),
          all(is.na(a$data)),
          identical(unname(a$map), matrix(c(0.5, 1, 1.5), 2, 3, byrow = TRUE)),
          identical(colnames(a$map), colnames(a$data)),
          identical(unname(attr(a$prob, "map")), unname(a$map)),
          identical(colnames(attr(a$prob, "map")), dimnames(a$prob)[[2]]),
          identical(attr(a$prob, "step"), 0.5), identical(attr(a$prob, "off.end"), 0),
          identical(attr(a$prob, "stepwidth"), "fixed"), identical(attr(a$prob, "map.function"), "haldane"))
# The file's columns in the genotype order, divided by their sum.
stopifnot(near(a$prob[1, 1, ], c(1, 0, 0, 0)), near(a$prob[1, 2, ], c(0.5, 0.25, 0.25, 0)),
          near(a$prob[1, 3, ], c(0.1, 0.2, 0.3, 0.399998) / 0.999998),
          near(a$prob[2, , 1], c(0, 0, 0)), near(a$prob[2, , 4], c(1, 0, 0)),
          near(a$prob[2, , 2], c(0, 1, 0)), near(a$prob[2, , 3], c(0, 0, 1)))
# Draws at every position from its probabilities: certain genotypes are drawn every time.
stopifnot(identical(dim(a$draws), c(2L, 3L, 16L)),
          identical(dimnames(a$draws)[[2]], dimnames(a$prob)[[2]]),
          all(a$draws[1, 1, ] == 1L), all(a$draws[2, 1, ] == 4L), all(a$draws[2, 2, ] == 2L),
          all(a$draws[2, 3, ] == 3L), all(a$draws[1, 2, ] %in% 1:3))

c3 <- cross$geno$chrC
stopifnot(identical(dimnames(c3$prob)[[2]], c("rsC", "loc1.0")),
          identical(colnames(c3$data), c("rsC", "cchrC.loc1.0")),
          identical(unname(c3$map[1, ]), c(0.5, 1)),
          near(c3$prob[1, , ], matrix(0.25, 2, 4)), all(c3$draws[1, , ] %in% 1:4),
          near(c3$prob[2, 1, ], rep(0.25, 4)), near(c3$prob[2, 2, ], rep(0.25, 4)))

# The phenotypes by original id, in the order of the output; the numbers kept.
stopifnot(identical(names(cross$pheno), c("w", "batch", "id", "number")),
          identical(cross$pheno$id, c("LW_F2_1", "LW_F2_2")),
          identical(cross$pheno$w, c(NA, 1.5)),
          identical(as.character(cross$pheno$batch), c("x", "x")),
          identical(cross$pheno$number, c(7L, 8L)))

# The long table: individual by individual along the positions, chromosome by chromosome.
long <- as_long_table(cross)
stopifnot(identical(names(long), c("individual", "chromosome", "position_cm", "p11", "p12", "p21", "p22")),
          nrow(long) == 2 * 3 + 2 * 2,
          identical(long$individual, rep(c("LW_F2_1", "LW_F2_2", "LW_F2_1", "LW_F2_2"), c(3, 3, 2, 2))),
          identical(long$chromosome, rep(c("chrA", "chrC"), c(6, 4))),
          identical(long$position_cm, c(0.5, 1, 1.5, 0.5, 1, 1.5, 0.5, 1, 0.5, 1)),
          near(unlist(long[3, 4:7]), c(0.1, 0.2, 0.3, 0.399998) / 0.999998),
          near(unlist(long[4, 4:7]), c(0, 0, 0, 1)),
          near(as.matrix(long[7:10, 4:7]), matrix(0.25, 4, 4)))

# Without the tables: chromosomes by number, positions in grid steps, ids the numbers.
plain <- suppressWarnings(read_originprob(output, n.draws = 0))
stopifnot(identical(names(plain$geno), c("1", "3")),
          identical(unname(plain$geno[["1"]]$map[1, ]), c(1, 2, 3)),
          identical(colnames(plain$geno[["1"]]$data), c("c1.loc1", "c1.loc2", "c1.loc3")),
          identical(attr(plain$geno[["3"]]$prob, "step"), 1),
          is.null(plain$geno[["1"]]$draws),
          identical(plain$pheno, data.frame(id = c(7L, 8L))))

# Blanks other than single tabs between the probabilities, and Windows line ends, read the same.
spaced <- put("spaced.txt", paste0(gsub("\t", "  ", lines), "\r"))
again <- suppressWarnings(read_originprob(spaced, n.draws = 0))
stopifnot(identical(again$geno[["1"]]$prob, plain$geno[["1"]]$prob),
          identical(again$geno[["3"]]$prob, plain$geno[["3"]]$prob))

# Damaged files and tables: each refused with a message naming the file (and the line).
refusal <- function(expr) tryCatch({ suppressWarnings(suppressMessages(expr)); "" },
                                   error = function(e) conditionMessage(e))
edit <- function(at, replacement) { l <- lines; l[at] <- replacement; put("bad.txt", l) }
shorter <- lines[-9]
cases <- list(
  list(quote(edit(1, "2")), "bad.txt, line 1: the header line must hold two counts"),
  list(quote(edit(5, "0.5\t0.5\t0.0")), "bad.txt, line 5: a position line must hold four probabilities"),
  list(quote(edit(5, "0.5\t0.5\t0.0\t1.5")), "bad.txt, line 5: a position line must hold four probabilities"),
  list(quote(edit(14, "8")), "bad.txt, line 14: record 1 of chromosome 3 is individual 8, but record 1 of the first chromosome is individual 7"),
  list(quote(put("bad.txt", shorter)), "bad.txt, line 8: the record of individual 8 on chromosome 1 has 2 position lines, but the records before it have 3"),
  list(quote(put("bad.txt", lines[1:10])), "does not end with an empty line"),
  list(quote(put("bad.txt", c(lines, "9"))), "text after the last of the 3 chromosomes"),
  list(quote(edit(13, "1 2")), "bad.txt, line 13: chromosome 1 follows chromosome 1"))
for (case in cases) {
  got <- refusal(read_originprob(eval(case[[1]])))
  if (!grepl(case[[2]], got, fixed = TRUE)) stop("expected \"", case[[2]], "\", got \"", got, "\"")
}
tables <- list(
  list(quote(read_originprob(output, ids = put("few.tsv", c("number\tid", "7\tA")))), "few.tsv: 1 individual of the output has no row: 8"),
  list(quote(read_originprob(output, markers = markers)), "the step of the run is needed"),
  list(quote(read_originprob(output, markers = put("m.tsv", c("name\tchromosome\tcm", "a\tchrA\t0")), step = 1)),
       "m.tsv: the table names 1 chromosome, but the output holds chromosome 3"),
  list(quote(read_originprob(output, phenotypes = put("twice.csv", c("id,w", "7,1", "7,2")))), "twice.csv: individual 7 has more than one row"),
  list(quote(read_originprob(output, step = 0)), "step: give the positive discretisation step"))
for (case in tables) {
  got <- refusal(eval(case[[1]]))
  if (!grepl(case[[2]], got, fixed = TRUE)) stop("expected \"", case[[2]], "\", got \"", got, "\"")
}
# The sex chromosome's line "c P1 X": its four columns read as they stand
# (a hemizygous individual on the diagonal), the chromosome marked, and a
# warning that R/qtl's model of the X is not applied.
xlines <- c("2 2",
            "1 1", "7", row(1, 0, 0, 0), row(0, 1, 0, 0), "", "8", row(0, 0, 0, 1), row(0.5, 0.5, 0, 0), "",
            "2 1 X", "7", row(0.3, 0, 0, 0.7), row(1, 0, 0, 0), "", "8", row(0, 0, 0.25, 0.75), row(0, 0, 1, 0), "")
said <- NULL
xcross <- withCallingHandlers(read_originprob(put("x.txt", xlines)),
                              warning = function(w) { said <<- conditionMessage(w); invokeRestart("muffleWarning") })
x <- xcross$geno[["2"]]
stopifnot(identical(attr(x, "sex_chromosome"), "X"), is.null(attr(xcross$geno[["1"]], "sex_chromosome")),
          near(x$prob[1, 1, ], c(0.3, 0, 0, 0.7)), near(x$prob[2, 1, ], c(0, 0, 0.25, 0.75)),
          grepl("chromosome 2 is the sex chromosome (X)", said, fixed = TRUE))
got <- refusal(read_originprob(put("y.txt", sub("^2 1 X$", "2 1 Y", xlines))))
if (!grepl("expected the chromosome line", got, fixed = TRUE)) stop("a third word other than X or Z was read: ", got)

unlink(dir, recursive = TRUE)
cat("test-read.R: all checks passed\n")
