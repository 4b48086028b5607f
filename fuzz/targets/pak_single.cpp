// A "VESKPACK4S" archive holding "a.txt": the input is the archive file, found
// by CFile::Load through the single-file naming rule.
#include <string>

#include "base/file/file.h"
#include "base/file/pack_index.h"
#include "fuzz_target.h"
#include "writers/pack_writer.h"

namespace {

using namespace VeskGameSDK4th::Base::File;

void Run(const std::uint8_t* data, std::size_t size) {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("sub/" + SingleFilePackName("a.txt"), data, size);
  CFile file;
  if (file.Load("sub\\a.txt") != 1) return;
  vesk_fuzz::Bytes buffer(file.GetSize() + 1);
  std::uint32_t got = file.Read(buffer.data(), 1, file.GetSize());
  volatile std::uint8_t sink = 0;
  for (std::uint32_t i = 0; i < got; ++i) sink = sink ^ buffer[i];
  file.Seek(-1, 2);
  file.Read(buffer.data(), 4, 1);
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  for (const std::string& text : {std::string("single file\n"), std::string(), std::string(2000, 'z')}) {
    vesk_fuzz::Bytes out;
    BuildSinglePack("a.txt", text.data(), static_cast<std::uint32_t>(text.size()), &out);
    seeds.push_back(out);
  }
  vesk_fuzz::Bytes other;
  BuildSinglePack("b.txt", "x", 1, &other);  // a stored name that does not match
  seeds.push_back(other);
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(pak_single, Run, Seeds)
