/*
 * Formats printf-style into a fixed buffer; vsnprintf cuts text beyond 1023 bytes.
 */
#include "model/inputerror.h"

#include <cstdarg>
#include <cstdio>

std::string formatmessage(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}
