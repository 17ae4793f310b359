\name{read_originprob}
\alias{read_originprob}
\title{Read an originprob output file as an R/qtl four-way cross}
\description{
  Reads the output file of \code{originprob} (for every F2 and chromosome, the
  probabilities p11, p12, p21 and p22 of the four founder-line origin
  combinations at every grid position) into a cross of class
  \code{c("4way", "cross")} whose \code{prob} arrays hold those probabilities,
  ready for \code{scanone(method = "hk")}, \code{makeqtl(what = "prob")},
  \code{fitqtl(method = "hk")}, \code{effectplot} and \code{plot}.
}
\usage{
read_originprob(output, ids = NULL, markers = NULL, phenotypes = NULL,
                step = NULL, n.draws = 16)
}
\arguments{
  \item{output}{The output file of an \code{originprob} run (of all
    chromosomes or of some).}
  \item{ids}{Optional: the ids table of the import (a file, tab- or
    comma-separated, or a data frame) with columns \code{number} (the
    program's number) and \code{id} (the original id), and optionally
    \code{family}; further columns (\code{generation sex line}) are not used.
    Every individual of the output must have a row.}
  \item{markers}{Optional: the markers table of the import (a file or a data
    frame) with columns \code{name}, \code{chromosome} and \code{cm}
    (\code{column bp alleles} are not used). The chromosomes of the table in
    the order of their first row are the chromosomes 1, 2, \dots of the map;
    they name the chromosomes of the cross, and a marker names the grid
    position it lies on (within 1e-4 cM; of several markers on one position
    the first of the table). Needs \code{step}.}
  \item{phenotypes}{Optional: a phenotype table (a file with a header line,
    comma-separated, or tab-separated when the header holds a tab;
    \code{NA} or an empty field is missing; or a data frame). Its rows are
    matched with the individuals by its column \code{id}, or its first column
    when it has none: to the original ids when \code{ids} is given (with the
    \code{family} column too where ids repeat across families), else to the
    program's numbers. Rows of other individuals are left out (with a
    message); individuals without a row get \code{NA}.}
  \item{step}{The discretisation step of the run in cM. Without it, positions
    are in grid steps.}
  \item{n.draws}{Genotypes drawn at every position from its probabilities
    (the \code{draws} arrays that \code{effectplot} and the imputation
    methods use); 0 for none.}
}
\details{
  R/qtl's four-way cross takes the mother as AB and the father as CD, with the
  genotypes AC, BC, AD, BD (first letter from the mother). With A and C
  founder line 1 through the dam and the sire, B and D line 2, the genotypes
  are the file's columns in their order: AC = p11 (line 1 through the sire,
  line 1 through the dam), BC = p12 (sire 1, dam 2), AD = p21 (sire 2, dam 1),
  BD = p22 (line 2 through both). \code{prob[, , g]} holds column g.

  The four probabilities are divided by their sum (the six decimals of the
  file leave it off 1 by up to 2e-6). Where the file has none (on a
  chromosome where the individual's likelihood was not a number, and at a
  position of four zeros, where no weight was found) every origin gets 1/4,
  as R/qtl gives an individual without genotypes, and a warning names them:
  R/qtl's regressions refuse missing values, whereas \code{originprob-scan}
  leaves such individuals out, so its LODs differ there. A chromosome on
  which no individual has probabilities is left out with a warning.

  Every grid position of the run (from the first marker to the last, whole
  steps) is a position of the cross's map, at position times step cM, the
  same in the female and the male row. It is named by the marker that lies on
  it, else as R/qtl names a pseudomarker: \code{"loc12"} in the \code{prob}
  and \code{draws} arrays, \code{"c3.loc12"} in the map, the genotype matrix
  and \code{scanone}'s rows. The arrays carry the attributes that
  \code{calc.genoprob(step = step, off.end = 0, stepwidth = "fixed",
  map.function = "haldane")} leaves. The cross holds no genotype calls
  (\code{data} is \code{NA} throughout), so what needs marker genotypes
  (\code{calc.genoprob}, \code{sim.geno}, \code{est.rf}, marker regression)
  does not apply: running \code{calc.genoprob} again would replace the
  program's probabilities.

  The draws are independent from position to position: right for one
  position at a time (\code{effectplot} of one position,
  \code{scanone(method = "imp")}), not for two linked positions together.

  The phenotype columns come first (text as factors), then \code{id} (the
  original id, or the program's number) and, with \code{ids}, \code{number}.
  R/qtl reads a column \code{sex} as 0 = female, 1 = male.
}
\value{A cross of class \code{c("4way", "cross")}.}
\seealso{\code{\link{as_long_table}}, \code{\link[qtl]{scanone}}}
\examples{
\dontrun{
cross <- read_originprob("output.txt", phenotypes = "phenotypes.csv", step = 1)
out <- scanone(cross, pheno.col = "weight", method = "hk")
plot(out)
effectplot(cross, pheno.col = "weight", mname1 = rownames(out)[which.max(out$lod)])
}
}
