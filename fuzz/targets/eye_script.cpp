// Eye animation scripts: ReadEyeScript reads an "#eye_anime_sc" text; every
// sequence it keeps has an entry.
#include <string>

#include "base/script_reader.h"
#include "fuzz_target.h"
#include "talk/cg/talk_cg_image_eye.h"

namespace {

using VeskGameSDK4th::Base::CScriptReader;
using VeskGameSDK4th::GameLibrary::EYE_SCRIPT;
using VeskGameSDK4th::GameLibrary::ReadEyeScript;

void Run(const std::uint8_t* data, std::size_t size) {
  // The reader takes a 32-bit length, so longer input is dropped before the cast below could cut
  // it short.
  if (size > 0xFFFFFFFFu) return;
  CScriptReader reader;
  reader.OpenMemory(data, static_cast<std::uint32_t>(size));
  EYE_SCRIPT script;
  // A refused text ends the run here; the check below holds only for scripts that were accepted.
  if (!ReadEyeScript(reader, &script)) return;
  for (const auto& sequence : script.sequences)
    if (sequence.empty()) __builtin_trap();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  // One whole script, then broken ones: "#anime" closed at once or followed by another key,
  // numbers at both ends of the int range, a last "#anime" without a line end, and a key ahead of
  // "#eye_anime_sc".
  const char* texts[] = {
      ("#eye_anime_sc\n#base eye\\base.bmp\n#eye eye\\eye.bmp 2 2 4 4\n#blank 60 180\n#anime\n0 0 3\n1 0 2\n"
      "0 1 0\n##\n#anime\n1 1 -4\n"),
      "#eye_anime_sc\n#anime\n##\n#anime\n#blank 1 2\n#eye_anime_sc\n#eyes a -1 -1 x y\n",
      "#eye_anime_sc x y z\n#base\n#eye\n#blank 2147483647 -2147483648\n#anime",
      "#base a.bmp\n#eye_anime_sc\n",
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  for (const char* t : texts) seeds.push_back(vesk_fuzz::ToBytes(t));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(eye_script, Run, Seeds)
