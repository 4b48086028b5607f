// Opening a page of the save screen: the 20 records of its 10 slots and
// their 10 thumbnails, against inflating the same record files with raw zlib
// and copying the thumbnails' bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/file/zip.h"
#include "graphics/image_file.h"
#include "talk/save_slots.h"
#include "writers/bmp_writer.h"
#include "writers/read_file.h"
#include "writers/temp_folder.h"

namespace {

namespace slots = VeskGameSDK4th::GameLibrary::save_slots;
using VeskGameSDK4th::GameLibrary::CGameData;

constexpr int kSlots = slots::kSlotsPerPage;

// Writes one page of slots into a temporary folder and keeps the resolved paths, so that the
// reference can open the very files that ReadSlot and CImageFile read. The folder is a member, so
// it lasts as long as the paths do.
struct Fixture {
  vesk_test::TempFolder folder;
  // Each record file's compressed block, as the reference reads it.
  std::vector<std::string> recordFiles;
  std::vector<std::string> thumbnailFiles;

  Fixture() {
    VeskGameSDK4th::Base::File::SetGameFolder(folder.path());
    std::vector<std::uint32_t> pixels(154 * 87);
    // The multiplier scatters the index over 32 bits and the mask keeps the low 24: pixel 1 gives
    // 0x9E3779B1, stored as 0x3779B1.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    for (int i = 0; i < kSlots; ++i) {
      CGameData record, selection;
      record.m_Name = "slot " + std::to_string(i);
      // Every seventh value is set, up to index 399 * 7 = 2793, and i shifts them so that the
      // slots differ: slot 3 holds 4 at index 7.
      for (int v = 0; v < 400; ++v) record.m_SenarioValue[static_cast<std::size_t>(v * 7)] = v + i;
      record.PushScene(1, "scr\\ep_08_00_00.dat", "start");
      // Copied only once the record is complete, so the selection carries the same name, values
      // and scene.
      selection.Copy(record);
      slots::WriteSlot("save", i, &record, selection, [&pixels](const std::string& path) {
        std::string native;
        return VeskGameSDK4th::Base::File::ResolveNameForWrite(path, &native) &&
               vesk_test::WriteBytes(native, vesk_test::MakeBmp(154, 87, 24, pixels));
      });
      const slots::SlotFiles files = slots::FileNames("save", i);
      for (const std::string& name : {files.record, files.selection}) {
        std::string native;
        VeskGameSDK4th::Base::File::ResolveExistingName(name, &native);
        recordFiles.push_back(native);
      }
      std::string native;
      VeskGameSDK4th::Base::File::ResolveExistingName(files.thumbnail, &native);
      thumbnailFiles.push_back(native);
    }
  }
};

// Built on the first call and then shared by both benchmarks, so the files are written once
// however often the library reruns them.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_SavePageRead(benchmark::State& state) {
  // Called for its side effect: the files must exist before timing starts.
  Data();
  std::vector<CGameData> records(kSlots), selections(kSlots);
  for (auto _ : state) {
    for (int i = 0; i < kSlots; ++i) {
      if (slots::ReadSlot("save", i, &records[static_cast<std::size_t>(i)], &selections[static_cast<std::size_t>(i)]) !=
          slots::SlotState::kSaved) {
        // SkipWithError only marks the run as failed; the return is what stops the work.
        state.SkipWithError("slot not read");
        return;
      }
      VeskGameSDK4th::Base::Graphics::CImageFile thumbnail;
      if (!thumbnail.Load(slots::FileNames("save", i).thumbnail)) {
        state.SkipWithError("thumbnail not read");
        return;
      }
      benchmark::DoNotOptimize(thumbnail.GetBits());
    }
  }
}
BENCHMARK(BM_SavePageRead);

// A record file is one scrambled zlib block: the reference unscrambles and
// inflates it whole, and copies each thumbnail's pixel bytes.
void BM_SavePageRead_Reference(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<std::uint8_t> out(1u << 20);
  for (auto _ : state) {
    for (const std::string& path : f.recordFiles) {
      // Read afresh on each pass, because the unscrambling below changes the buffer in place and
      // because the slot reader's figure includes file access too.
      std::vector<std::uint8_t> file = vesk_test::ReadBytes(path);
      // Keeps the unsigned size() - 4 below from wrapping round.
      if (file.size() < 4) {
        state.SkipWithError("record not read");
        return;
      }
      VeskGameSDK4th::Base::File::ScrambleBlock(file.data(), static_cast<std::uint32_t>(file.size()));
      // Reset for every file, since uncompress takes the capacity here and overwrites it with the
      // inflated length.
      uLongf len = static_cast<uLongf>(out.size());
      // The last 4 bytes are unscrambled with the rest but kept from zlib: a 100-byte file gives
      // it 96.
      if (uncompress(out.data(), &len, file.data(), static_cast<uLong>(file.size() - 4)) != Z_OK) {
        state.SkipWithError("inflate failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
    for (const std::string& path : f.thumbnailFiles) {
      std::vector<std::uint8_t> bytes = vesk_test::ReadBytes(path);
      // Skips a BMP's 14-byte file header and 40-byte info header, leaving the pixel rows.
      std::vector<std::uint8_t> copy(bytes.begin() + 54, bytes.end());
      benchmark::DoNotOptimize(copy.data());
    }
  }
}
BENCHMARK(BM_SavePageRead_Reference);

}  // namespace
