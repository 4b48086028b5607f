// The list files the configuration record reads when it is made, and the
// gallery, replay and sound rooms read through it: "cfg\cg_view.ini",
// "cfg\sound_view.ini", "cfg\play_view_room.ini" and "cfg\voice_type.ini".
// Input: up to four files separated by a NUL byte pair, in that order.
#include <algorithm>
#include <string>

#include "fuzz_target.h"
#include "talk/config_data.h"

namespace {

using VeskGameSDK4th::GameLibrary::CConfigData;

const char* const kFiles[] = {"cfg/cg_view.ini", "cfg/sound_view.ini", "cfg/play_view_room.ini", "cfg/voice_type.ini"};

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return;
  const std::string input(reinterpret_cast<const char*>(data), size);
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  std::size_t start = 0;
  for (const char* name : kFiles) {
    if (start > input.size()) break;
    std::size_t end = input.find(std::string("\0\0", 2), start);
    if (end == std::string::npos) end = input.size();
    folder.Write(name, vesk_fuzz::ToBytes(input.substr(start, end - start)));
    start = end + 2;
  }

  CConfigData config;
  config.Reset();
  // The gallery: pages, entries and their pictures, seen flags by id.
  std::size_t bytes = 0;
  for (const CConfigData::CG_VIEW_ENTRY& entry : config.GetCgViewTable()) {
    bytes += entry.thumbnail.size() + entry.hover.size();
    for (const CConfigData::CG_VIEW_ITEM& item : entry.items) {
      config.SetCgViewSeen(item.name);
      static_cast<void>(config.IsCgViewSeen(item.id));
      bytes += item.name.size() + item.altName.size();
    }
  }
  // Pages as the gallery walks them: the ones the list names (page numbers
  // can be anything, so not every number up to the highest).
  static_cast<void>(config.GetCgViewCategoryNum());
  int walked = 0;
  for (const CConfigData::CG_VIEW_ENTRY& entry : config.GetCgViewTable()) {
    if (++walked > 32) break;  // the lookups are linear: enough to reach every path
    const int count = std::min(config.GetCgViewCgNum(entry.page), 64);
    for (int n = -1; n <= count; ++n)
      if (const CConfigData::CG_VIEW_ENTRY* found = config.GetCgViewEntry(entry.page, n))
        if (found->page != entry.page) __builtin_trap();
  }
  // The sound room: every track, one past either end.
  for (int i = -1; i <= std::min(config.GetSoundViewNum(), 256); ++i) {
    bytes += config.GetSoundViewFileName(i).size() + config.GetSoundViewImageName(i).size() +
             config.GetSoundViewButtonName(i).size();
    config.SetSoundViewPlayed(config.GetSoundViewFileName(i));
    static_cast<void>(config.IsSoundViewPlayed(i));
    static_cast<void>(config.GetSoundViewEntry(i));
  }
  static_cast<void>(config.IsSoundViewNonePlayed());
  // The replay rooms and the voice types.
  int rooms = 0;
  for (const CConfigData::PLAY_VIEW_ROOM& room : config.GetPlayViewRoomTable())
    if (++rooms <= 64) static_cast<void>(config.GetPlayViewRoomNum(room.number));
  int types = 0;
  for (const CConfigData::VOICE_TYPE_ENTRY& type : config.GetVoiceTypeTable()) {
    if (++types > 64) break;
    for (const std::string& prefix : type.prefixes) {
      bytes += prefix.size();
      static_cast<void>(config.GetVoiceTypeVolume(config.GetVoiceType(prefix + "001.ogg")));
    }
    static_cast<void>(config.GetVoiceTypeVolume(type.type));
  }
  // Reading only copies what is there.
  if (bytes > 4 * size + 64) __builtin_trap();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  const std::string nul2("\0\0", 2);
  return {
      vesk_fuzz::ToBytes("#p 0 thumb\\a.bmp thumb\\a_on.bmp x y\n1 1 cg\\a01.bmp cg\\a01b.bmp\n1 1 cg\\a02.bmp\n##\n"
                         "#p 0 thumb\\b.bmp\n1 1 cg\\b01.bmp\n##\n#p 1 thumb\\c.bmp\n##\n" + nul2 +
                         "bgm\\01.ogg btn\\01.bmp pic\\01.bmp 2 5 0 0 1 0 0 1 1 1 0 4\nbgm\\02.ogg\n" + nul2 +
                         "1 thumb\\r.bmp thumb\\r_on.bmp 5 1 2 3\n2 x y -1\n" + nul2 +
                         "0 v\\aki\n1 v\\ba v\\b\n99 v\\\n"),
      vesk_fuzz::ToBytes("#p -2147483648 a\n\n##\n#p 99999999999\n1\n" + nul2 + "\x82\n,,,\n" + nul2 + nul2 + "-5 x\n"),
  };
}

}  // namespace

VESK_FUZZ_TARGET(config_lists, Run, Seeds)
