#pragma once
// The allele sets of the genotype correction loop: for one individual and
// marker, the codes that its genotyped children require it to have handed on.

#include <cstddef>
#include <cstdint>
#include <vector>

// The codes at one marker. The loop's rules ask only how many codes there
// are (0, 1, 2 or more than two), which is the smallest and which the largest
// (the lone code when there is one), and, to count, whether a code is there
// already; so the set keeps the smallest and the largest code and stops
// counting at three. Codes are never 0 (the missing code); every other int,
// negative ones too, is a code, ordered as an int.
//
// Beside the codes the set carries two marks of the loop about the genotype
// at this marker (`filled`, `barred`); emptying the set keeps them.
class alleleset {
 public:
  // The count that stands for more than two codes.
  static constexpr int MORE = 3;

  // 0, 1, 2, or MORE.
  int size() const { return n_; }
  bool empty() const { return n_ == 0; }
  // The smallest and the largest code; meaningful for 1 or 2 codes.
  int smallest() const { return lo_; }
  int largest() const { return hi_; }
  // Whether `c` is one of the codes; meaningful up to 2 codes.
  bool has(int c) const { return n_ > 0 && n_ < MORE && (c == lo_ || c == hi_); }

  // Adds `c` (not 0) unless it is there already.
  void insert(int c) {
    if (n_ == MORE || has(c)) return;
    if (n_ == 0) {
      lo_ = hi_ = c;
    } else if (n_ == 1) {
      if (c < lo_) lo_ = c;
      if (c > hi_) hi_ = c;
    }
    n_++;
  }
  // The set with the non-zero codes among `a` and `b` added.
  alleleset with(int a, int b) const {
    alleleset s = *this;
    if (a != 0) s.insert(a);
    if (b != 0) s.insert(b);
    return s;
  }
  // No codes; the marks stay.
  void clear() {
    n_ = 0;
    lo_ = hi_ = 0;
  }

  // The loop filled in this genotype.
  bool filled() const { return (marks_ & 1) != 0; }
  void markfilled() { marks_ |= 1; }
  // A fill of the loop that was cleared again: not to be made again.
  bool barred() const { return (marks_ & 2) != 0; }
  void markbarred() { marks_ |= 2; }

 private:
  int lo_ = 0, hi_ = 0;
  uint8_t n_ = 0;
  uint8_t marks_ = 0;
};

// The allele sets of one individual: a length, the markers that the
// correction pass looks at, and a set per marker only for an individual into
// which codes can arrive (a parent of a genotyped individual). The others
// read as empty sets. Outside the correction loop the length is 0.
class allelesetrow {
 public:
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Whether the individual has sets of its own.
  bool stored() const { return !sets_.empty(); }

  // Covers at least `n` markers; sets that exist keep their contents.
  void cover(size_t n) {
    if (n <= length_) return;
    length_ = n;
    if (!sets_.empty()) sets_.resize(length_);
  }
  // Gives every covered marker a set of its own (empty at first).
  void store() {
    if (sets_.size() < length_) sets_.resize(length_);
  }
  // The set at marker k < size() of a stored row.
  alleleset& operator[](size_t k) { return sets_[k]; }
  const alleleset& operator[](size_t k) const { return sets_[k]; }
  // The set at marker k, or null when the row has no sets of its own or does
  // not cover k.
  alleleset* at(size_t k) { return k < sets_.size() ? &sets_[k] : nullptr; }
  const alleleset* at(size_t k) const { return k < sets_.size() ? &sets_[k] : nullptr; }
  // Length 0 and no sets: the state outside the loop.
  void release() {
    length_ = 0;
    std::vector<alleleset>().swap(sets_);
  }

 private:
  size_t length_ = 0;
  std::vector<alleleset> sets_;
};
