// Runs Squirrel source in a fresh VM with the standard handlers and returns
// everything it printed, pointer text normalised to "0xPTR".
#pragma once

#include <string>

#include <cstdarg>
#include <cstdio>
#include <regex>

#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"

namespace squirrel_test {
namespace detail {

// Capture has no parameter for a destination, so it finds the string through this pointer. While
// it is null, printed text is dropped.
inline thread_local std::string* tOut = nullptr;

// Text of 4096 characters or more is formatted twice: with n = 5000 a 5001-byte string takes the
// text and its NUL, then shrinks to 5000.
inline void Capture(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[4096];
  va_list copy;
  // The first vsnprintf uses up ap, so the copy must be taken before it.
  va_copy(copy, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n >= static_cast<int>(sizeof buf)) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, copy);
    big.resize(static_cast<size_t>(n));
    if (tOut) *tOut += big;
  } else if (n > 0 && tOut) {
    tOut->append(buf, static_cast<size_t>(n));
  }
  va_end(copy);
  va_end(ap);
}

}  // namespace detail

inline std::string NormalisePointers(const std::string& text) {
  // Matches a doubled prefix such as "0x0x55d0", "0x(nil)", or "0x" with eight uppercase hex
  // digits; a plain "0x55d0" stays.
  static const std::regex kPtr("0x(0x[0-9a-fA-F]+|\\(nil\\)|[0-9A-F]{8})");
  return std::regex_replace(text, kPtr, "0xPTR");
}

inline std::string RunScript(const std::string& source, const std::string& name = "test.nut") {
  std::string out;
  detail::tOut = &out;
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, detail::Capture);
  sqstd_seterrorhandlers(v);
  if (SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), name.c_str(), SQTrue))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQTrue);
  }
  sq_close(v);
  detail::tOut = nullptr;
  return NormalisePointers(out);
}

}  // namespace squirrel_test
