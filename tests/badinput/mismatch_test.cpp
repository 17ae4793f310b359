// The marker data reader on records that the file cuts short: one "Marker
// mismatch" line per column without a pair (at most 1,000 per record, then a
// count), and the column stored as untyped. (Text where a pair stands is
// refused; tests/input/checks_test.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"
#include "testutil.h"

namespace {

class MarkerMismatch : public testutil::runtest {
 protected:
  void readmap(const std::string& text) {
    run.discstep = 1;
    run.sexc = 1;
    run.baserec[0] = run.baserec[1] = -run.discstep / 50;
    FILE* f = testutil::stream(text);
    testutil::capture([&] { readmarkerinfo(run, f, "map.txt"); });
    fclose(f);
  }

  std::string readdata(const std::string& text) {
    FILE* f = testutil::stream(text);
    std::string err = testutil::capture(
        [&] { testutil::capture([&] { readmarkerdata(run, f, "data.txt"); }); }, true);
    fclose(f);
    return err;
  }
};

std::string lines(int n, const std::string& line) {
  std::string s;
  for (int i = 0; i < n; i++) s += line;
  return s;
}

}  // namespace

TEST_F(MarkerMismatch, EachColumnWithoutAPairIsReportedAndStoredAsUntyped) {
  struct {
    const char* data;
    std::string err;
    std::vector<genotype> stored;  // individual 7
  } cases[] = {
      // The file ends inside a pair: the pair is untyped, not half read.
      {"7 1 2 3\n", lines(2, "Marker mismatch: 7\n"), {{1, 2}, {0, 0}, {0, 0}}},
      // A second record cut short replaces the first one's pairs with untyped ones.
      {"7 1 2 3 4 5 6\n7 9 9\n",
       lines(2, "Marker mismatch: 7\n") +
           "warning: data.txt, line 2: a second record of individual 7 (the first is at line 1); "
           "the second is used\n",
       {{9, 9}, {0, 0}, {0, 0}}},
      // A record with no pairs at all.
      {"7\n", lines(3, "Marker mismatch: 7\n"), {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (auto& c : cases) {
    resetstate();
    readmap("1 3\n3 1 2 3\n0 0 10 5\n");
    EXPECT_EQ(readdata(c.data), c.err) << c.data;
    ASSERT_NE(run.individer[7], nullptr);
    EXPECT_EQ(run.individer[7]->markerdata, c.stored) << c.data;
  }
}

TEST_F(MarkerMismatch, ARecordCutShortUnderAWideMapWritesAtMostAThousandLines) {
  // Five million columns, of which the map places three; the record has none.
  readmap("1 5000000\n3 1 2 5000000\n0 0 10 5\n");
  EXPECT_EQ(readdata("7 1 1\n"), lines(1000, "Marker mismatch: 7\n") +
                                     "Marker mismatch: 7, 4998999 more columns without a pair\n");
  EXPECT_EQ(run.individer[7]->markerdata, (std::vector<genotype>{{1, 1}, {0, 0}, {0, 0}}));
}
