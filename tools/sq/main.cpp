// sq: runs a Squirrel script file and prints what it prints. What the script
// prints goes to stdout; compile and run-time errors, with the call stack,
// go to stderr. Exit status: 0 on success, 1 when the script fails, 2 when
// the file cannot be read.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"
#include "writers/read_file.h"

namespace {

// Frames shown at each end of a long call stack (a runaway recursion has
// thousands).
constexpr std::size_t kFramesKept = 20;

void PrintFunc(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

// Collects the standard call-stack printer's text, so that it can be cut
// and sent to stderr.
std::string g_Captured;
void CaptureFunc(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), fmt, ap);
    g_Captured.append(buffer.data(), static_cast<std::size_t>(n));
  }
  va_end(ap);
}

// Keeps the first and last frames of the CALLSTACK section and says how many
// were left out between them.
std::string ShortenCallStack(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::size_t> frames;
  bool in_stack = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "CALLSTACK") in_stack = true;
    else if (lines[i] == "LOCALS") in_stack = false;
    else if (in_stack && lines[i].compare(0, 9, "*FUNCTION") == 0) frames.push_back(i);
  }
  if (frames.size() <= 2 * kFramesKept) return text;
  const std::size_t first_cut = frames[kFramesKept];
  const std::size_t last_cut = frames[frames.size() - kFramesKept - 1];
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == first_cut) {
      out += "... " + std::to_string(frames.size() - 2 * kFramesKept) + " frames left out ...\n";
    }
    if (i >= first_cut && i <= last_cut) continue;
    out += lines[i];
    if (i + 1 < lines.size()) out += '\n';
  }
  return out;
}

SQInteger RuntimeErrorHandler(HSQUIRRELVM v) {
  const SQChar* message = "unknown";
  if (sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING) sq_getstring(v, 2, &message);
  g_Captured.clear();
  SQPRINTFUNCTION print = sq_getprintfunc(v);
  sq_setprintfunc(v, CaptureFunc);
  sqstd_printcallstack(v);
  sq_setprintfunc(v, print);
  std::fflush(stdout);
  std::fprintf(stderr, "\nAN ERROR HAS OCCURED [%s]\n%s", message, ShortenCallStack(g_Captured).c_str());
  g_Captured.clear();
  return 0;
}

void CompileErrorHandler(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s line = (%d) column = (%d) : error %s\n", source, line, column, desc);
}

int Usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: sq SCRIPT\n"
               "Runs a Squirrel 2.2 script as the engine would and prints what it prints.\n"
               "The script sees what the engine offers: the base library only (print, assert,\n"
               "array, type, compilestring, getstackinfos, newthread, ... and the methods of the\n"
               "built-in types); there is no io, blob, math, string or system library.\n"
               "Errors and the call stack go to stderr; the exit status is 0 on success,\n"
               "1 when the script fails, 2 when SCRIPT cannot be read.\n");
  return status;
}

bool ReadScript(const char* path, std::string* text) {
  struct stat st;
  if (::stat(path, &st) != 0) {
    std::fprintf(stderr, "sq: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "sq: %s is a folder, not a script\n", path);
    return false;
  }
  errno = 0;
  if (!vesk_test::ReadFile(path, text)) {
    std::fprintf(stderr, "sq: cannot read %s: %s\n", path, std::strerror(errno));
    return false;
  }
  // Editors that save UTF-8 may put a byte-order mark first; the language
  // knows no such character.
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout, 0);
  if (argc != 2) return Usage(stderr, 2);
  std::string src;
  if (!ReadScript(argv[1], &src)) return 2;
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, PrintFunc);
  sq_setcompilererrorhandler(v, CompileErrorHandler);
  sq_newclosure(v, RuntimeErrorHandler, 0);
  sq_seterrorhandler(v);
  int status = 1;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), argv[1], SQTrue))) {
    sq_pushroottable(v);
    if (SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue))) status = 0;
  }
  std::fflush(stdout);
  sq_close(v);
  return status;
}
