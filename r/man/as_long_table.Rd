\name{as_long_table}
\alias{as_long_table}
\title{Origin probabilities as one tidy table}
\description{
  The probabilities of a cross read by \code{\link{read_originprob}} as a data
  frame of one row per chromosome, individual and grid position, chromosome by
  chromosome and individual by individual along the positions (the order of
  \code{originprob-csv}).
}
\usage{as_long_table(cross)}
\arguments{\item{cross}{A cross read by \code{read_originprob}.}}
\value{
  A data frame with columns \code{individual} (the \code{id} of the
  phenotypes), \code{chromosome} (the cross's chromosome name),
  \code{position_cm} and \code{p11}, \code{p12}, \code{p21}, \code{p22} (the
  \code{prob} arrays: divided by their sum, 1/4 each where the file has none).
}
\examples{
\dontrun{
long <- as_long_table(read_originprob("output.txt", step = 1))
}
}
