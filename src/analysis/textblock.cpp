#include "analysis/textblock.h"

#include <cstring>

void textblock::addchunk() {
  // Default-initialised: the bytes are left as the allocator hands them over.
  chunks_.push_back(std::unique_ptr<textchunk>(new textchunk));
  (*chunks_.back())[0] = 0;
}

void textblock::append(const char* s, std::size_t n) {
  while (n > 0) {
    // Each block keeps one byte for the zero that ends its text.
    std::size_t room = TEXTBLOCKSIZE - 1 - used_;
    if (room == 0) {
      addchunk();
      used_ = 0;
      room = TEXTBLOCKSIZE - 1;
    }
    const std::size_t take = n < room ? n : room;
    textchunk& last = *chunks_.back();
    std::memcpy(last.data() + used_, s, take);
    used_ += take;
    last[used_] = 0;
    length_ += take;
    s += take;
    n -= take;
  }
}

void textblock::write(FILE* out) const {
  for (std::size_t i = 0; i < chunks_.size(); i++) {
    if (textin(i) > 0) fwrite(chunks_[i]->data(), 1, textin(i), out);
  }
}

std::string textblock::str() const {
  std::string s;
  s.reserve(length_);
  for (std::size_t i = 0; i < chunks_.size(); i++) {
    s.append(chunks_[i]->data(), textin(i));
  }
  return s;
}
