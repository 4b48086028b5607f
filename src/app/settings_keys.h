// The keys of cfg\init.ini the program reads, so that a key written
// otherwise is said rather than read as missing.
#pragma once

#include <string>

namespace VeskGameSDK4th::App {

// Whether the program reads the key.
bool IsKnownSettingKey(const std::string& key);
// The known key nearest to a misspelt one (letter case counting least).
std::string NearestSettingKey(const std::string& key);
// One warning on stderr and in the log for each line of cfg\init.ini whose
// key the program does not read, whose known key has no value, a value that
// is no number where a number is read, or a value cut at a blank, and one for
// each key a playable game needs that the file lacks. Nothing without the
// file.
void WarnAboutSettingKeys();

}  // namespace VeskGameSDK4th::App
