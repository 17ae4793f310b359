/*
 * Checks two small helpers against tables of worked cases: upflagit, which reads one field out of
 * a packed word, and markermiss, which compares a tracked marker code with an observed one and may
 * update the tracked code.
 */
#include <gtest/gtest.h>

#include "consistency/flags.h"

TEST(Upflagit, SplitsWordsByWidthAndPassesNegativeWordsOn) {
  struct row {
    int word, index, width, expected;
  } rows[] = {
      {-1, 0, 2, -1}, {-1, 1, 0, -1}, {-7, 1, 1, -7},  // unfixed phase words pass unchanged
      {0, 0, 2, 0},   {0, 1, 2, 0},   {1, 0, 2, 1},    {1, 1, 2, 0},  // the four state words
      {2, 0, 2, 0},   {2, 1, 2, 1},   {3, 0, 2, 1},    {3, 1, 2, 1},
      {5, 0, 2, 1},   {5, 1, 2, 0},                   // only one bit per field at width 2
      {0, 0, 1, 0},   {1, 0, 1, 0},   {7, 1, 1, 0},    {255, 0, 1, 0},  // zero-bit fields
      {5, 0, 0, 5},   {5, 1, 0, 0},                   // width 0: 31-bit mask, shift 31
      {0x7fffffff, 0, 0, 0x7fffffff}, {0x7fffffff, 1, 0, 0},
  };
  for (const row& r : rows) {
    // Width 2 leaves one bit per field, so index 1 reads bit 1: word 2 gives 1, while word 5
    // (binary 101) gives 0.
    EXPECT_EQ(upflagit(r.word, r.index, r.width), r.expected)
        << "upflagit(" << r.word << ", " << r.index << ", " << r.width << ")";
  }
}

TEST(Markermiss, DecisionTableOfTheCheckingForm) {
  struct row {
    unsigned int tracked, observed;
    bool miss;
    unsigned int after;
  } rows[] = {
      {0, 66, false, 66}, {0, 0, false, 0},   {0, 9, false, 9},    // unconstrained adopts
      {12, 12, false, 12}, {12, 13, true, 12}, {66, 66, false, 66}, // known codes must agree
      {12, 66, true, 12},  {66, 12, true, 66},
      {66, 0, true, 66},   {12, 0, false, 12},                     // missing accepts all but 66
  };
  for (const row& r : rows) {
    // markermiss may write to its first argument, so it gets a copy and the row keeps the starting
    // code for the messages.
    unsigned int t = r.tracked;
    EXPECT_EQ(markermiss<false>(t, r.observed), r.miss) << r.tracked << " vs " << r.observed;
    EXPECT_EQ(t, r.after) << r.tracked << " vs " << r.observed;
  }
}

TEST(Markermiss, IgnoringFormNeverRejectsAndNeverWrites) {
  for (unsigned int tracked : {0u, 12u, 66u}) {
    for (unsigned int observed : {0u, 13u, 66u}) {
      unsigned int t = tracked;
      // The checking form would adopt 13 over 0 and reject 0 against 66; here neither happens.
      EXPECT_FALSE(markermiss<true>(t, observed));
      EXPECT_EQ(t, tracked);
    }
  }
}
