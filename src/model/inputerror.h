#pragma once
// The refusal of input that cannot be used: the message names the file and
// the place. Readers, the correction loop and the analysis throw it; the
// program and the companion tools print it and stop with status 1.

#include <stdexcept>
#include <string>

class inputerror : public std::runtime_error {
 public:
  explicit inputerror(const std::string& what) : std::runtime_error(what) {}
};

// Builds a refusal message from a printf-style format.
std::string formatmessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
