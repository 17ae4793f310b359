#pragma once
// The text of one output record while it is made: the position lines of one
// individual on one chromosome, in one piece of memory that starts empty and
// grows with the text (by doubling, so appending stays cheap however long the
// record gets). The driver reserves what a record of the chromosome needs
// before the grid walk fills it, so that a normal record is allocated once; a block
// that is reused for the next record keeps its memory.

#include <cstddef>
#include <cstdio>
#include <string>

class textblock {
 public:
  // Makes room for `n` bytes of text without changing it.
  void reserve(std::size_t n) { text_.reserve(n); }
  // Appends n bytes of text.
  void append(const char* s, std::size_t n) { text_.append(s, n); }
  // Length of the text.
  std::size_t length() const { return text_.size(); }
  // Bytes the block holds without growing.
  std::size_t capacity() const { return text_.capacity(); }
  // Empties the text; the memory stays for the next record.
  void clear() { text_.clear(); }
  // Writes the whole text to `out`.
  void write(FILE* out) const {
    if (!text_.empty()) fwrite(text_.data(), 1, text_.size(), out);
  }
  // The whole text.
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};
