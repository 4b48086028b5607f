// Multi-voice lists: the string of a compiled MultiPlayVoice command, one
// voice name a line, read by CTalkManager::ParseMultiVoiceList. Input: the text.
#include <string>

#include "fuzz_target.h"
#include "talk/talk_manager.h"

namespace {

using VeskGameSDK4th::GameLibrary::CTalkManager;

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto names = CTalkManager::ParseMultiVoiceList(text);
  if (names.size() > static_cast<std::size_t>(CTalkManager::kMultiVoiceCount)) __builtin_trap();
  for (const std::string& name : names) {
    if (name.compare(0, 6, "voice\\") != 0) __builtin_trap();
    if (name.size() < 10 || name.compare(name.size() - 4, 4, ".ogg") != 0) __builtin_trap();
    if (name.size() > size + 10) __builtin_trap();  // at most the prefix and suffix are added
  }
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::string many;
  for (int i = 0; i < 24; ++i) many += "voice\\a" + std::to_string(i) + "\r\n";
  return {
      vesk_fuzz::ToBytes("a001\n\nvoice\\.ogg\nvoice\\a002\na003.ogg\nvoice\\a004.ogg"),
      vesk_fuzz::ToBytes("\r\n\r\n\x82\xA0\x82\xA2\n.ogg\nvoice\\"),
      vesk_fuzz::ToBytes(many),
  };
}

}  // namespace

VESK_FUZZ_TARGET(multi_voice_list, Run, Seeds)
