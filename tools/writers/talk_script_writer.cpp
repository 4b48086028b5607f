/*
 * Serialises talk commands into one byte buffer: magic, command count, then each command's numbers
 * followed by its label and strings. The options replace single values or cut the end while the
 * rest is written as usual, so a broken file differs only where asked.
 */
#include "writers/talk_script_writer.h"

#include <cstring>

#include "base/little_endian.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

void Int(std::vector<std::uint8_t>* out, std::int32_t v) {
  VeskGameSDK4th::Base::AppendLE32(out, static_cast<std::uint32_t>(v));
}

// The length counts the closing zero: "abc" is written as 4, then its letters and 0. A rawLength
// changes only that number, not the bytes after it.
void String(std::vector<std::uint8_t>* out, const std::string& s, std::optional<std::int32_t> rawLength) {
  const auto n = static_cast<std::int32_t>(s.size() + 1);
  Int(out, rawLength.value_or(n));
  out->insert(out->end(), s.begin(), s.end());
  out->push_back(0);
}

}  // namespace

std::vector<std::uint8_t> WriteTalkScript(const std::vector<TALK_COMMAND>& commands,
                                          const TalkScriptWriteOptions& options) {
  std::vector<std::uint8_t> out(CScriptCommandControl::kMagicSize, 0);
  // Copies all but the last magic byte, which stays zero from the vector's fill unless wrongMagic
  // changes it.
  std::memcpy(out.data(), CScriptCommandControl::kMagic, CScriptCommandControl::kMagicSize - 1);
  if (options.wrongMagic) out[CScriptCommandControl::kMagicSize - 1] = '3';
  VeskGameSDK4th::Base::AppendLE32(&out, options.count.value_or(static_cast<std::uint32_t>(commands.size())));
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const TALK_COMMAND& c = commands[i];
    // Gives the false length only for the one chosen string, and nothing for the others.
    auto raw = [&](int index) -> std::optional<std::int32_t> {
      if (options.rawStringLength && options.rawStringCommand == i && options.rawStringIndex == index)
        return options.rawStringLength;
      return std::nullopt;
    };
    Int(&out, c.id);
    Int(&out, c.spareA);
    Int(&out, c.spareB);
    Int(&out, c.code);
    for (auto v : c.ints) Int(&out, v);
    Int(&out, c.nextId);
    for (auto v : c.branchIds) Int(&out, v);
    String(&out, c.label, raw(-1));
    for (int s = 0; s < TALK_COMMAND::kStringCount; ++s) String(&out, c.strings[s], raw(s));
  }
  // Only ever shortens; a position at or past the end leaves the buffer whole.
  if (options.truncateAt && *options.truncateAt < out.size()) out.resize(*options.truncateAt);
  return out;
}

}  // namespace VeskGameSDK4th::GameLibrary
