// The reader of the output file: a round trip through the writers, and the
// refusal of files that depart from the layout.

#include "outputfile/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include <string>
#include <vector>

#include "analysis/output.h"
#include "model/inputerror.h"
#include "testutil.h"

namespace {

using probs = std::vector<std::array<double, 4>>;
using namespace std::string_literals;

// The lines come from the program's own formatposition, so a change of the written format reaches
// the reader tests too. Four numbers between 0 and 1 with six decimals take 4 * 8 + 3 = 35
// characters and a line end, well within the buffer.
std::string positionlines(const probs& ps) {
  std::string text;
  char buf[64];
  for (const auto& p : ps) {
    formatposition(buf, sizeof buf, p[0], p[1], p[2], p[3]);
    text += buf;
  }
  return text;
}

// A refusal arrives as an exception, so the stream is closed on both ways out and the exception
// passed on for the caller to examine.
outputfile readtext(const std::string& text) {
  FILE* f = testutil::stream(text);
  try {
    outputfile out = readoutput(f, "out.txt");
    fclose(f);
    return out;
  } catch (...) {
    fclose(f);
    throw;
  }
}

// The refusal of a text read with its position lines on `threads` threads
// (0: line by line from a stream); empty when it is accepted.
std::string refusalof(const std::string& text, bool keep, unsigned threads) {
  // Only inputerror counts as a refusal; another exception passes through and fails the test. With
  // threads 0 the value of keep plays no part.
  try {
    if (threads == 0)
      readtext(text);
    else
      readoutputtext(text, "out.txt", keep, threads);
  } catch (const inputerror& e) {
    return e.what();
  }
  return "";
}

TEST(OutputReader, RoundTripThroughTheWriters) {
  // Chromosome 1: positions 3..5, individual 12 not analysed (no lines).
  // Chromosome 2: no markers (P1 0, only empty records).
  // Chromosome 3: one position (P0 = P1 = 0).
  const probs c1a = {{1, 0, 0, 0}, {0.25, 0.25, 0.25, 0.25}, {0.1, 0.2, 0.3, 0.4}};
  // No value has more than six decimals, so the written text gives back the very same doubles and
  // the vectors can be compared exactly. 0.571429 and 0.428571 still add up to 1.
  const probs c1c = {{0, 0, 1, 0}, {0, 0, 0, 0}, {0.571429, 0, 0.428571, 0}};
  const probs c3a = {{0.5, 0.5, 0, 0}}, c3c = {{0, 0, 0, 1}};
  FILE* f = tmpfile();
  writeheader(f, 3, 3);
  writechromosome(f, 1, 5);
  writerecord(f, 7, positionlines(c1a).c_str());
  // An individual without results still gets its identity line and its closing empty line, because
  // every chromosome must hold as many records as the header says.
  writerecord(f, 12, "");
  writerecord(f, 30, positionlines(c1c).c_str());
  writechromosome(f, 2, 0);
  for (int id : {7, 12, 30}) writerecord(f, id, "");
  writechromosome(f, 3, 0);
  writerecord(f, 7, positionlines(c3a).c_str());
  writerecord(f, 12, "");
  writerecord(f, 30, positionlines(c3c).c_str());
  // The stream was written up to its end; C also asks for a repositioning between writing and
  // reading the same stream.
  rewind(f);
  const outputfile out = readoutput(f, "out.txt");
  fclose(f);

  EXPECT_EQ(out.individuals, 3);
  ASSERT_EQ(out.chromosomes.size(), 3u);
  const outputchromosome& a = out.chromosomes[0];
  EXPECT_EQ(a.number, 1);
  // The file states only the last position. The first follows from the number of lines: 5 - 3 + 1
  // = 3.
  EXPECT_EQ(a.p0, 3);
  EXPECT_EQ(a.p1, 5);
  EXPECT_EQ(a.positions(), 3);
  ASSERT_EQ(a.records.size(), 3u);
  EXPECT_EQ(a.records[0].id, 7);
  EXPECT_EQ(a.records[0].probs, c1a);
  EXPECT_EQ(a.records[1].id, 12);
  // A record without lines is exempt from the rule that the records of a chromosome have equally
  // many position lines, so it may stand between two records of three.
  EXPECT_TRUE(a.records[1].probs.empty());
  EXPECT_EQ(a.records[2].probs, c1c);

  const outputchromosome& b = out.chromosomes[1];
  EXPECT_EQ(b.p1, 0);
  EXPECT_EQ(b.positions(), 0);
  ASSERT_EQ(b.records.size(), 3u);
  for (const auto& r : b.records) EXPECT_TRUE(r.probs.empty());

  const outputchromosome& c = out.chromosomes[2];
  EXPECT_EQ(c.p0, 0);
  EXPECT_EQ(c.positions(), 1);
  EXPECT_EQ(c.records[0].probs, c3a);
  EXPECT_EQ(c.records[2].probs, c3c);
}

TEST(OutputReader, AcceptsFilesWithoutRecordsAndWindowsLineEnds) {
  // Two chromosomes and nobody left for analysis: three lines.
  const outputfile none = readtext("0 2\n1 40\n2 17\n");
  EXPECT_EQ(none.individuals, 0);
  ASSERT_EQ(none.chromosomes.size(), 2u);
  EXPECT_EQ(none.chromosomes[1].p1, 17);
  EXPECT_TRUE(none.chromosomes[1].records.empty());

  const outputfile crlf = readtext("1 1\r\n1 1\r\n5\r\n0.000000\t1.000000\t0.000000\t0.000000\r\n"
                                   "0.500000\t0.500000\t0.000000\t0.000000\r\n\r\n");
  // The carriage return belongs to the line end: "\r\n" alone is the empty line that closes the
  // record, and the fourth number of a line is not spoiled by it.
  ASSERT_EQ(crlf.chromosomes[0].records[0].probs.size(), 2u);
  // Two lines ending at position 1 start at 1 - 2 + 1 = 0.
  EXPECT_EQ(crlf.chromosomes[0].p0, 0);
  EXPECT_EQ(crlf.chromosomes[0].records[0].probs[1][1], 0.5);
}

// The four probabilities of a line sum to 1 up to the rounding of their
// digits (1e-4 either way), or are all 0.
TEST(OutputReader, AcceptsProbabilitiesThatSumToOneOrAreAllZero) {
  // Three times 0.33333 gives 0.99999 and 0.25005 with three quarters gives 1.00005, both inside
  // the tolerance. The line of zeros has sum 0 and is accepted as a case of its own.
  for (const char* p : {"0.25\t0.25\t0.25\t0.25", "0.33333\t0.33333\t0.33333\t0", "0.25005\t0.25\t0.25\t0.25",
                        "0\t0\t0\t0", "0.000000\t0.000000\t0.000000\t1.000000"}) {
    SCOPED_TRACE(p);
    const outputfile f = readtext(std::string("1 1\n1 0\n7\n") + p + "\n\n");
    ASSERT_EQ(f.chromosomes[0].records[0].probs.size(), 1u);
  }
}

TEST(OutputReader, ChromosomeWithoutAnalysedIndividualsHasNoPositions) {
  const outputfile f = readtext("2 1\n1 40\n7\n\n8\n\n");
  EXPECT_EQ(f.chromosomes[0].p1, 40);
  // The count comes from the position lines found, not from P1, which keeps its 40 although nobody
  // has a line.
  EXPECT_EQ(f.chromosomes[0].positions(), 0);
}

TEST(OutputReader, FirstPositionMayBeNegative) {
  const outputfile f = readtext("1 1\n1 1\n5\n1\t0\t0\t0\n1\t0\t0\t0\n1\t0\t0\t0\n1\t0\t0\t0\n\n");
  // Four lines ending at position 1 start at 1 - 4 + 1 = -2, so a negative first position is no
  // error.
  EXPECT_EQ(f.chromosomes[0].p0, -2);
  EXPECT_EQ(f.chromosomes[0].positions(), 4);
}

// Every refusal names the file and the line (or the end of the file) and says what is wrong.
TEST(OutputReader, RefusesFilesThatDepartFromTheLayout) {
  // This line is valid by itself, so in the cases built from it the refusal comes from the count
  // or order of lines, or from the one line that was altered.
  const std::string line = "0.250000\t0.250000\t0.250000\t0.250000\n";
  struct refusal {
    const char* what;
    // A std::string because some texts contain zero bytes. Those need the s suffix, since a plain
    // literal would end at its first zero. Some literals are split after an escape so that a
    // following digit is not taken into it.
    std::string text;
    const char* place;
    const char* message;
  } cases[] = {
      {"empty file", "", "out.txt, end of file", "empty"},
      {"header of one number", "2\n", "out.txt, line 1:", "header"},
      {"negative count in header", "-1 1\n1 0\n", "out.txt, line 1:", "header"},
      {"header with a third field", "1 1 1\n", "out.txt, line 1:", "header"},
      {"chromosome missing", "0 2\n1 4\n", "out.txt, end of file after line 2", "1 of the 2 chromosomes"},
      {"chromosome out of order", "0 2\n2 4\n1 4\n", "out.txt, line 3:", "chromosome 1 follows chromosome 2"},
      {"chromosome number repeats", "0 3\n2 4\n3 5\n3 6\n", "out.txt, line 4:", "chromosome 3 stands twice"},
      {"chromosome number repeats after records", "1 2\n2 0\n7\n\n2 0\n7\n\n", "out.txt, line 5:",
       "chromosome 2 stands twice"},
      {"chromosome number 0", "0 1\n0 4\n", "out.txt, line 2:", "chromosome number 0: chromosomes are numbered from 1"},
      {"negative chromosome number", "0 2\n-1 4\n1 4\n", "out.txt, line 2:", "chromosome number -1"},
      {"chromosome line of three numbers", "0 1\n1 4 5\n", "out.txt, line 2:",
       "expected the chromosome line \"C P1\" of chromosome 1 of the 1"},
      {"individuals in another order on some chromosomes", "2 2\n3 0\n7\n\n8\n\n5 0\n8\n\n7\n\n", "out.txt, line 8:",
       "record 1 of chromosome 5 is individual 8, but record 1 of chromosome 3 is individual 7"},
      {"header promises fewer records on some chromosomes", "1 2\n4 0\n7\n\n8\n\n", "out.txt, line 5:",
       "chromosome 4 has more than the 1 records"},
      {"header promises fewer records on the last of some chromosomes", "1 2\n4 0\n7\n\n6 0\n7\n\n8\n\n",
       "out.txt, line 8:", "chromosome 6 has more than the 1 records"},
      {"zero byte in an identity line", "1 1\n1 0\n7\0\n\n"s, "out.txt, line 3:", "identity line"},
      {"zero byte in a position line", "1 1\n1 0\n7\n1\t0\t0\t0\0\n\n"s, "out.txt, line 4:",
       "four probabilities"},
      {"record with a line too many", "2 1\n1 1\n7\n" + line + line + "\n8\n" + line + line + line + "\n",
       "out.txt, line 7:", "3 position lines, but the records before it have 2"},
      {"record with a line too few", "2 1\n1 1\n7\n" + line + line + "\n8\n" + line + "\n", "out.txt, line 7:",
       "1 position lines, but the records before it have 2"},
      {"three numbers", "1 1\n1 0\n7\n0.5\t0.5\t0\n\n", "out.txt, line 4:", "four probabilities"},
      {"five numbers", "1 1\n1 0\n7\n0.5\t0.5\t0\t0\t0\n\n", "out.txt, line 4:", "four probabilities"},
      {"a word", "1 1\n1 0\n7\n0.5\t0.5\tx\t0\n\n", "out.txt, line 4:", "four probabilities"},
      {"trailing text on a number", "1 1\n1 0\n7\n0.5\t0.5\t0.0abc\t0\n\n", "out.txt, line 4:",
       "four probabilities"},
      {"not a number", "1 1\n1 0\n7\nnan\t0.5\t0\t0\n\n", "out.txt, line 4:", "four probabilities"},
      {"probability above 1", "1 1\n1 0\n7\n1.5\t0\t0\t0\n\n", "out.txt, line 4:", "between 0 and 1"},
      {"negative probability", "1 1\n1 0\n7\n-0.1\t0\t0\t0\n\n", "out.txt, line 4:", "between 0 and 1"},
      {"record without empty line", "1 1\n1 0\n7\n" + line, "out.txt, end of file after line 4",
       "individual 7 on chromosome 1 does not end"},
      {"identity line of two words", "1 1\n1 0\n7 x\n" + line + "\n", "out.txt, line 3:", "identity line"},
      {"header promises more records", "3 2\n1 0\n7\n" + line + "\n8\n" + line + "\n2 0\n", "out.txt, line 9:",
       "chromosome 1 has 2 of the 3 records"},
      {"header promises more records at the end", "2 1\n1 0\n7\n" + line + "\n", "out.txt, end of file",
       "chromosome 1 has 1 of the 2 records"},
      {"header promises fewer records", "1 2\n1 0\n7\n" + line + "\n8\n" + line + "\n", "out.txt, line 6:",
       "chromosome 1 has more than the 1 records"},
      {"header promises fewer records on the last chromosome", "1 1\n1 0\n7\n" + line + "\n8\n" + line + "\n",
       "out.txt, line 6:", "chromosome 1 has more than the 1 records"},
      {"header promises fewer chromosomes", "1 1\n1 0\n7\n" + line + "\n2 0\n7\n" + line + "\n",
       "out.txt, line 6:", "text after the last of the 1 chromosomes"},
      {"individuals in another order", "2 2\n1 0\n7\n\n8\n\n2 0\n8\n\n7\n\n", "out.txt, line 8:",
       "record 1 of chromosome 2 is individual 8, but record 1 of chromosome 1 is individual 7"},
      {"id beyond 32 bits", "1 1\n1 0\n99999999999\n\n", "out.txt, line 3:", "identity line"},
      {"probabilities summing to 3.6", "1 1\n1 0\n7\n0.9\t0.9\t0.9\t0.9\n\n", "out.txt, line 4:",
       "the four probabilities of a position line sum to 3.6, not 1"},
      {"probabilities summing to 0.9998", "2 1\n1 1\n7\n" + line + line + "\n8\n" + line + "0.2498\t0.25\t0.25\t0.25\n\n",
       "out.txt, line 9:", "sum to 0.9998, not 1"},
      {"byte order mark before the header", "\xEF\xBB\xBF" "1 1\n1 0\n7\n\n", "out.txt, line 1:",
       "a byte order mark (the bytes EF BB BF) stands before the header line"},
      {"UTF-16 with its byte order mark", "\xFF\xFE" "1\0 \0" "1\0\n\0"s, "out.txt, line 1:",
       "UTF-16 is not read, save it as UTF-8"},
      {"UTF-16 big-endian without a byte order mark", "\0" "1\0 \0" "1\0\n"s, "out.txt, line 1:",
       "UTF-16 is not read, save it as UTF-8"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      readtext(c.text);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const inputerror& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.find(c.place), 0u) << msg;
      EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
      // Read on threads, the file gets the same refusal.
      for (unsigned threads : {1u, 2u, 5u})
        for (bool keep : {true, false}) {
          SCOPED_TRACE(threads);
          // With keep false the probabilities are not stored but must still be checked, or these
          // refusals would differ. One thread is included because it also reads from memory
          // instead of the stream.
          EXPECT_EQ(refusalof(c.text, keep, threads), msg);
        }
    }
  }
}

// A file of `n` records on `k` chromosomes of `p` positions each, with
// probabilities that vary from line to line, written in several forms.
std::string generated(int n, int k, int p) {
  // The text depends on the arguments alone, as x starts from a fixed value, so a failure can be
  // repeated.
  std::string text = std::to_string(n) + " " + std::to_string(k) + "\n";
  unsigned x = 1;
  for (int c = 1; c <= k; c++) {
    // With p - 1 as the last position, p lines make the first position 0.
    text += std::to_string(c) + " " + std::to_string(p - 1) + "\n";
    for (int r = 0; r < n; r++) {
      // The ids restart at 100 on each chromosome, since the reader demands the same individuals
      // in the same order throughout.
      text += std::to_string(100 + r) + "\n";
      for (int i = 0; i < p; i++) {
        // Unsigned arithmetic wraps around by definition, so the product may overflow.
        x = x * 1103515245u + 12345u;
        const int a = (int)(x >> 16) % 1001;
        // Numbers as the program writes them, with more digits, and in the
        // forms that only strtod reads (an exponent, no leading digit).
        const char* const formats[] = {"%.6f\t%.6f\t%.6f\t%.6f\n", "%.12f\t%.15f\t%.9f\t%.14f\n",
                                       "%.15g\t%.15g\t%.15g\t%.15g\n", "%.3e\t%.6f\t%.6f\t%.6f\n"};
        // q is added to the first number and taken from the second, which leaves the sum at 1.
        // With a = 600 and q = 0.00005 the four are 0.60005, 0.19995, 0.1 and 0.1.
        const double q = ((x >> 8) % 1000) / 1e7;
        char buf[160];
        // The %.3e form keeps four significant digits, which moves a first number below 1 by at
        // most 0.00005, so the sum stays within the tolerance of 0.0001.
        snprintf(buf, sizeof buf, formats[(x >> 4) % 4], a / 1000.0 + q, (1000 - a) / 2000.0 - q, (1000 - a) / 4000.0,
                 (1000 - a) / 4000.0);
        if ((x >> 12) % 7 == 0 && buf[0] == '0') buf[0] = ' ';  // " .25": no leading digit
        text += buf;
      }
      text += "\n";
    }
  }
  return text;
}

// The lines of a text, each with its line end.
std::vector<std::string> linesof(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    // The line end stays with its line and a last line without one is kept as it is, so joining
    // the pieces gives back the text: "a\nb" becomes "a\n" and "b".
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The same chromosomes, records and probabilities in both.
void expectsame(const outputfile& one, const outputfile& many) {
  EXPECT_EQ(one.individuals, many.individuals);
  // The sizes are asserted before the loops because both files are indexed together.
  ASSERT_EQ(many.chromosomes.size(), one.chromosomes.size());
  for (size_t c = 0; c < one.chromosomes.size(); c++) {
    const outputchromosome &a = one.chromosomes[c], &b = many.chromosomes[c];
    // Line numbers and byte offsets are compared too, since a reader working on parts of the text
    // has to turn its local counts into those of the whole file. The sex mark is not compared
    // here; it has a test of its own.
    EXPECT_EQ(std::tie(a.number, a.p1, a.count, a.p0, a.line, a.begin, a.end),
              std::tie(b.number, b.p1, b.count, b.p0, b.line, b.begin, b.end));
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t r = 0; r < a.records.size(); r++) {
      EXPECT_EQ(a.records[r].id, b.records[r].id);
      EXPECT_EQ(a.records[r].line, b.records[r].line);
      EXPECT_EQ(a.records[r].lines, b.records[r].lines);
      // Comparing inside EXPECT_TRUE keeps whole vectors of numbers out of the failure message.
      EXPECT_TRUE(a.records[r].probs == b.records[r].probs) << "chromosome " << c << " record " << r;
    }
  }
}

// Read on threads, a file gives what it gives read line by line: the same
// chromosomes, records and probabilities, or the same refusal, wherever the
// damage stands (also several damages, where the first counts).
TEST(OutputReader, ThreadsGiveTheResultAndTheRefusalOfOneReading) {
  const std::string whole = generated(7, 3, 9);
  const outputfile one = readtext(whole);
  for (unsigned threads : {1u, 2u, 3u, 8u, 64u}) {
    SCOPED_TRACE(threads);
    expectsame(one, readoutputtext(whole, "out.txt", true, threads));
    const outputfile bare = readoutputtext(whole, "out.txt", false, threads);
    // Without keeping, the last record has no stored probabilities, yet its nine lines are still
    // counted.
    EXPECT_TRUE(bare.chromosomes[2].records[6].probs.empty());
    EXPECT_EQ(bare.chromosomes[2].records[6].lines, 9);
  }
  // Damages: a line replaced by another text, at every line of the file in turn.
  const std::vector<std::string> lines = linesof(whole);
  const char* const damages[] = {"0.9\t0.9\t0.9\t0.9\n", "\n", "0.5\t0.5\tx\t0\n", "7\n", "2 8\n", "0.5 0.5 0 0\r\n",
                                 "0.25\t0.25\t0.25\t0.25\t0\n", "  \t\n", "1 0 0 0"};
  int refused = 0;
  for (const char* damage : damages)
    for (size_t at = 0; at < lines.size(); at++) {
      std::vector<std::string> changed = lines;
      changed[at] = damage;
      // A second damage further on: the first one is the refusal.
      if (at + 5 < lines.size()) changed[at + 5] = "0.1\t0.1\t0.1\t0.1\n";
      std::string text;
      // The last of the damages has no line end, so joining runs it into the line that follows.
      for (const std::string& l : changed) text += l;
      SCOPED_TRACE(std::string(damage) + " at line " + std::to_string(at + 1));
      const std::string want = refusalof(text, true, 0);
      // Some changes do no harm: an empty line put in place of the final empty line leaves the
      // file as it was. Then the threads have to accept it as well.
      if (!want.empty()) refused++;
      for (unsigned threads : {2u, 3u, 16u}) EXPECT_EQ(refusalof(text, true, threads), want) << threads;
      EXPECT_EQ(refusalof(text, false, 3), want);
    }
  // There are 9 damages at 235 lines, or 2115 texts. The bound makes sure that the comparisons
  // above were mostly between real refusals and not between two empty strings.
  EXPECT_GT(refused, 1000);
}

// A damaged file read on threads that cut it into parts of a few lines: cut
// short anywhere, with other counts in its header, or written as UTF-16, it
// gets the refusal of the reading line by line.
TEST(OutputReader, ThreadsRefuseTruncatedAndMiscountedFilesAsOneReading) {
  // 39 lines: the header, then per chromosome its line and 3 records of an
  // identity line, 4 position lines and an empty line.
  const std::string whole = generated(3, 2, 4);
  ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 39);
  ASSERT_GT(whole.size(), 16u * 64);  // 16 parts for 16 threads
  // The whole file has to be accepted, or the refusals below would say nothing about the cuts.
  ASSERT_EQ(refusalof(whole, true, 16), "");
  // Every proper beginning of the file is refused, from the empty text up to the one that lacks
  // just the last byte: that byte is the empty line which closes the last record.
  for (size_t cut = 0; cut < whole.size(); cut++) {
    const std::string text = whole.substr(0, cut);
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    const std::string want = refusalof(text, true, 0);
    ASSERT_NE(want, "");
    EXPECT_EQ(refusalof(text, true, 16), want);
    EXPECT_EQ(refusalof(text, false, 5), want);
  }

  struct miscount {
    const char* header;
    const char* refusal;
  } cases[] = {
      {"4 2", "out.txt, line 21: chromosome 1 has 3 of the 4 records that the header announces (this looks like a "
              "chromosome line)"},
      {"2 2", "out.txt, line 15: chromosome 1 has more than the 2 records per chromosome that the header announces"},
      {"3 3", "out.txt, end of file after line 39: the file holds 2 of the 3 chromosomes that the header announces"},
      {"3 1", "out.txt, line 21: text after the last of the 1 chromosomes that the header announces: \"2 3\""},
  };
  for (const miscount& c : cases) {
    SCOPED_TRACE(c.header);
    // Only the text before the first line end is exchanged, so the line numbers of everything
    // after it stay the same.
    const std::string text = c.header + whole.substr(whole.find('\n'));
    EXPECT_EQ(refusalof(text, true, 0), c.refusal);
    for (unsigned threads : {2u, 16u}) EXPECT_EQ(refusalof(text, true, threads), c.refusal) << threads;
  }

  // A file long enough to have its lines counted on the threads: the same
  // file, its sections and refusals, as read line by line.
  std::string longer = "40 4\n";
  for (int c = 1; c <= 4; c++) {
    longer += std::to_string(c) + " 29\n";
    for (int r = 0; r < 40; r++) {
      longer += std::to_string(100 + r) + "\n";
      for (int i = 0; i < 30; i++) {
        const int a = (c * 7919 + r * 104729 + i * 31) % 1001;
        longer += positionlines({{a / 1000.0, (1000 - a) / 2000.0, (1000 - a) / 4000.0, (1000 - a) / 4000.0}});
      }
      longer += "\n";
    }
  }
  // The position lines alone are 4 * 40 * 30 lines of 36 bytes, or 172800 bytes, against a bound
  // of 131072. Making the file smaller could drop it below.
  ASSERT_GT(longer.size(), (size_t)1 << 17);
  expectsame(readtext(longer), readoutputtext(longer, "out.txt", true, 16));
  for (const size_t at : {longer.size() / 3, longer.size() / 2, longer.size() - 100}) {
    std::string damaged = longer;
    // Whatever follows the added line now stands where a new record, the next chromosome or the
    // end of the file should come.
    damaged.insert(damaged.find('\n', at) + 1, "\n");  // a record ends early
    SCOPED_TRACE("empty line after byte " + std::to_string(at));
    const std::string want = refusalof(damaged, true, 0);
    ASSERT_NE(want, "");
    EXPECT_EQ(refusalof(damaged, true, 16), want);
    // Here the text ends in the middle of things at the same byte, and the two readings are
    // compared with each other, not with a fixed message.
    EXPECT_EQ(refusalof(damaged.substr(0, at), true, 16), refusalof(damaged.substr(0, at), true, 0));
  }

  std::string utf16;
  // A zero after each ASCII character makes little-endian UTF-16. The first text has no byte order
  // mark and must be recognised by its zero bytes, the second starts with the mark.
  for (char ch : whole) utf16 += std::string(1, ch) + '\0';
  for (const std::string& text : {utf16, "\xFF\xFE" + utf16}) {
    SCOPED_TRACE(text.size());
    for (unsigned threads : {0u, 16u})
      EXPECT_EQ(refusalof(text, true, threads),
                "out.txt, line 1: the file is UTF-16 (two bytes per character); UTF-16 is not read, save it as UTF-8");
  }
}

// The third word of a chromosome line, X or Z, marks the sex chromosome; it
// is kept whether the file is read line by line or on threads, and any other
// third word is refused.
TEST(OutputReader, KeepsTheSexChromosomeOfAChromosomeLine) {
  const std::string line = "0.250000\t0.250000\t0.250000\t0.250000\n";
  // The third word is set off by a blank on one line and by a tab on the other. Chromosome 21 has
  // a record without lines, so the mark does not depend on there being positions.
  const std::string text = "1 3\n1 1\n7\n" + line + line + "\n20 0 X\n7\n" + line + "\n21 0\tZ\n7\n\n";
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    const outputfile f = threads == 0 ? readtext(text) : readoutputtext(text, "out.txt", true, threads);
    ASSERT_EQ(f.chromosomes.size(), 3u);
    const struct {
      int number, p1, count;
      // 0 stands for a chromosome line of two words.
      char sex;
    } want[] = {{1, 1, 2, 0}, {20, 0, 1, 'X'}, {21, 0, 0, 'Z'}};
    for (size_t i = 0; i < 3; i++) {
      const outputchromosome& c = f.chromosomes[i];
      EXPECT_EQ(std::tie(c.number, c.p1, c.count, c.sex), std::tie(want[i].number, want[i].p1, want[i].count, want[i].sex));
    }
    EXPECT_EQ(f.chromosomes[1].records[0].probs, (probs{{0.25, 0.25, 0.25, 0.25}}));
  }
  // The word must be exactly one of the two capitals: a lower-case x, a longer word that starts
  // with X and a number are all turned down.
  for (const char* word : {"Y", "x", "XY", "1"}) {
    SCOPED_TRACE(word);
    const std::string bad = "1 1\n20 0 " + std::string(word) + "\n7\n" + line + "\n";
    const std::string want = "out.txt, line 2: expected the chromosome line \"C P1\" of chromosome 1 of the 1 that the "
                             "header announces, found \"20 0 " + std::string(word) + "\"";
    for (unsigned threads : {0u, 4u}) EXPECT_EQ(refusalof(bad, true, threads), want) << threads;
  }
}

// The numbers of a position line as the program writes them ("0.250000",
// every one of the millionths from 0 to 1) are read as strtod reads them, bit
// for bit; lines in other forms are read through strtod, or refused.
TEST(OutputReader, ReadsTheNumbersOfPositionLinesAsStrtod) {
  // Compares the bytes, because == would take 0.0 and -0.0 for equal and so miss a difference in
  // the sign.
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  int checked = 0;
  for (int m = 0; m <= 1000000; m++) {
    char number[16], rest[16], line[64];
    snprintf(number, sizeof number, "%d.%06d", m / 1000000, m % 1000000);
    snprintf(rest, sizeof rest, "%d.%06d", (1000000 - m) / 1000000, (1000000 - m) % 1000000);
    // The number in each of the four places in turn, the rest of 1 after it.
    const char* f[4] = {"0.000000", "0.000000", "0.000000", "0.000000"};
    f[m % 4] = number;
    // The index wraps: for m = 250003 the number 0.250003 goes into the last field and the rest,
    // 0.749997, into the first. The sum is 1 each time, so no line is refused for it.
    f[(m + 1) % 4] = rest;
    const int len = snprintf(line, sizeof line, "%s\t%s\t%s\t%s", f[0], f[1], f[2], f[3]);
    // Four numbers of 8 characters and three tabs. Another length would mean that the line is not
    // in the form under test here.
    ASSERT_EQ(len, 35);
    std::array<double, 4> p{};
    ASSERT_TRUE(readpositionline(line, (size_t)len, p)) << line;
    // A failure is added only on a mismatch, which spares some four million separate expectations.
    for (int j = 0; j < 4; j++)
      if (!same(p[(size_t)j], strtod(f[j], nullptr))) ADD_FAILURE() << line << " field " << j;
    checked++;
  }
  EXPECT_EQ(checked, 1000001);

  // The colon and the slash in two of the lines are the ASCII neighbours of 9 and 0, so they catch
  // a digit test that is off by one at either end.
  struct form {
    std::string line;
    // Whether the line is accepted. "1.000001" with three zeros is refused although its sum is
    // within the tolerance, because each number must also lie between 0 and 1 by itself.
    bool read;
  } forms[] = {
      {"0.5\t0.5\t0\t0", true},
      {"0.250000 0.250000 0.250000 0.250000", true},
      {"0.2500000\t0.250000\t0.250000\t0.25000", true},  // 35 bytes, not in the written form
      {"0.250000\t0.250000\t0.250000\t0.25000", true},
      {"0.250000\t0.250000\t0.250000\t0.250000\t", true},
      {"2.5e-1\t0.250000\t0.250000\t0.250000", true},
      {"0.999999\t0.000001\t0.000000\t0.000000", true},
      {"1.000001\t0.000000\t0.000000\t0.000000", false},
      {"2.000000\t0.000000\t0.000000\t0.000000", false},
      {"0.900000\t0.900000\t0.900000\t0.900000", false},
      {"0,250000\t0.250000\t0.250000\t0.250000", false},
      {"0.25000a\t0.250000\t0.250000\t0.250000", false},
      {"0.250000\t0.250000\t0.250000\t0.2500:0", false},
      {"0.250000\t0.250000\t0.250000\t0.25/000", false},
      {"0.250000\t0.250000\t0.250000\t0.250000\t0", false},
      {"0.250000\t0.250000\t0.250000", false},
      {"0.250000\t0.250000\t0.250000\0" "0.250000"s, false},
  };
  for (const form& c : forms) {
    const std::string& line = c.line;
    SCOPED_TRACE(line);
    std::array<double, 4> p{};
    // The length is passed along, so a zero byte inside the line does not end it: the last form
    // has to be refused although its first part alone would be valid.
    ASSERT_EQ(readpositionline(line.data(), line.size(), p), c.read);
    if (!c.read) continue;
    std::vector<std::string> f;
    for (size_t at = 0; at < line.size();) {
      // Without a further separator find_first_of gives npos, which min turns into the end of the
      // line. Empty pieces are skipped, so a tab at the end adds no fifth field.
      const size_t end = std::min(line.find_first_of(" \t", at), line.size());
      if (end > at) f.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(f.size(), 4u);
    for (size_t j = 0; j < 4; j++) EXPECT_TRUE(same(p[j], strtod(f[j].c_str(), nullptr))) << j;
  }
}

// A run restricted to some chromosomes writes them with their numbers in the
// map; every section is found at its bytes in the file.
TEST(OutputReader, ReadsFilesOfSomeChromosomesWithTheirPlaceInTheFile) {
  const std::string header = "2 3\n";
  const std::string c2 = "2 3\n7\n0.250000\t0.250000\t0.250000\t0.250000\n1.000000\t0.000000\t0.000000\t0.000000\n\n9\n\n";
  const std::string c5 = "5 0\n7\n\n9\n\n";
  // The last section has Windows line ends, and its second record is closed by a line holding only
  // a tab, which counts as empty.
  const std::string c11 = "11 1\r\n7\r\n0.000000\t0.000000\t0.000000\t1.000000\r\n\r\n9\r\n\t\r\n";
  // The two empty lines at the end of the file are accepted and belong to no section.
  const std::string text = header + c2 + c5 + c11 + "\n\n";
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "probabilities kept" : "probabilities counted");
    const outputfile f = readoutputtext(text, "some.txt", keep);
    EXPECT_EQ(f.individuals, 2);
    ASSERT_EQ(f.chromosomes.size(), 3u);
    struct expect {
      int number, p0, p1, count;
      long line;
      std::string text;
    } want[] = {{2, 2, 3, 2, 2, c2}, {5, 0, 0, 0, 9, c5}, {11, 1, 1, 1, 14, c11}};
    size_t at = header.size();
    for (size_t i = 0; i < 3; i++) {
      const outputchromosome& c = f.chromosomes[i];
      SCOPED_TRACE(want[i].number);
      EXPECT_EQ(c.number, want[i].number);
      EXPECT_EQ(c.p1, want[i].p1);
      EXPECT_EQ(c.positions(), want[i].count);
      // The first position means something only where there are position lines, so it is left out
      // for chromosome 5.
      if (c.positions()) {
        EXPECT_EQ(c.p0, want[i].p0);
      }
      EXPECT_EQ(c.line, want[i].line);
      // The sections follow each other without a gap: each begins where the text of the one before
      // it ended, the first right after the header.
      EXPECT_EQ(c.begin, at);
      // end is one past the last byte, so end - begin is the length, with the closing empty line
      // included.
      EXPECT_EQ(text.substr(c.begin, c.end - c.begin), want[i].text);
      at += want[i].text.size();
      ASSERT_EQ(c.records.size(), 2u);
      EXPECT_EQ(c.records[0].id, 7);
      EXPECT_EQ(c.records[1].id, 9);
      EXPECT_EQ(c.records[0].lines, want[i].count);
      EXPECT_EQ(c.records[1].lines, 0);
      EXPECT_EQ(c.records[0].line, want[i].line + 1);
      // The chromosome line, the identity line and the empty line of the first record make 3, plus
      // its position lines: for chromosome 2 that is 2 + 3 + 2 = 7.
      EXPECT_EQ(c.records[1].line, want[i].line + 3 + want[i].count);
      EXPECT_EQ(c.records[0].probs.size(), keep ? (size_t)want[i].count : 0u);
    }
    if (keep) {
      EXPECT_EQ(f.chromosomes[0].records[0].probs[1][0], 1.0);
    }
  }
}

// Reading from a stream and from memory gives the same file, with the same
// sections, and so does reading the bytes of the file.
TEST(OutputReader, ReadsStreamsAndTextAlike) {
  testutil::tempdir dir;
  const std::string text = "1 2\n1 1\n4\n0.500000\t0.500000\t0.000000\t0.000000\n\n3 0\n4\n\n";
  dir.write("out.txt", text);
  std::string bytes;
  readoutputbytes(dir.file("out.txt"), bytes);
  EXPECT_EQ(bytes, text);
  const outputfile a = readoutput(dir.file("out.txt")), b = readoutputtext(bytes, "out.txt");
  ASSERT_EQ(a.chromosomes.size(), 2u);
  ASSERT_EQ(b.chromosomes.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(a.chromosomes[i].number, b.chromosomes[i].number);
    EXPECT_EQ(a.chromosomes[i].begin, b.chromosomes[i].begin);
    EXPECT_EQ(a.chromosomes[i].end, b.chromosomes[i].end);
    EXPECT_EQ(a.chromosomes[i].records[0].probs, b.chromosomes[i].records[0].probs);
  }
  // The number is the one in the file, not the place in the list: chromosome 3 comes second here.
  EXPECT_EQ(a.chromosomes[1].number, 3);
  EXPECT_EQ(a.chromosomes[1].end, text.size());
}

// Three or more numbers in a row are drawn together with a dash, two are still listed singly: 2,
// 3, 9, 10, 11, 20 gives "2, 3, 9-11, 20".
TEST(OutputReader, ListsTheChromosomesOfAFileInWords) {
  struct listcase {
    std::vector<int> numbers;
    const char* words;
  } cases[] = {
      {{}, "no chromosome"},
      {{3}, "chromosome 3"},
      {{1, 2}, "chromosomes 1, 2"},
      {{1, 2, 3, 4}, "chromosomes 1-4"},
      {{2, 5, 6, 7}, "chromosomes 2, 5-7"},
      {{2, 3, 9, 10, 11, 20}, "chromosomes 2, 3, 9-11, 20"},
  };
  for (const listcase& c : cases) {
    outputfile f;
    for (int n : c.numbers) {
      // Only the number is filled in; the words have to follow from it alone, without records or
      // positions.
      f.chromosomes.emplace_back();
      f.chromosomes.back().number = n;
    }
    EXPECT_EQ(chromosomelist(f), c.words);
  }
}

TEST(OutputReader, NamesTheFileThatCannotBeOpened) {
  testutil::tempdir dir;
  try {
    readoutput(dir.file("missing.txt"));
    // FAIL returns from the test and throws nothing, so the handler below does not see it, and the
    // second half is not run.
    FAIL() << "accepted";
  } catch (const inputerror& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos) << e.what();
  }
  std::string bytes;
  try {
    readoutputbytes(dir.file("missing.txt"), bytes);
    FAIL() << "accepted";
  } catch (const inputerror& e) {
    // Here the wording is fixed as well, with the full path in quotes, while the check above asks
    // only for the file's name.
    EXPECT_NE(std::string(e.what()).find("cannot open output file \"" + dir.file("missing.txt") + "\""), std::string::npos) << e.what();
  }
}

}  // namespace
