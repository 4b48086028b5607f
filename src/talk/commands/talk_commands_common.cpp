/*
 * Turns the raw values of script commands into what the talk commands work with: frame counts,
 * configuration values, names of voice files and x positions. A message voice is completed with
 * its prefix and extension, then tried as it stands, without the prefix, and by its file name in
 * the sub-folders; the first name that loads wins. Nothing is remembered between calls, so a voice
 * that was not found is searched for again the next time.
 */
#include "talk/commands/talk_commands_common.h"

#include <algorithm>
#include <limits>

#include "base/clamp.h"
#include "base/debug_trace.h"
#include "base/file/compress_file.h"
#include "base/file/file.h"
#include "base/path_util.h"
#include "talk/config_data.h"
#include "talk/talk_manager.h"
#include "talk/script_place.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

constexpr const char* kVoicePrefix = "voice\\";
constexpr const char* kVoiceExtension = ".ogg";
constexpr const char* kNoVoice = "voice\\.ogg";

bool BeginsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }
// The size test must come first: with a text shorter than the tail the unsigned subtraction would
// wrap.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "a01" becomes "voice\a01.ogg". The comparison is exact, so a name ending in ".OGG" gets a second
// extension.
std::string WithPrefixAndExtension(std::string v) {
  if (!BeginsWith(v, kVoicePrefix)) v = kVoicePrefix + v;
  if (!EndsWith(v, kVoiceExtension)) v += kVoiceExtension;
  return v;
}

}  // namespace

int TalkFrames(int frameRate, std::int64_t milliseconds) {
  // Division drops the fraction: at 60 frames a second 250 ms give 15 frames, 16 ms give 0.
  const std::int64_t frames = static_cast<std::int64_t>(frameRate) * milliseconds / 1000;
  return Base::ClampToInt(frames);
}

int TalkFrames(const CConfigData* config, std::int64_t milliseconds) {
  return TalkFrames(config != nullptr ? config->m_Fps : 0, milliseconds);
}

int TalkConfig(const CTalkManager& manager, int index) {
  const CConfigData* config = manager.GetConfigData();
  if (config == nullptr || index < 0 || static_cast<std::size_t>(index) >= config->m_Config.size()) return 0;
  return config->m_Config[static_cast<std::size_t>(index)];
}

bool TalkFileExists(const std::string& name) {
  if (name.empty()) return false;
  Base::File::CFile file;
  return file.Load(name) == 1;
}

// Folders in the name are dropped before the search. found is written on success only.
bool FindVoiceInSubFolders(const std::string& name, std::string* found) {
  std::string fileName;
  Base::SplitPath(name, nullptr, &fileName);
  for (const char* folder : kTalkVoiceSubFolders) {
    std::string candidate = std::string(folder) + "\\" + fileName;
    if (TalkFileExists(candidate)) {
      *found = std::move(candidate);
      return true;
    }
  }
  DebugTrace("VoiceFile NotFind : %s , %s%s", name.c_str(), fileName.c_str(), CScriptPlace::Suffix().c_str());
  std::string why = Base::File::WhyNotLoaded(name);
  if (why.empty()) why = "it cannot be played";
  TalkMakerTrace("cannot play the voice " + name + ": " + why + " (nor is " + fileName + " in a voice folder)");
  return false;
}

std::string ResolveMessageVoice(const std::string& voice) {
  if (voice.empty() || voice == kNoVoice) return {};
  std::string v = WithPrefixAndExtension(voice);
  if (TalkFileExists(v)) return v;
  // v begins with the prefix by now, so cutting its length off cannot run past the end.
  const std::string bare = v.substr(std::char_traits<char>::length(kVoicePrefix));
  if (TalkFileExists(bare)) return bare;
  std::string found;
  if (FindVoiceInSubFolders(v, &found)) return found;
  return v;
}

bool TalkAlignedX(int alignment, int dx, int side, int areaWidth, int w, int* x) {
  // With areaWidth 1280, w 300, dx 10 and side 170 this is 500; alignment 2 then gives 330 and
  // alignment 3 gives 670.
  const int centred = (areaWidth - w) / 2 + dx;
  switch (alignment) {
    case 0:
      *x = dx;
      return true;
    case 1:
      *x = centred;
      return true;
    case 2:
      *x = centred - side;
      return true;
    case 3:
      *x = centred + side;
      return true;
    default:
      return false;
  }
}

}  // namespace VeskGameSDK4th::GameLibrary
