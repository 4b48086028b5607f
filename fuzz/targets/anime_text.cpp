// Animation texts of the CG animation-text layer: the text read as a file by
// the layer's creation, then played for a few dozen updates and drawn.
// Input: one byte picking the speed and the loop flag, then the text.
#include <string>

#include "bmp_writer.h"
#include "fuzz_target.h"
#include "talk/cg/talk_cg_image_anime2.h"

namespace {

using VeskGameSDK4th::GameLibrary::ANIME2_TEXT;
using VeskGameSDK4th::GameLibrary::CTalkCgImageAnime2;

// Sends one text down two routes: straight into ParseText, whose accepted results are checked for
// range, and through a file into a layer that is created, updated and drawn. A broken promise ends
// in a trap, which a fuzzer and the replay test both see as a crash. The first input byte sets the
// playback options, so the seeds pair each text with several such bytes.
constexpr int kSpeeds[] = {1000, 333, 2500, -700, 100000, 0, 1, 7777};

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ANIME2_TEXT parsed;
  if (CTalkCgImageAnime2::ParseText(text, &parsed)) {
    for (const auto& sheet : parsed.sheets)
      if (sheet.columns < 1 || sheet.rows < 1) __builtin_trap();
    for (const auto& frame : parsed.frames)
      if (frame.alpha < 0 || frame.alpha > 255) __builtin_trap();
  }

  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("anime.txt", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The seeds name s.bmp, so their sheets can find a picture; 32 pixels fill 8 by 4.
  folder.Write("s.bmp", vesk_test::MakeBmp(8, 4, 24, std::vector<std::uint32_t>(32, 0x336699u)));
  CTalkCgImageAnime2 layer;
  // The low three bits pick one of the eight speeds and bit 3 the loop: 0x0B gives -700 with
  // looping.
  const bool created = layer.Create("anime.txt", kSpeeds[data[0] & 7], (data[0] & 8) != 0);
  if (created != layer.IsCreated()) __builtin_trap();
  // This also runs after a failed Create, so Update and Draw must cope with a layer that was not
  // created.
  for (int i = 0; i < 48; ++i) {
    layer.Update();
    const int frame = layer.GetCurrentFrame();
    if (layer.IsCreated() && (frame < 0 || frame >= static_cast<int>(layer.GetFrames().size()))) __builtin_trap();
    layer.Draw();
  }
  layer.GetSize();
  layer.Release();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  const char* texts[] = {
      "#anime_text\n#init s.bmp 2 2\n#frame 0 1 1 5 -5 255 1\n#frame 0 9 -3 0 0 128 2\n",
      "#anime_text\r\n// comment\r\n#init s.bmp 0 -4\r\n#init missing.bmp 3 1\r\n#frame 1 0 0 0 0 300 1\r\n",
      "#anime_text\n#init s.bmp 1 1\n#frame 0 0 0 0 0 255 0\n#frame 0 0 0 0 0 255 -5\n",
      "#anime_text\n#init s.bmp 99999999999 1\n#frame -1 0 0 0 0 255 1\n#frame 5 0 0 0 0 255 2147483647\n",
      "#anime_text\n#init\n#frame\n#other 1 2 3\n",
      "#init s.bmp 2 1\n#frame 0 0 0 0 0 255 1\n",
      "#anime_text\n#init s.bmp 2 1\n",
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  // The length constructor keeps the zero control byte, which would end a C string.
  for (const char* t : texts)
    for (char control : {'\x00', '\x09', '\x04', '\x0B'})
      seeds.push_back(vesk_fuzz::ToBytes(std::string(1, control) + t));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(anime_text, Run, Seeds)
