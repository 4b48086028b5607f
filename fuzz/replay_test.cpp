// Replays every fuzz target's seeds and every input kept under
// fuzz/regressions/<target>/, through the same entry points the fuzzers
// use, and checks the faults those inputs once found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/allocator.h"
#include "base/allocator_manager.h"
#include "base/file/archive.h"
#include "base/file/zip.h"
#include "fuzz_target.h"
#include "squirrel/squirrel.h"
#include "writers/read_file.h"

namespace {

using namespace VeskGameSDK4th::Base;
using namespace VeskGameSDK4th::Base::File;

// Replays stored inputs and pins down hand-built cases for three areas: strings from empty
// archives, deep nesting in the script compiler, and blocks with a false length. The replay part
// takes its targets from the registry that VESK_FUZZ_TARGET fills, so a new target is covered
// without an edit here. Its entry points return nothing, so an input fails there by crashing or
// trapping. The other cases call the library directly and check results, error text and allocation
// sizes.
const std::string kRegressions = vesk_fuzz::SourceDir() + "/fuzz/regressions";

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const vesk_fuzz::Target& t : vesk_fuzz::Targets()) names.push_back(t.name);
  return names;
}

class Replay : public testing::TestWithParam<std::string> {};

// ListFiles returns nothing for a missing folder, so a target without kept inputs passes on its
// seeds alone; an empty seed list is a failure.
TEST_P(Replay, SeedsAndRegressionsRunCleanly) {
  const vesk_fuzz::Target* target = vesk_fuzz::FindTarget(GetParam());
  ASSERT_NE(target, nullptr);
  const auto seeds = target->seeds();
  EXPECT_FALSE(seeds.empty());
  for (const vesk_fuzz::Bytes& seed : seeds) target->run(seed.data(), seed.size());
  for (const std::string& path : vesk_fuzz::ListFiles(kRegressions + "/" + target->name)) {
    SCOPED_TRACE(path);
    const vesk_fuzz::Bytes input = vesk_test::ReadBytes(path);
    target->run(input.data(), input.size());
  }
}

// googletest evaluates TargetNames() when it is initialised in main, after the static
// registrations have run. It accepts only letters, digits and underscores in a test name, which
// holds because target names are identifiers.
INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(TargetNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Replay looks up folders by target name, so the inputs of a misspelled or renamed folder would be
// skipped without notice. With the error code, a missing regressions folder gives an empty
// iteration and not an exception.
TEST(FuzzRegressions, EveryFolderNamesATarget) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(kRegressions, ec)) {
    if (entry.is_directory()) {
      EXPECT_NE(vesk_fuzz::FindTarget(entry.path().filename().string()), nullptr) << entry.path();
    }
  }
}

// --- Reading a string from an archive that holds nothing -----------------

TEST(FuzzRegressions, StringFromAnEmptyArchiveIsEmpty) {
  CArchive fresh(false);
  // The old value shows that Serialize overwrites the string even when there is nothing to read.
  std::string s = "stale";
  fresh.Serialize(s);
  EXPECT_EQ(s, "");

  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("empty.sav", vesk_fuzz::Bytes{});
  CArchive failed(false);
  // A zero-length file must fail to load, yet the archive must still be readable as an empty one.
  EXPECT_FALSE(failed.Load(folder.Path() + "/empty.sav"));
  s = "stale";
  failed.Serialize(s);
  EXPECT_EQ(s, "");

  // A zero-length nested archive, then a string from it.
  CArchive outer(true);
  CArchive none(true);
  outer.Serialize(none);
  outer.SetMode(false);
  CArchive nested(false);
  outer.Serialize(nested);
  s = "stale";
  nested.Serialize(s);
  EXPECT_EQ(s, "");
  // Reading the string must not move the position past the end of the empty buffer.
  EXPECT_EQ(nested.GetPosition(), 0);
}

// --- Deep nesting in the Squirrel compiler -------------------------------

std::string g_CompileError;
void KeepCompileError(HSQUIRRELVM, const SQChar* desc, const SQChar*, SQInteger, SQInteger) { g_CompileError = desc; }

// Opens a new virtual machine for each source, so no state carries over. The error text is cleared
// first and stays empty unless the handler runs.
bool Compiles(const std::string& source) {
  HSQUIRRELVM v = sq_open(1024);
  sq_setcompilererrorhandler(v, KeepCompileError);
  g_CompileError.clear();
  // SQTrue asks the compiler to report errors; without it the handler is not called.
  const bool ok = SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), "t", SQTrue));
  sq_close(v);
  return ok;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each source nests a different construct, since each may recurse by its own path. The mix repeats
// four operators 20000 times, 80000 levels in all. The space in "- " keeps two minus signs from
// being read as one decrement.
TEST(FuzzRegressions, DeepExpressionsFailToCompileInsteadOfOverflowingTheStack) {
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"prefix !", "local x = " + Repeat("!", 100000) + "1;"},
      {"prefix -", "local x = " + Repeat("- ", 50000) + "1;"},
      {"prefix mix", "local x = " + Repeat("~typeof clone -", 20000) + "1;"},
      {"++", "local x = 0; " + Repeat("++", 50000) + "x;"},
      {"delete", Repeat("delete ", 50000) + "x.y;"},
      {"delegate", "local x = " + Repeat("delegate {}:", 50000) + "{};"},
      {"assignment", "local a; " + Repeat("a = ", 60000) + "1;"},
      {"newslot", Repeat("x <- ", 60000) + "1;"},
      {"compound", "local a = 1; " + Repeat("a += ", 60000) + "1;"},
      {"or", "local x = " + Repeat("1||", 60000) + "1;"},
      {"ternary", "local x = " + Repeat("1 ? 2 : ", 60000) + "3;"},
      {"calls", "function f(x) {} " + Repeat("f(", 60000) + "1" + Repeat(")", 60000) + ";"},
      {"indexes", "local a = [0]; local x = " + Repeat("a[", 60000) + "0" + Repeat("]", 60000) + ";"},
      {"parentheses", "local x = " + Repeat("(", 60000) + "1" + Repeat(")", 60000) + ";"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Compiles(c.source));
    // The text is compared because an ordinary syntax error would also make Compiles return false.
    EXPECT_EQ(g_CompileError, "script too deeply nested");
    // The fuzz entry point takes the same input without harm.
    vesk_fuzz::FindTarget("squirrel_compile")
        ->run(reinterpret_cast<const std::uint8_t*>(c.source.data()), c.source.size());
  }
  // Ordinary depths still compile.
  EXPECT_TRUE(Compiles("local x = " + Repeat("!", 150) + "1;")) << g_CompileError;
  EXPECT_TRUE(Compiles("local x = " + Repeat("1||", 150) + "1;")) << g_CompileError;
  EXPECT_TRUE(Compiles("local a; " + Repeat("a = ", 150) + "1;")) << g_CompileError;
  EXPECT_TRUE(Compiles("local x = " + Repeat("(", 150) + "1" + Repeat(")", 150) + ";")) << g_CompileError;
}

// --- Inflating a block that lies about its length ------------------------

// Records the largest single request while installed; blocks come from the C
// heap, where the manager frees them.
class LargestRequest : public IAllocator {
 public:
  void Initialize() override {}
  void* Alloc(std::size_t size) override {
    if (size > m_Largest) m_Largest = size;
    // malloc(0) may return null, which a caller could take for a failed allocation.
    return std::malloc(size == 0 ? 1 : size);
  }
  // False tells the manager that the block is not handled here, so it does the freeing.
  bool Free(void*) override { return false; }
  std::size_t Largest() const { return m_Largest; }

 private:
  std::size_t m_Largest = 0;
};

// The inner scope destroys the CZip before the probe is uninstalled, so its requests and frees all
// happen while the probe is in place.
void Uncompressed(vesk_fuzz::Bytes block, std::size_t* largest, bool* ok) {
  LargestRequest probe;
  CAllocatorManager::GetInstance()->SetInstalled(&probe);
  {
    CZip zip;
    zip.SetCompressed(block.data(), static_cast<std::uint32_t>(block.size()));
    *ok = zip.Uncompress();
  }
  CAllocatorManager::GetInstance()->Uninstall(&probe);
  *largest = probe.Largest();
}

// The length is the last four bytes, low byte first, under the scrambling. The first ScrambleBlock
// call undoes that and the second puts it back. For n = 3000001 (0x2DC6C1) the bytes are C1 C6 2D
// 00. The block must hold at least four bytes.
void SetStoredLength(vesk_fuzz::Bytes& block, std::uint32_t n) {
  ScrambleBlock(block.data(), static_cast<std::uint32_t>(block.size()));
  for (int i = 0; i < 4; ++i) block[block.size() - 4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  ScrambleBlock(block.data(), static_cast<std::uint32_t>(block.size()));
}

TEST(FuzzRegressions, InflatingFollowsTheDataNotTheStoredLength) {
  // 256 KB of noise claiming about 250 MB: it used to be zero-filled first.
  vesk_fuzz::Bytes noise(256 * 1024 + 4);
  // A fixed seed gives the same noise on each run.
  std::mt19937 rng(20);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  SetStoredLength(noise, 1000u * 256 * 1024);
  std::size_t largest = 0;
  bool ok = true;
  Uncompressed(noise, &largest, &ok);
  EXPECT_FALSE(ok);
  // The claim is 262,144,000 bytes, so one request of that size would break the 16 MiB bound.
  EXPECT_LT(largest, 16u * 1024 * 1024);
  vesk_fuzz::FindTarget("zip_block")->run(noise.data(), noise.size());

  // A real stream: the stored length must match exactly, in both directions.
  const std::string text(3'000'000, 'q');
  vesk_fuzz::Bytes block;
  ASSERT_TRUE(CompressBlock(text.data(), static_cast<std::uint32_t>(text.size()), &block));
  Uncompressed(block, &largest, &ok);
  EXPECT_TRUE(ok);
  EXPECT_LT(largest, 2 * text.size() + 1024);
  // One byte too few, one too many, and 2,700,000,000, which fits 32 unsigned bits but not a
  // signed int.
  for (std::uint32_t claimed : {std::uint32_t{2'999'999}, std::uint32_t{3'000'001}, std::uint32_t{3'000'000} * 900}) {
    SCOPED_TRACE(claimed);
    vesk_fuzz::Bytes lying = block;
    SetStoredLength(lying, claimed);
    Uncompressed(lying, &largest, &ok);
    EXPECT_FALSE(ok);
    EXPECT_LT(largest, 2 * text.size() + 1024);
  }
}

}  // namespace
