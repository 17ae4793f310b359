// The table of the markers' codes and the rows of allele sets kept through it.

#include "model/alleleset.h"

#include <stdexcept>

void markercodes::append(const std::vector<int>& codes) {
  // Read before offsets_ grows, size() is still the index of the marker being added, so wide_
  // stays ascending for wideslot's binary search. 64 codes still fit six-bit places; 65 make the
  // marker wide.
  if (codes.size() > NARROW) wide_.push_back(size());
  codes_.insert(codes_.end(), codes.begin(), codes.end());
  offsets_.push_back(codes_.size());
}

uint16_t allelesetrow::pack(size_t k, const alleleset& s) const {
  // Codes at places 3 and 5 with only the filled mark give 2 << 12 | 1 << 14 | 3 | 5 << 6 = 24899.
  const unsigned w = (unsigned)s.n_ << 12 | (unsigned)s.marks_ << 14;
  // An empty set holds code 0, which no table lists, yet its marks must survive.
  if (s.n_ == 0) return (uint16_t)w;
  const long lo = k < codes_->size() ? codes_->place(k, s.lo_) : -1;
  const long hi = k < codes_->size() ? codes_->place(k, s.hi_) : -1;
  if (lo < 0 || hi < 0) throw std::logic_error("an allele code missing from its marker's table");
  return (uint16_t)(w | (unsigned)lo | (unsigned)hi << 6);
}

void allelesetrow::usecodes(const markercodes* codes) {
  if (codes == codes_) return;
  // Packed words can be decoded only through the old table, so this comes before release().
  std::vector<alleleset> sets;
  if (stored_)
    for (size_t k = 0; k < length_; k++) sets.push_back(get(k));
  const bool wasstored = stored_;
  const size_t length = length_;
  release();
  codes_ = codes;
  length_ = length;
  if (!wasstored) return;
  store();
  for (size_t k = 0; k < length_; k++) put(k, sets[k]);
}

void allelesetrow::cover(size_t n) {
  if (n <= length_) return;
  length_ = n;
  if (stored_) {
    stored_ = false;
    // Running store() again only grows the vectors, so sets already written stay in place.
    store();
  }
}

void allelesetrow::store() {
  stored_ = true;
  if (!codes_) {
    if (whole_.size() < length_) whole_.resize(length_);
    return;
  }
  if (packed_.size() < length_) packed_.resize(length_, 0);
  if (whole_.size() < codes_->widecount()) whole_.resize(codes_->widecount());
}

void allelesetrow::release() {
  length_ = 0;
  stored_ = false;
  codes_ = nullptr;
  std::vector<uint16_t>().swap(packed_);
  std::vector<alleleset>().swap(whole_);
}
