// A "VESKPACK4A" archive standing for the folder "data" of the game folder:
// the input is the archive file; known names are loaded through CFile the way
// the game asks for them, and every entry of the index is read as well.
#include <string>

#include "base/file/file.h"
#include "base/file/pack_index.h"
#include "fuzz_target.h"
#include "writers/pack_writer.h"

namespace {

using namespace VeskGameSDK4th::Base::File;

void ReadAll(IFile& file) {
  vesk_fuzz::Bytes buffer(file.GetSize() + 1);
  std::uint32_t got = file.Read(buffer.data(), 1, file.GetSize());
  volatile std::uint8_t sink = 0;
  for (std::uint32_t i = 0; i < got; ++i) sink = sink ^ buffer[i];
  file.Seek(-3, 2);
  file.Read(buffer.data(), 2, 4);
  file.Seek(100000, 0);
  file.Read(buffer.data(), 1, 1);
}

void Run(const std::uint8_t* data, std::size_t size) {
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("data.pak", data, size);
  for (const char* name : {"data\\a.txt", "data\\sub\\b.txt", "DATA\\SUB/B.TXT", "data\\missing.txt"}) {
    CFile file;
    if (file.Load(name) == 1) ReadAll(file);
  }
  auto index = CPackIndex::Read(folder.Path() + "/data.pak", CPackIndex::Kind::Folder);
  if (!index) return;
  int n = 0;
  for (const PackEntry& entry : index->GetEntries()) {
    if (++n > 16) break;
    vesk_fuzz::Bytes out;
    index->ReadEntry(entry, &out);
    index->Find(entry.name);
  }
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  {
    CFolderPackWriter w;
    w.Add("a.txt", "first entry\n");
    w.Add("sub\\b.txt", std::string(300, 'b'));
    w.Add("sub/c.txt", "");
    vesk_fuzz::Bytes out;
    w.Build(&out);
    seeds.push_back(out);
  }
  {
    CFolderPackWriter w;
    w.Add("A.TXT", "upper");
    vesk_fuzz::Bytes out;
    w.Build(&out);
    seeds.push_back(out);
  }
  {
    CFolderPackWriter w;  // no entries
    vesk_fuzz::Bytes out;
    w.Build(&out);
    seeds.push_back(out);
  }
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(pak_folder, Run, Seeds)
