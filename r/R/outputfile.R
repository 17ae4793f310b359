# Reader of the originprob output file:
#
#   n k              records per chromosome, chromosomes
#   c P1             per chromosome: its number in the map and its last grid position (in steps);
#                    the sex chromosome's line ends in a third word, X or Z
#   id               per record: the individual's number,
#   p11 p12 p21 p22  one line of four probabilities per grid position up to P1,
#                    and an empty line
#
# A record without position lines is an individual whose likelihood on the
# chromosome was not a number. The records of a chromosome that have position
# lines all have the same number of them, which fixes the first grid position
# p0 = P1 - count + 1. Every departure from the layout stops the reading with a
# message that names the file and the line.

# Stops with "FILE, line N: WHAT".
output_fail <- function(path, line, what) {
  stop(sprintf("%s, line %d: %s", path, as.integer(line), what), call. = FALSE)
}

# The fields of one line, split at blanks (spaces or tabs).
line_fields <- function(line) {
  f <- strsplit(line, "[ \t]+")[[1]]
  f[nzchar(f)]
}

# The integers of a line of exactly `count` integers, or NULL.
int_fields <- function(line, count) {
  f <- line_fields(line)
  if (length(f) != count || !all(grepl("^[+-]?[0-9]+$", f))) return(NULL)
  v <- suppressWarnings(as.integer(f))
  if (anyNA(v)) return(NULL)
  v
}

# Walks the records of one chromosome whose chromosome line is line `at`.
# Returns the number, the last grid position, the individuals, and per record
# the first of its position lines and their count.
output_chromosome <- function(path, lines, nextblank, at, n, previous, first_ids) {
  f <- line_fields(lines[at])
  sex <- ""
  if (length(f) == 3 && f[3] %in% c("X", "Z")) {
    sex <- f[3]
    cl <- int_fields(paste(f[1], f[2]), 2)
  } else {
    cl <- int_fields(lines[at], 2)
  }
  if (is.null(cl))
    output_fail(path, at, sprintf("expected the chromosome line \"C P1\", found \"%s\"", lines[at]))
  if (cl[1] < 1) output_fail(path, at, sprintf("chromosome number %d: chromosomes are numbered from 1", cl[1]))
  if (cl[1] <= previous)
    output_fail(path, at, sprintf("chromosome %d follows chromosome %d; the chromosomes stand in ascending order",
                                  cl[1], previous))
  ids <- integer(n)
  start <- integer(n)
  count <- integer(n)
  i <- at + 1L
  for (r in seq_len(n)) {
    if (i > length(lines))
      output_fail(path, length(lines), sprintf("chromosome %d has %d of the %d records that the header announces",
                                               cl[1], r - 1L, n))
    id <- int_fields(lines[i], 1)
    if (is.null(id))
      output_fail(path, i, sprintf("expected the identity line (one individual number) of record %d of chromosome %d, found \"%s\"",
                                   r, cl[1], lines[i]))
    if (!is.null(first_ids) && first_ids[r] != id)
      output_fail(path, i, sprintf("record %d of chromosome %d is individual %d, but record %d of the first chromosome is individual %d",
                                   r, cl[1], id, r, first_ids[r]))
    end <- nextblank(i + 1L)
    if (is.na(end))
      output_fail(path, length(lines), sprintf("the record of individual %d on chromosome %d does not end with an empty line",
                                               id, cl[1]))
    ids[r] <- id
    start[r] <- i + 1L
    count[r] <- end - i - 1L
    i <- end + 1L
  }
  list(number = cl[1], p1 = cl[2], sex = sex, ids = ids, start = start, count = count, line = at, next_line = i)
}

# The common number of position lines of a chromosome's records (0 when none
# has any); stops at the first record whose count differs.
output_positions <- function(path, chrom) {
  with_lines <- which(chrom$count > 0)
  if (length(with_lines) == 0) return(0L)
  l <- chrom$count[with_lines[1]]
  odd <- with_lines[chrom$count[with_lines] != l]
  if (length(odd) > 0)
    output_fail(path, chrom$start[odd[1]] - 1L,
                sprintf("the record of individual %d on chromosome %d has %d position lines, but the records before it have %d",
                        chrom$ids[odd[1]], chrom$number, chrom$count[odd[1]], l))
  l
}

# The four probabilities of the given position lines as a matrix, one row a line.
output_probabilities <- function(path, lines, at) {
  if (length(at) == 0) return(matrix(numeric(0), 0, 4))
  # The writer separates the four by single tabs; other blanks are read too.
  f <- strsplit(lines[at], "\t", fixed = TRUE)
  other <- lengths(f) != 4
  if (any(other)) f[other] <- lapply(f[other], line_fields)
  bad <- lengths(f) != 4
  v <- suppressWarnings(as.numeric(unlist(f[!bad])))
  m <- matrix(NA_real_, length(at), 4)
  m[!bad, ] <- matrix(v, ncol = 4, byrow = TRUE)
  bad <- bad | rowSums(!is.finite(m) | m < 0 | m > 1) > 0
  if (any(bad))
    output_fail(path, at[which(bad)[1]],
                sprintf("a position line must hold four probabilities between 0 and 1, found \"%s\"",
                        lines[at[which(bad)[1]]]))
  m
}

# The probabilities of one chromosome as an array individuals x positions x 4,
# NA for the records without position lines.
output_array <- function(chrom, values, offset, count) {
  n <- length(chrom$ids)
  a <- array(NA_real_, c(n, count, 4))
  with_lines <- which(chrom$count > 0)
  if (count == 0 || length(with_lines) == 0) return(a)
  rows <- as.vector(outer(seq_len(count) - 1L, chrom$start[with_lines], "+")) - offset
  for (g in 1:4) a[with_lines, , g] <- matrix(values[rows, g], nrow = length(with_lines), byrow = TRUE)
  a
}

# Reads the whole output file. Returns the individuals' numbers and one entry
# per chromosome: its number, first and last grid position (p0, p1) and the
# probabilities as read (individuals x positions x 4).
read_output_file <- function(path) {
  lines <- readLines(path, warn = FALSE)
  if (any(endsWith(lines, "\r"))) lines <- sub("\r$", "", lines)
  if (length(lines) == 0) stop(sprintf("%s: the file is empty; it should start with the header line \"n k\"", path),
                               call. = FALSE)
  header <- int_fields(lines[1], 2)
  if (is.null(header) || any(header < 0))
    output_fail(path, 1, sprintf("the header line must hold two counts \"n k\", found \"%s\"", lines[1]))
  blanks <- which(!grepl("[^ \t]", lines))
  # The first empty line at or after line j (NA when there is none).
  nextblank <- function(j) blanks[findInterval(j - 1L, blanks) + 1L]
  chroms <- vector("list", header[2])
  at <- 2L
  previous <- 0L
  for (j in seq_len(header[2])) {
    if (at > length(lines))
      output_fail(path, length(lines), sprintf("the file holds %d of the %d chromosomes that the header announces",
                                               j - 1L, header[2]))
    chroms[[j]] <- output_chromosome(path, lines, nextblank, at, header[1], previous,
                                     if (j > 1) chroms[[1]]$ids else NULL)
    previous <- chroms[[j]]$number
    at <- chroms[[j]]$next_line
  }
  rest <- if (at <= length(lines)) at:length(lines) else integer(0)
  extra <- rest[grepl("[^ \t]", lines[rest])]
  if (length(extra) > 0)
    output_fail(path, extra[1], sprintf("text after the last of the %d chromosomes that the header announces", header[2]))
  output_assemble(path, lines, chroms, header[1])
}

# Parses the position lines of every chromosome walked by read_output_file.
output_assemble <- function(path, lines, chroms, n) {
  result <- lapply(chroms, function(chrom) {
    count <- output_positions(path, chrom)
    at <- unlist(lapply(which(chrom$count > 0), function(r) chrom$start[r] + seq_len(count) - 1L))
    values <- output_probabilities(path, lines, at)
    offset <- if (length(at) > 0) at[1] - 1L else 0L
    # Position lines of a chromosome follow each other, apart from identity and empty lines.
    values_by_line <- matrix(NA_real_, if (length(at) > 0) max(at) - offset else 0, 4)
    values_by_line[at - offset, ] <- values
    list(number = chrom$number, p0 = chrom$p1 - count + 1L, p1 = chrom$p1, sex = chrom$sex,
         probs = output_array(chrom, values_by_line, offset, count))
  })
  ids <- if (length(chroms) > 0) chroms[[1]]$ids else integer(0)
  list(individuals = n, ids = ids, chromosomes = result)
}
