#pragma once
// SHA-256 (FIPS 180-4) of bytes and of files, as lowercase hexadecimal.

#include <cstddef>
#include <cstdint>
#include <string>

class sha256 {
 public:
  sha256();
  void add(const void* data, std::size_t size);
  // The digest of everything added, as 64 hexadecimal digits; the object is
  // spent afterwards.
  std::string hex();

 private:
  void block(const unsigned char* p);
  uint32_t h_[8];
  unsigned char buffer_[64];
  std::size_t used_ = 0;
  uint64_t total_ = 0;
};

// The digest of `text`.
std::string sha256hex(const std::string& text);

// The size and the digest of the file at `path`; throws `inputerror` naming
// it when it cannot be read.
struct filedigest {
  uint64_t bytes = 0;
  std::string hex;
};
filedigest digestfile(const std::string& path);
