// Body animation control files: ReadBoobAnimeControl looks up a key. Input:
// one byte choosing the key (a key of the seeds, or the first line's own
// first field), then the text, also taken as a picture name.
#include <string>

#include "base/script_reader.h"
#include "fuzz_target.h"
#include "talk/cg/talk_cg_image_boob_anime.h"

namespace {

using VeskGameSDK4th::Base::CScriptReader;
using VeskGameSDK4th::GameLibrary::BOOB_ANIME_CONTROL;
using VeskGameSDK4th::GameLibrary::ReadBoobAnimeControl;

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return;
  const char* keys[] = {"#t\\001_1_2_000.bmp", "#end", "", "#a"};
  CScriptReader reader;
  reader.OpenMemory(data + 1, static_cast<std::uint32_t>(size - 1));
  BOOB_ANIME_CONTROL control;
  ReadBoobAnimeControl(reader, keys[data[0] % 4], &control);
  // The text as a picture name: the frame name and key cut at fixed places,
  // and the frame digits written where the animation writes them.
  using VeskGameSDK4th::GameLibrary::CTalkCgImageBoobAnime;
  std::string frame, key;
  if (CTalkCgImageBoobAnime::MakeNames(std::string(reinterpret_cast<const char*>(data + 1), size - 1), &frame, &key)) {
    if (frame.size() < CTalkCgImageBoobAnime::kDigitsAt + 3) __builtin_trap();
    frame.replace(CTalkCgImageBoobAnime::kDigitsAt, 3, "123");
  }
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  const char* texts[] = {
      "// frames fps w h x y\n#other 9 9 1 1 0 0\n#t\\001_1_2_000.bmp 3 10 8 8 8 8\n#end\n",
      "#a 1 0 -1 -1 2147483647 -2147483648\n#a\n",
      "#end\n#t\\001_1_2_000.bmp 3 10 8 8 8 8\n",
      "#t\\001_1_2_000.bmp x y\n\n,,,,,,,,,,,,,\n",
      "sys_2\\stand\\c01_1_2_123.bmp",
      "sys_2\\a\\b_1_2_12.bmp",
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  for (const char* t : texts)
    for (char key : {'\0', '\3'}) seeds.push_back(vesk_fuzz::ToBytes(std::string(1, key) + t));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(boob_anime_control, Run, Seeds)
