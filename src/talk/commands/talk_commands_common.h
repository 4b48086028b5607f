// What several talk commands share: milliseconds to frames, the lookup of
// voice files, and the placement of a layer by its alignment.
#pragma once

#include <cstdint>
#include <string>

namespace VeskGameSDK4th::GameLibrary {

class CConfigData;
class CTalkManager;

// The four sub-folders a voice may live in when it is not where the script
// names it, tried in this order.
inline constexpr const char* kTalkVoiceSubFolders[4] = {"voice/cast1", "voice/cast2", "voice/cast3",
                                                        "voice/cast4"};

// frameRate × milliseconds / 1000, computed wide so that long times do not
// wrap, and clamped to the int range.
int TalkFrames(int frameRate, std::int64_t milliseconds);
// The same with the configured frame rate (0 without a configuration).
int TalkFrames(const CConfigData* config, std::int64_t milliseconds);
// A setting of the manager's configuration; 0 when absent.
int TalkConfig(const CTalkManager& manager, int index);

// Whether the data file opens.
bool TalkFileExists(const std::string& name);
// Tries the file name of `name` in each voice sub-folder; the first that
// opens is returned in found. False (and a trace) when none opens.
bool FindVoiceInSubFolders(const std::string& name, std::string* found);
// The voice of a message as the script gives it, made into the file to play:
// "voice\.ogg" is no voice; otherwise the name gets the "voice\" prefix and
// the ".ogg" extension when it lacks them, and a file that does not open is
// looked for without the prefix, then in the sub-folders. A voice found
// nowhere keeps its completed name.
std::string ResolveMessageVoice(const std::string& voice);
// The x of a layer w pixels wide in an area areaWidth wide for an alignment
// (0 the offset alone, 1 centred, 2 and 3 centred and moved left or right by
// side), plus the offset dx. False for any other alignment.
bool TalkAlignedX(int alignment, int dx, int side, int areaWidth, int w, int* x);

}  // namespace VeskGameSDK4th::GameLibrary
