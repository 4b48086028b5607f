// Aura description files: ReadAuraDescription reads the strips of the text;
// every strip it keeps has a size.
#include <string>
#include <vector>

#include "base/script_reader.h"
#include "fuzz_target.h"
#include "talk/cg/talk_cg_image_aura.h"

namespace {

using VeskGameSDK4th::Base::CScriptReader;
using VeskGameSDK4th::GameLibrary::AURA_STRIP;
using VeskGameSDK4th::GameLibrary::ReadAuraDescription;

// Parses the text from memory and traps on a kept strip without height or source width, or whose
// right edge is not x + srcRight. That sum is taken in 64 bits, so extreme coordinates cannot wrap
// and hide a mismatch.
void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return;
  CScriptReader reader;
  reader.OpenMemory(data, static_cast<std::uint32_t>(size));
  std::vector<AURA_STRIP> strips;
  ReadAuraDescription(reader, "fuzz", &strips);
  for (const AURA_STRIP& s : strips)
    if (s.height <= 0 || s.srcRight <= 0 || static_cast<long long>(s.x) + s.srcRight != s.right) __builtin_trap();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  // The third text lacks the line that the others have before #aura_pos; the second holds numbers
  // at the int limits.
  const char* texts[] = {
      "aura\n#aura_pos\n40 10 30\n20 -5 5\n##\n8 0 4\n",
      "t\n#aura_pos\n40 30 30\n0 0 8\n-3 0 8\n12 9 3\n1 -2147483648 2147483647\n",
      "#aura_pos\n40 10 30\n",
      "t\n#aura_pos\nabc def\n\n,,,\n",
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  for (const char* t : texts) seeds.push_back(vesk_fuzz::ToBytes(t));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(aura_description, Run, Seeds)
