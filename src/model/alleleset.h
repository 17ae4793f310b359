#pragma once
// The allele sets of the genotype correction loop: for one individual and
// marker, the codes that its genotyped children require it to have handed on.

#include <cstddef>
#include <cstdint>
#include <vector>

class allelesetrow;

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
  friend class allelesetrow;
  int lo_ = 0, hi_ = 0;
  uint8_t n_ = 0;
  uint8_t marks_ = 0;
};

// The codes seen at each marker, in ascending order: the table through which
// a row of allele sets keeps a set in one 16-bit word, the two codes as
// their places in the marker's list. A marker with more codes than a word
// can place (`NARROW`) is a wide one; its sets are kept whole.
class markercodes {
 public:
  static constexpr size_t NARROW = size_t(1) << 6;

  // Appends the next marker's codes: ascending, distinct, none 0.
  void append(const std::vector<int>& codes);
  // The number of markers.
  size_t size() const { return offsets_.size() - 1; }
  // The number of codes of marker k < size().
  size_t count(size_t k) const { return offsets_[k + 1] - offsets_[k]; }
  // Code i of marker k.
  int code(size_t k, size_t i) const { return codes_[offsets_[k] + i]; }
  // The place of code c in the list of marker k < size(), or -1.
  long place(size_t k, int c) const;
  // The number of wide markers, and the rank of marker k among them (-1 for
  // a narrow marker and for k >= size()).
  size_t widecount() const { return wide_.size(); }
  long wideslot(size_t k) const;

 private:
  std::vector<uint64_t> offsets_{0};
  std::vector<int> codes_;
  std::vector<size_t> wide_;  // ascending
};

// The set at one marker of a row, read and written through the row. Its
// operations are those of alleleset; as the result of allelesetrow::at it is
// false for a marker without a set of its own.
class allelesetref {
 public:
  allelesetref() = default;
  allelesetref(allelesetrow* row, size_t k) : row_(row), k_(k) {}
  explicit operator bool() const { return row_ != nullptr; }
  const allelesetref* operator->() const { return this; }

  alleleset get() const;
  operator alleleset() const { return get(); }
  int size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  int smallest() const { return get().smallest(); }
  int largest() const { return get().largest(); }
  bool has(int c) const { return get().has(c); }
  bool filled() const { return get().filled(); }
  bool barred() const { return get().barred(); }

  void insert(int c) const;
  void clear() const;
  void markfilled() const;
  void markbarred() const;

 private:
  allelesetrow* row_ = nullptr;
  size_t k_ = 0;
};

// The allele sets of one individual: a length, the markers that the
// correction pass looks at, and a set per marker only for an individual into
// which codes can arrive (a parent of a genotyped individual). The others
// read as empty sets. Outside the correction loop the length is 0.
//
// With a table of the markers' codes (`usecodes`) a set takes 2 bytes, its
// codes kept as places in the marker's list, and a wide marker's set is kept
// whole; without one every set is kept whole (12 bytes).
class allelesetrow {
 public:
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Whether the individual has sets of its own.
  bool stored() const { return stored_; }

  // The table through which the sets are kept from now on (null: none);
  // sets that exist keep their contents. The table outlives its use here
  // (until `release` or the next call) and lists every code that arrives.
  void usecodes(const markercodes* codes);

  // Covers at least `n` markers; sets that exist keep their contents.
  void cover(size_t n);
  // Gives every covered marker a set of its own (empty at first).
  void store();
  // The set at marker k < size() of a stored row.
  allelesetref operator[](size_t k) { return allelesetref(this, k); }
  // The set at marker k, or false when the row has no sets of its own or
  // does not cover k.
  allelesetref at(size_t k) { return stored_ && k < length_ ? allelesetref(this, k) : allelesetref(); }
  // The set at marker k: an empty one where the row has none.
  alleleset get(size_t k) const;
  // Writes the set at marker k < size() of a stored row.
  void put(size_t k, const alleleset& s);
  // Length 0, no sets and no table: the state outside the loop.
  void release();

 private:
  uint16_t pack(size_t k, const alleleset& s) const;
  alleleset unpack(size_t k, uint16_t w) const;

  size_t length_ = 0;
  bool stored_ = false;
  const markercodes* codes_ = nullptr;
  // With a table: one word per covered marker, and the whole sets of the
  // table's wide markers by their rank. Without: a whole set per marker.
  std::vector<uint16_t> packed_;
  std::vector<alleleset> whole_;
};

inline alleleset allelesetref::get() const { return row_->get(k_); }
inline void allelesetref::insert(int c) const {
  alleleset s = get();
  s.insert(c);
  row_->put(k_, s);
}
inline void allelesetref::clear() const {
  alleleset s = get();
  s.clear();
  row_->put(k_, s);
}
inline void allelesetref::markfilled() const {
  alleleset s = get();
  s.markfilled();
  row_->put(k_, s);
}
inline void allelesetref::markbarred() const {
  alleleset s = get();
  s.markbarred();
  row_->put(k_, s);
}

inline long markercodes::place(size_t k, int c) const {
  const int* first = codes_.data() + offsets_[k];
  const int* last = codes_.data() + offsets_[k + 1];
  if (last - first <= 8) {
    for (const int* p = first; p != last; ++p)
      if (*p == c) return p - first;
    return -1;
  }
  size_t lo = 0, hi = (size_t)(last - first);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (first[mid] < c) lo = mid + 1; else hi = mid;
  }
  return lo < (size_t)(last - first) && first[lo] == c ? (long)lo : -1;
}

inline long markercodes::wideslot(size_t k) const {
  if (wide_.empty()) return -1;
  size_t lo = 0, hi = wide_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (wide_[mid] < k) lo = mid + 1; else hi = mid;
  }
  return lo < wide_.size() && wide_[lo] == k ? (long)lo : -1;
}

// The word of a set: the places of the smallest and the largest code in bits
// 0-5 and 6-11, the count in bits 12-13, the marks in bits 14 and 15.
inline alleleset allelesetrow::unpack(size_t k, uint16_t w) const {
  alleleset s;
  s.n_ = (uint8_t)((w >> 12) & 3);
  s.marks_ = (uint8_t)(w >> 14);
  if (s.n_ != 0) {
    s.lo_ = codes_->code(k, w & 0x3f);
    s.hi_ = codes_->code(k, (w >> 6) & 0x3f);
  }
  return s;
}

inline alleleset allelesetrow::get(size_t k) const {
  if (!stored_ || k >= length_) return alleleset();
  if (!codes_) return whole_[k];
  const long slot = codes_->wideslot(k);
  return slot >= 0 ? whole_[slot] : unpack(k, packed_[k]);
}

inline void allelesetrow::put(size_t k, const alleleset& s) {
  if (!codes_) {
    whole_[k] = s;
    return;
  }
  const long slot = codes_->wideslot(k);
  if (slot >= 0) {
    whole_[slot] = s;
  } else {
    packed_[k] = pack(k, s);
  }
}
