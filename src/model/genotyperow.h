#pragma once
// The genotypes of one individual, marker by marker.
//
// A row holds one byte per allele code (two per marker) while every code it
// holds lies in 0..254: the missing code 0, the half-call code 66 and the
// allele codes of nearly every cross. The first time a code outside that
// range is stored, the row turns itself, once and for good, into the wide
// form of two ints per marker, so that no code is ever changed or lost.
//
// Reads give the genotype by value; writes go through set(). A row that may
// be written by several threads at once (different markers of the same row)
// must not change its form then: widen() settles the form beforehand.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

typedef std::pair<int, int> genotype;

class genotyperow {
 public:
  genotyperow() = default;
  genotyperow(const std::vector<genotype>& codes) { assign(codes); }  // NOLINT: implicit on purpose
  genotyperow(std::initializer_list<genotype> codes) { assign(std::vector<genotype>(codes)); }
  genotyperow& operator=(const std::vector<genotype>& codes) {
    assign(codes);
    return *this;
  }
  genotyperow& operator=(std::initializer_list<genotype> codes) {
    assign(std::vector<genotype>(codes));
    return *this;
  }

  // Whether code c is held in a byte.
  static constexpr bool fitsbyte(int c) { return c >= 0 && c <= 254; }

  size_t size() const { return wide_ ? widecodes_.size() : bytes_.size() / 2; }
  bool empty() const { return size() == 0; }
  // Whether the row holds two ints per marker.
  bool wide() const { return wide_; }

  const genotype at(size_t k) const {
    if (wide_) return widecodes_[k];
    return genotype(bytes_[2 * k], bytes_[2 * k + 1]);
  }
  // A const value: `row[k] = g` does not compile (it would change a copy);
  // write through set().
  const genotype operator[](size_t k) const { return at(k); }

  void set(size_t k, genotype g) {
    if (!wide_ && !(fitsbyte(g.first) && fitsbyte(g.second))) widen();
    if (wide_) {
      widecodes_[k] = g;
    } else {
      bytes_[2 * k] = (uint8_t)g.first;
      bytes_[2 * k + 1] = (uint8_t)g.second;
    }
  }

  void resize(size_t n, genotype g = genotype(0, 0)) {
    if (!wide_ && !(fitsbyte(g.first) && fitsbyte(g.second)) && n > size()) widen();
    if (wide_) {
      widecodes_.resize(n, g);
      return;
    }
    const size_t old = size();
    bytes_.resize(2 * n);
    if (g != genotype(0, 0))
      for (size_t k = old; k < n; k++) set(k, g);
  }
  void assign(size_t n, genotype g) {
    clear();
    resize(n, g);
  }
  void assign(const std::vector<genotype>& codes) {
    clear();
    bool fits = true;
    for (const genotype& g : codes) fits = fits && fitsbyte(g.first) && fitsbyte(g.second);
    if (!fits) {
      wide_ = true;
      widecodes_ = codes;
      return;
    }
    bytes_.resize(2 * codes.size());
    for (size_t k = 0; k < codes.size(); k++) set(k, codes[k]);
  }
  void push_back(genotype g) { resize(size() + 1, g); }
  // Empties the row and gives its memory back; an empty row is narrow again.
  void clear() {
    std::vector<uint8_t>().swap(bytes_);
    std::vector<genotype>().swap(widecodes_);
    wide_ = false;
  }

  // Turns the row into the wide form (nothing happens when it is wide).
  void widen() {
    if (wide_) return;
    std::vector<genotype> w(size());
    for (size_t k = 0; k < w.size(); k++) w[k] = at(k);
    widecodes_.swap(w);
    std::vector<uint8_t>().swap(bytes_);
    wide_ = true;
  }

  // The codes of the row, two ints per marker.
  std::vector<genotype> codes() const {
    std::vector<genotype> v(size());
    for (size_t k = 0; k < v.size(); k++) v[k] = at(k);
    return v;
  }

  // Rows are equal when they hold the same codes, whatever their forms.
  friend bool operator==(const genotyperow& x, const genotyperow& y) {
    if (x.size() != y.size()) return false;
    if (!x.wide_ && !y.wide_) return x.bytes_ == y.bytes_;
    for (size_t k = 0; k < x.size(); k++)
      if (x.at(k) != y.at(k)) return false;
    return true;
  }
  friend bool operator==(const genotyperow& x, const std::vector<genotype>& y) {
    if (x.size() != y.size()) return false;
    for (size_t k = 0; k < y.size(); k++)
      if (x.at(k) != y[k]) return false;
    return true;
  }

 private:
  bool wide_ = false;
  std::vector<uint8_t> bytes_;        // narrow form: codes 2k and 2k + 1 are marker k's
  std::vector<genotype> widecodes_;   // wide form
};
