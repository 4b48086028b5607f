// The engine's one failure and event channel. Every report is a single line
// that starts with the reporting method's name, e.g. "CFile::Load() ...".
#pragma once

#include <cstdarg>
#include <string>

// printf-style format; the finished text is passed on unchanged (a percent sign
// in an argument is never interpreted again). One trailing line feed is removed
// here and one more by the output stage. The line goes to the debug window when
// it is shown and to the log when logging is on.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugTraceV(const char* format, va_list args);

// The same, but only while the debug window is shown ("DebugMode"); otherwise
// the line is dropped, also from the log.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A game maker's mistake (a file a game names that cannot be used, a script
// error): one line on stderr and in the log. While the debug window is shown it
// copies every trace line to stderr already, so the line is written once.
void MakerTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True the first time a maker's line of this key (its place and what it says)
// is asked for in this run of the game folder now played, false ever after:
// a mistake met every frame, or by a script that starts again and again, is
// said once.
bool FirstReportOf(const std::string& key);

namespace VeskGameSDK4th::Base::Auxiliary {

// Test hook: every finished trace line is also handed to the sink, which may be
// called from any thread. Pass nullptr to remove it.
using TraceSink = void (*)(const char* line, void* user);
void SetTraceSink(TraceSink sink, void* user);

}  // namespace VeskGameSDK4th::Base::Auxiliary
