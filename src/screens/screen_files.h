// Every file the main game's screens load by a fixed name, in one table,
// so that a game's data can be checked for them before it is played. Each
// screen lists its own names beside the code that loads them; the table
// joins the lists.
#pragma once

#include <string>
#include <vector>

namespace screen {

// The screens' lists, joined in a fixed order; a name may come more than once.
const std::vector<std::string>& FixedFiles();

// The fixed files the game folder (plain or in its archives) lacks, each
// once, in table order.
std::vector<std::string> MissingFixedFiles();
// Names each of them on stderr and in the log, once at start: a game folder
// without them shows screens that stay black.
void ReportMissingFixedFiles();
// A screen whose pictures did not load: one line naming them and the folder
// they were looked for in.
void ReportUndrawableScreen(const char* screen, const std::vector<std::string>& missing);

}  // namespace screen
