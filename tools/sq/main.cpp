// sq: runs a scene script's top-level code as the engine reads it (its
// preprocessor: #include and comments; its step limit) and prints what it
// prints. What the script prints goes to stdout; errors go to stderr as one
// line "FILE:LINE: message" (the file and line as written), then the call
// stack. Exit status: 0 on success, 1 when the script fails, 2 when the file
// cannot be read.
// sq --natives lists the natives the script frame registers, from the
// binder's own table.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "gamebase/script_file_reader.h"
#include "gamebase/squirrel_host.h"
#include "platform/win32/shift_jis.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/game_frame_with_script.h"
#include "scriptframe/game_script.h"
#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"

namespace fs = std::filesystem;
using namespace VeskGameSDK4th;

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

// Where each line of the preprocessed text came from.
GameBase::ScriptLineMap g_Map;
std::string g_Key;

// "FILE:LINE: message" with the file and line as the maker wrote them;
// encoding: a compile error, which a UTF-8 file may explain.
void ReportAt(const std::string& source, int line, int column, const std::string& message, bool encoding = false) {
  GameBase::ScriptLineMap::Origin origin;
  if (source != g_Key || !g_Map.Find(line, column, &origin)) {
    origin.key = source.empty() ? g_Key : source;
    origin.line = line;
  }
  const std::string hint = encoding ? GameBase::ScriptEncodingHint(origin.key) : "";
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%d: %s%s\n", platform::ShiftJisToUtf8(origin.key).c_str(), origin.line,
               platform::ShiftJisToUtf8(message).c_str(),
               platform::ShiftJisToUtf8(hint.empty() ? "" : " " + hint).c_str());
}

// The call stack's frames at the file and line as written.
SQBool MapLine(void*, const SQChar* source, SQInteger line, SQChar* name, SQInteger size, SQInteger* mapped) {
  GameBase::ScriptLineMap::Origin origin;
  if (!source || source != g_Key || size <= 0 || !g_Map.Find(static_cast<int>(line), 0, &origin)) return SQFalse;
  std::snprintf(name, static_cast<std::size_t>(size), "%s", origin.key.c_str());
  *mapped = origin.line;
  return SQTrue;
}

SQInteger RuntimeErrorHandler(HSQUIRRELVM v) {
  const SQChar* message = "unknown";
  if (sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING) sq_getstring(v, 2, &message);
  // The innermost script function: natives and this handler have no line.
  SQStackInfos info{};
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &info)); ++level) {
    if (info.line <= 0) continue;
    ReportAt(info.source ? info.source : "", static_cast<int>(info.line), 0, message);
    break;
  }
  g_Captured.clear();
  SQPRINTFUNCTION print = sq_getprintfunc(v);
  sq_setprintfunc(v, CaptureFunc);
  sqstd_printcallstackmapped(v, MapLine, nullptr);
  sq_setprintfunc(v, print);
  std::fflush(stdout);
  std::fprintf(stderr, "\nAN ERROR HAS OCCURED [%s]\n%s", message, ShortenCallStack(g_Captured).c_str());
  g_Captured.clear();
  return 0;
}

void CompileErrorHandler(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column) {
  ReportAt(source ? source : "", static_cast<int>(line), column > 0 ? static_cast<int>(column) : 1, desc ? desc : "",
           true);
}

int Usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: sq SCRIPT     run a scene script's top-level code\n"
               "       sq --natives  list the natives of scene scripts\n"
               "Reads SCRIPT as the engine reads a scene script: #include \"NAME\" is read from\n"
               "the including file's folder, // and /* */ start comments (also inside a\n"
               "string), and a script that runs ten million steps without ending is stopped.\n"
               "The game folder is the current folder when SCRIPT lies in it, else SCRIPT's\n"
               "folder; names are matched as the game matches them.\n"
               "The script sees the base library only (print, assert, array, type,\n"
               "compilestring, ... and the methods of the built-in types); the natives the\n"
               "game adds (sq --natives) are not there, and the entry function is not called.\n"
               "An error is one line FILE:LINE: message on stderr, the call stack after it;\n"
               "the exit status is 0 on success, 1 when the script fails, 2 when SCRIPT\n"
               "cannot be read.\n");
  return status;
}

// Every native the script frame registers, from the binder's table: the
// script task's and the frame's, on a host without a machine.
int ListNatives() {
  GameFrameWithScript::CGameScript script;
  script._RegisterNatives();
  GameBase::CSquirrel frameHost;
  GameFrameWithScript::CGameFrameWithScript::RegisterNatives(&frameHost, nullptr);
  std::vector<GameBase::SqNativeInfo> natives = script.m_Squirrel.GetNativeTable();
  for (const GameBase::SqNativeInfo& info : frameHost.GetNativeTable()) natives.push_back(info);
  for (const GameBase::SqNativeInfo& info : natives) {
    std::string line = info.name + "(";
    for (std::size_t i = 0; i < info.arguments.size(); ++i) line += (i ? ", " : "") + info.arguments[i];
    line += ")";
    if (!info.result.empty()) line += " -> " + info.result;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

// The game folder and the script's name in it, as the engine names it.
bool PlaceScript(const char* path, std::string* key) {
  struct stat st;
  if (::stat(path, &st) != 0) {
    std::fprintf(stderr, "sq: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "sq: %s is a folder, not a script\n", path);
    return false;
  }
  std::error_code ec;
  const fs::path script = fs::weakly_canonical(fs::absolute(path), ec);
  const fs::path current = fs::weakly_canonical(fs::current_path(ec), ec);
  fs::path relative = script.lexically_relative(current);
  fs::path folder = current;
  if (relative.empty() || *relative.begin() == "..") {
    folder = script.parent_path();
    relative = script.filename();
  }
  Base::File::SetGameFolder(folder.string());
  key->clear();
  for (const fs::path& part : relative) {
    if (!key->empty()) *key += '\\';
    *key += Base::File::NativeToSjis(part.string());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout, 0);
  if (argc == 2 && std::strcmp(argv[1], "--natives") == 0) return ListNatives();
  if (argc != 2 || argv[1][0] == '-') return Usage(stderr, 2);
  if (!PlaceScript(argv[1], &g_Key)) return 2;
  GameBase::ScriptIncludeList included;
  std::string src;
  if (!GameBase::ReadScriptFile(g_Key, &included, &src, &g_Map)) {
    // One line, as the game says it: the include that cannot be read, at
    // its file and line.
    std::fprintf(stderr, "%s\n", platform::ShiftJisToUtf8(GameBase::LastScriptReadError()).c_str());
    return 2;
  }
  for (const GameBase::ScriptNumberPastRange& number : GameBase::FindNumbersPastIntRange(src))
    ReportAt(g_Key, number.line, 0, "warning: " + GameBase::DescribeNumberPastRange(number));
  HSQUIRRELVM v = sq_open(GameFrameWithScript::CExecuteScriptScene::kInitialStack);
  sq_setprintfunc(v, PrintFunc);
  sq_setcompilererrorhandler(v, CompileErrorHandler);
  sq_newclosure(v, RuntimeErrorHandler, 0);
  sq_seterrorhandler(v);
  int status = 1;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), g_Key.c_str(), SQTrue))) {
    sq_pushroottable(v);
    sq_setsteplimit(v, GameFrameWithScript::CGameScript::kStepLimit);
    if (SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue))) status = 0;
  }
  std::fflush(stdout);
  sq_close(v);
  return status;
}
