// Opening and reading a 1 MiB archived entry through CFile, against a plain
// zlib inflate of the same data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/file/file.h"
#include "writers/pack_writer.h"
#include "writers/temp_folder.h"

namespace {

// The first call to Data() builds one shared Fixture: the same bytes kept plain, packed into
// data.pak and deflated by zlib. Both benchmarks fetch it before their timed loops, so neither
// times the setup. The plain copy also serves to check what CFile returned.
constexpr std::uint32_t kEntrySize = 1u << 20;

// Text-like data that compresses about as well as game scripts and pictures.
std::vector<std::uint8_t> MakeData() {
  std::vector<std::uint8_t> data(kEntrySize);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 19 choose one of 16 letters, 'a' to 'p'; the generator's lowest bits would repeat
    // after a few steps.
    b = static_cast<std::uint8_t>('a' + ((x >> 16) % 16));
  }
  return data;
}

struct Fixture {
  vesk_test::TempFolder folder;
  std::vector<std::uint8_t> data = MakeData();
  std::vector<std::uint8_t> zlibStream;

  Fixture() {
    VeskGameSDK4th::Base::File::CFolderPackWriter writer;
    writer.Add("big.bin", data.data(), kEntrySize);
    writer.Add("other.bin", "x", 1);
    std::vector<std::uint8_t> bytes;
    writer.Build(&bytes);
    // The data folder stays empty, so big.bin exists only inside the pack.
    std::filesystem::create_directories(folder.File("data"));
    folder.WriteBytes("data.pak", bytes);
    VeskGameSDK4th::Base::File::SetGameFolder(folder.path());

    // len goes in as the buffer's capacity and comes back as the stream's real length, to which
    // the vector is then cut.
    uLongf len = compressBound(kEntrySize);
    zlibStream.resize(len);
    compress2(zlibStream.data(), &len, data.data(), kEntrySize, 9);
    zlibStream.resize(len);
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_ArchiveEntryRead(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<std::uint8_t> out(kEntrySize);
  for (auto _ : state) {
    VeskGameSDK4th::Base::File::CFile file;
    if (file.Load("data\\big.bin") != 1 || file.Read(out.data(), 1, kEntrySize) != kEntrySize) {
      state.SkipWithError("entry not read");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Compared outside the timing, so this checks the last read.
  if (out != f.data) state.SkipWithError("entry differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_ArchiveEntryRead);

void BM_ArchiveEntryRead_Reference(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(kEntrySize + 1);
    // uncompress overwrites len, so the capacity is set again for each pass.
    uLongf len = kEntrySize;
    if (uncompress(out.data(), &len, f.zlibStream.data(), f.zlibStream.size()) != Z_OK) {
      state.SkipWithError("inflate failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_ArchiveEntryRead_Reference);

}  // namespace
