// SHA-256 against sha256sum, on lengths around the block boundaries and on a
// file of several blocks read in pieces.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/inputerror.h"
#include "runrecord/sha256.h"
#include "testutil.h"

namespace {

// Checks the hashing code against fixed digests, against the system's sha256sum read through a
// pipe, and against itself when the input arrives in pieces. This helper returns an empty string
// if the command gives fewer than 64 characters, so a failed run shows as a mismatch.
std::string sha256sum(const std::string& path) {
  const std::string cmd = "sha256sum '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  char digest[65] = {0};
  const bool read = p && fread(digest, 1, 64, p) == 64;
  if (p) pclose(p);
  return read ? std::string(digest) : std::string();
}

// Bytes of every value, so that a wrong byte order or padding shows.
std::string bytes(size_t n) {
  std::string s(n, '\0');
  // 131 is odd, so 256 bytes in a row take every value once. The content depends on the index
  // alone, so repeated calls agree.
  for (size_t i = 0; i < n; i++) s[i] = (char)((i * 131 + 7) & 0xff);
  return s;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, FilesOfEveryLengthAroundTheBlocksGiveTheDigestsOfSha256sum) {
  testutil::tempdir dir;
  // Padding adds at least 9 bytes: 55 still fits one 64-byte block, 56 needs a second, and 119 and
  // 120 repeat this one block later.
  for (size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 65535, 65536, 65537, 300001}) {
    SCOPED_TRACE(n);
    const std::string path = dir.write(std::string("f").append(std::to_string(n)), bytes(n));
    const filedigest d = digestfile(path);
    EXPECT_EQ(d.bytes, n);
    EXPECT_EQ(d.hex, sha256sum(path));
    EXPECT_EQ(sha256hex(bytes(n)), d.hex);
  }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string whole = bytes(1000);
  for (size_t piece : {1, 3, 63, 64, 65, 999}) {
    SCOPED_TRACE(piece);
    sha256 s;
    // The last piece is cut to what remains: with 999 the second call adds 1 byte.
    for (size_t at = 0; at < whole.size(); at += piece) s.add(whole.data() + at, std::min(piece, whole.size() - at));
    EXPECT_EQ(s.hex(), sha256hex(whole));
  }
}

TEST(Sha256, AFileThatCannotBeReadIsRefusedByName) {
  try {
    digestfile("/nonexistent/map.txt");
    // Without this the test would pass when nothing is thrown.
    FAIL() << "no refusal";
  } catch (const inputerror& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read \"/nonexistent/map.txt\": No such file or directory");
  }
}

}  // namespace
