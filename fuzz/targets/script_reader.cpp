// Settings and list texts: CScriptReader reads a text file from the game
// folder. Input: one byte of options (bits 0-2: fields per line - 1; bits
// 3-6: the four option flags inverted), then the text.
#include <string>

#include "base/script_reader.h"
#include "fuzz_target.h"

namespace {

using VeskGameSDK4th::Base::CScriptReader;

void Configure(CScriptReader& reader, std::uint8_t options) {
  reader.m_BlankSeparates = (options & 0x08) == 0;
  reader.m_SeparatorsActive = (options & 0x10) == 0;
  reader.m_CollapseBlanks = (options & 0x20) == 0;
  reader.m_CollapseCommas = (options & 0x40) != 0;
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return;
  const std::uint8_t options = data[0];
  const int n = (options & 7) + 1;
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("cfg/list.txt", data + 1, size - 1);

  CScriptReader reader;
  Configure(reader, options);
  if (!reader.Open("cfg\\list.txt")) __builtin_trap();
  std::string fields[8];
  std::size_t total = 0;
  while (reader.ReadLine(fields, n))
    for (int i = 0; i < n; ++i) total += fields[i].size();
  if (total > size) __builtin_trap();  // cleaning only removes bytes

  CScriptReader raw;
  Configure(raw, options);
  raw.OpenMemory(data + 1, static_cast<std::uint32_t>(size - 1));
  std::string line;
  int lines = 0;
  while (raw.ReadRawLine(line))
    if (++lines > static_cast<int>(size) + 1) __builtin_trap();  // each line consumes a byte
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  const char* texts[] = {
      "key value\nother,1,2 // comment\n\n  spaced   words\there\n",
      "a,,b\r\n//only comment\r\n\tleading tab\r\nlast line without break",
      "\x83\x5C\x83\x2F name,\x82\xA0\x82\xA2\n/\n",
      "\xEF\xBB\xBFkey value\n\xEF\xBB\xBF",
  };
  for (const char* t : texts)
    for (std::uint8_t opt : {std::uint8_t{0x01}, std::uint8_t{0x07}, std::uint8_t{0x7A}})
      seeds.push_back(vesk_fuzz::ToBytes(std::string(1, static_cast<char>(opt)) + t));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(script_reader, Run, Seeds)
