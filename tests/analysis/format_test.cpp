/*
 * Checks formatposition against snprintf with four tab-separated %lf columns, comparing both the
 * bytes written and the returned length. The first three tests differ only in the values they feed
 * to expectsame, which takes the wanted line from reference and the actual one from formatted. The
 * last test calls both functions directly, because the helpers' large buffer never cuts a line.
 * The random generators have fixed seeds, so a failing value comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/output.h"

namespace {

std::string reference(double a, double b, double c, double d) {
  // Enough because a row holds at most one huge value: the longest finite double takes 309 digits,
  // a point and six decimals. Four of those would not fit.
  char buf[1024];
  snprintf(buf, sizeof buf, "%lf\t%lf\t%lf\t%lf\n", a, b, c, d);
  return buf;
}

std::string formatted(double a, double b, double c, double d, int* length = nullptr) {
  char buf[1024];
  const int n = formatposition(buf, sizeof buf, a, b, c, d);
  if (length) *length = n;
  return buf;
}

// Every value is checked in each of the four columns, beside ordinary ones.
void expectsame(double v) {
  const double rows[4][4] = {
      {v, 0.25, 0.5, 0.125}, {0.1, v, 0.2, 0.3}, {0.3, 0.2, v, 0.1}, {0, 1, 0.999999, v}};
  for (const auto& r : rows) {
    int n = 0;
    const std::string want = reference(r[0], r[1], r[2], r[3]);
    // ASSERT leaves only this function, so the other columns are skipped but the caller's loop
    // goes on with its next value.
    ASSERT_EQ(formatted(r[0], r[1], r[2], r[3], &n), want) << "value " << v;
    ASSERT_EQ(n, (int)want.size()) << "value " << v;
  }
}

}  // namespace

TEST(Positionformat, MatchesPrintfOnRandomProbabilities) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200000; i++) expectsame(unit(rng));
  // Small weights, spread over many orders of magnitude.
  for (int i = 0; i < 100000; i++) expectsame(std::pow(10.0, -12.0 * unit(rng)));
}

TEST(Positionformat, MatchesPrintfAtAndAroundRoundingBoundaries) {
  std::mt19937_64 rng(777);
  std::uniform_int_distribution<long long> micro(0, 1999999);
  for (int i = 0; i < 100000; i++) {
    // Multiples of half a millionth (the rounding ties of six decimals) and
    // of a millionth, and their neighbours a few units in the last place away.
    const double base = (double)micro(rng) / 2e6;
    // An odd draw gives a tie: 3 / 2e6 = 0.0000015, halfway between 0.000001 and 0.000002. From
    // base 0 the first step down is negative and prints as -0.000000.
    double up = base, down = base;
    expectsame(base);
    for (int k = 0; k < 4; k++) {
      up = std::nextafter(up, 2.0);
      down = std::nextafter(down, -1.0);
      expectsame(up);
      expectsame(down);
    }
  }
  // Exact binary ties: k / 2^7 has seven decimals ending in 5.
  for (int k = 0; k <= 128; k++) expectsame(k / 128.0);
  for (int k = 0; k <= 1024; k++) expectsame(k / 1024.0);
}

TEST(Positionformat, MatchesPrintfOnSpecialAndOutOfRangeValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           std::nextafter(1.0, 2.0),
                           std::nextafter(1.0, 0.0),
                           std::nextafter(0.0, 1.0),
                           std::numeric_limits<double>::min(),
                           4.9999999999e-7,
                           5e-7,
                           5.0000000001e-7,
                           0.9999995,
                           0.99999949999,
                           -1e-9,
                           -0.25,
                           1.5,
                           1e20,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  for (double v : values) expectsame(v);
}

TEST(Positionformat, CutsTheLineLikeSnprintfInAShortBuffer) {
  // The full line has 4 x 8 digits and points, three tabs and a newline, 36 characters. Size 36
  // therefore loses the newline to the terminating null, and 37 is the first that holds
  // everything.
  for (int size : {0, 1, 2, 10, 35, 36, 37}) {
    // The spare byte keeps its 'x' unless a call writes past size, and comparing whole vectors
    // shows that.
    std::vector<char> mine((size_t)size + 1, 'x'), theirs((size_t)size + 1, 'x');
    const int a = formatposition(mine.data(), size, 0.25, 0.5, 0.125, 0.125);
    const int b = snprintf(theirs.data(), (size_t)size, "%lf\t%lf\t%lf\t%lf\n", 0.25, 0.5, 0.125,
                           0.125);
    EXPECT_EQ(a, b) << "size " << size;
    EXPECT_EQ(mine, theirs) << "size " << size;
  }
}
