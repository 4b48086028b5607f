// Damaged files of the user folder (saved games, choice snapshots,
// thumbnails, read marks) are told to the game's maker, not only logged.
#pragma once

#include <string>

namespace VeskGameSDK4th::GameLibrary {

// One line on stderr and in the log, once per file while the program runs:
// "vesk: warning: the WHAT save/save001.sav in the user folder is damaged;
// CONSEQUENCE".
void ReportDamagedUserFile(const std::string& what, const std::string& path, const std::string& consequence);

}  // namespace VeskGameSDK4th::GameLibrary
