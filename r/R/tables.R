# The companion tables: the ids table (program number -> original id), the
# markers table (marker names along the map) and the phenotype table. Each may
# be given as a file name or as a data frame already read.

# Reads a table with a header line, separated by tabs when the header holds a
# tab, else by commas; fields may stand in double quotes. `text` keeps every
# column as text (an empty field stays ""), otherwise numbers are converted
# and "NA" or an empty field is missing.
read_table_file <- function(table, what, text = FALSE) {
  if (is.data.frame(table)) return(table)
  if (!is.character(table) || length(table) != 1)
    stop(sprintf("%s: give a file name or a data frame", what), call. = FALSE)
  first <- readLines(table, n = 1, warn = FALSE)
  if (length(first) == 0) stop(sprintf("%s: the file is empty; it should start with a header line", table),
                               call. = FALSE)
  sep <- if (grepl("\t", first)) "\t" else ","
  if (text)
    read.table(table, header = TRUE, sep = sep, quote = "\"", colClasses = "character", na.strings = character(0),
               comment.char = "", check.names = FALSE, strip.white = TRUE)
  else
    read.table(table, header = TRUE, sep = sep, quote = "\"", na.strings = c("NA", ""), comment.char = "",
               check.names = FALSE, strip.white = TRUE, stringsAsFactors = FALSE)
}

# Stops unless the table has the named columns.
need_columns <- function(table, columns, what) {
  missing <- setdiff(columns, names(table))
  if (length(missing) > 0)
    stop(sprintf("%s: the table has no column %s (it needs %s)", what,
                 paste0("\"", missing, "\"", collapse = ", "), paste(columns, collapse = ", ")), call. = FALSE)
}

# The original id (and family, "" where there is none) of every program
# number in `numbers`, from the ids table.
lookup_ids <- function(ids, numbers, what) {
  need_columns(ids, c("number", "id"), what)
  number <- suppressWarnings(as.integer(ids$number))
  row <- match(numbers, number)
  if (anyNA(row)) {
    absent <- numbers[is.na(row)]
    stop(sprintf("%s: %d individual%s of the output %s no row: %s%s", what, length(absent),
                 if (length(absent) == 1) "" else "s", if (length(absent) == 1) "has" else "have",
                 paste(head(absent, 10), collapse = ", "), if (length(absent) > 10) ", ..." else ""),
         call. = FALSE)
  }
  family <- if ("family" %in% names(ids)) as.character(ids$family[row]) else rep("", length(row))
  family[is.na(family)] <- ""
  list(id = as.character(ids$id[row]), family = family)
}

# The marker names of the grid positions of one chromosome (NA where no marker
# lies): a marker lies on a grid position when its cM is within `tolerance` of
# it; of several markers on one position the first of the table names it.
grid_markers <- function(markers, chromosome, cm, tolerance) {
  names <- rep(NA_character_, length(cm))
  mine <- which(as.character(markers$chromosome) == chromosome)
  if (length(mine) == 0 || length(cm) == 0) return(names)
  at <- as.numeric(markers$cm[mine])
  nearest <- vapply(at, function(x) which.min(abs(cm - x)), integer(1))
  on_grid <- !is.na(at) & abs(cm[nearest] - at) <= tolerance
  for (k in which(on_grid))
    if (is.na(names[nearest[k]])) names[nearest[k]] <- as.character(markers$name[mine[k]])
  names
}

# The key that matches an individual of the output with a row of the
# phenotype table: its original id (with the family where ids repeat across
# families and the phenotype table has a family column), or its number.
phenotype_keys <- function(numbers, original, table, key) {
  if (is.null(original)) return(list(cross = as.character(numbers), table = trimws(as.character(table[[key]]))))
  if (!anyDuplicated(original$id)) return(list(cross = original$id, table = trimws(as.character(table[[key]]))))
  if (!("family" %in% names(table)))
    stop("phenotypes: the ids of the output repeat across families, so the phenotype table needs a family column",
         call. = FALSE)
  list(cross = paste(original$family, original$id, sep = "\t"),
       table = paste(trimws(as.character(table$family)), trimws(as.character(table[[key]])), sep = "\t"))
}

# The phenotype columns of the cross, one row per individual of the output in
# its order: the table's columns (text columns as factors) but the key, then
# `id` (the original id, or the program number), then `number` (the program
# number) when the ids table was given.
phenotype_frame <- function(numbers, original, phenotypes, what) {
  id <- if (is.null(original)) numbers else original$id
  if (is.null(phenotypes)) {
    pheno <- data.frame(id = id, stringsAsFactors = FALSE)
  } else {
    if (ncol(phenotypes) == 0) stop(sprintf("%s: the table has no columns", what), call. = FALSE)
    key <- if ("id" %in% names(phenotypes)) "id" else names(phenotypes)[1]
    keys <- phenotype_keys(numbers, original, phenotypes, key)
    twice <- anyDuplicated(keys$table[!is.na(phenotypes[[key]])])
    if (twice)
      stop(sprintf("%s: individual %s has more than one row", what, keys$table[!is.na(phenotypes[[key]])][twice]),
           call. = FALSE)
    unused <- sum(!(keys$table %in% keys$cross))
    if (unused > 0)
      message(sprintf("%s: %d row%s whose individual is not in the output left out", what, unused,
                      if (unused == 1) "" else "s"))
    pheno <- phenotypes[match(keys$cross, keys$table), setdiff(names(phenotypes), key), drop = FALSE]
    for (column in names(pheno))
      if (is.character(pheno[[column]])) pheno[[column]] <- factor(pheno[[column]])
    rownames(pheno) <- NULL
    pheno$id <- id
  }
  if (!is.null(original) && !("number" %in% names(pheno))) pheno$number <- numbers
  pheno
}
