// Opening and reading a 1 MiB archived entry through CFile, against a plain
// zlib inflate of the same data.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file/data_path.h"
#include "base/file/file.h"
#include "base/file/pack_writer.h"

namespace {

constexpr std::uint32_t kEntrySize = 1u << 20;

// Text-like data that compresses about as well as game scripts and pictures.
std::vector<std::uint8_t> MakeData() {
  std::vector<std::uint8_t> data(kEntrySize);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>('a' + ((x >> 16) % 16));
  }
  return data;
}

struct Fixture {
  std::string folder;
  std::vector<std::uint8_t> data = MakeData();
  std::vector<std::uint8_t> zlibStream;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk_bench_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    folder = tmpl;
    VeskGameSDK4th::Base::File::CFolderPackWriter writer;
    writer.Add("big.bin", data.data(), kEntrySize);
    writer.Add("other.bin", "x", 1);
    std::vector<std::uint8_t> bytes;
    writer.Build(&bytes);
    std::filesystem::create_directories(folder + "/data");
    std::ofstream(folder + "/data.pak", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    VeskGameSDK4th::Base::File::SetGameFolder(folder);

    uLongf len = compressBound(kEntrySize);
    zlibStream.resize(len);
    compress2(zlibStream.data(), &len, data.data(), kEntrySize, 9);
    zlibStream.resize(len);
  }
  ~Fixture() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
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
  if (out != f.data) state.SkipWithError("entry differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_ArchiveEntryRead);

void BM_ArchiveEntryRead_Reference(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(kEntrySize + 1);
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
