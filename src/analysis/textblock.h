#pragma once
// The text of one output record while a chromosome is analysed: the position
// lines of one individual, held in blocks of TEXTBLOCKSIZE bytes, each holding
// its text followed by a terminating zero. The first block is allocated with
// the record; when the text no longer fits with its terminating zero, a
// further block is added, so no line is lost and nothing is written past a
// block. The bytes behind a block's terminating zero are never written or
// read, so blocks are not cleared when they are allocated: the memory of a
// record's unused tail is never touched.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/array.hpp>

constexpr std::size_t TEXTBLOCKSIZE = 150000;
typedef boost::array<char, TEXTBLOCKSIZE> textchunk;

class textblock {
 public:
  textblock() { addchunk(); }

  // Appends n bytes of text (no zero bytes among them).
  void append(const char* s, std::size_t n);
  // Length of the whole text, without terminating zeros.
  std::size_t length() const { return length_; }
  // Number of blocks in use.
  std::size_t blocks() const { return chunks_.size(); }
  // Writes the whole text to `out`.
  void write(FILE* out) const;
  // The whole text as one string.
  std::string str() const;

 private:
  // A new block holding the empty text (its first byte zero).
  void addchunk();
  // Bytes of text in block i.
  std::size_t textin(std::size_t i) const {
    return i + 1 < chunks_.size() ? TEXTBLOCKSIZE - 1 : used_;
  }

  std::vector<std::unique_ptr<textchunk>> chunks_;
  std::size_t used_ = 0;    // bytes of text in the last block
  std::size_t length_ = 0;  // bytes of text in all blocks
};
