// A fuzz target: one entry point of a parser that takes arbitrary bytes, fed
// the way the game feeds it, and the seed inputs that the project's own
// writers make for it. The same entry runs under libFuzzer (fuzz_<name>, built
// with VESK_FUZZ) and in the replay test of ./check (tests_fuzz), which also
// replays every file under fuzz/regressions/<name>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk_fuzz {

using Bytes = std::vector<std::uint8_t>;

struct Target {
  const char* name;
  // Must never crash, leak or hang on any input; failures are return values.
  void (*run)(const std::uint8_t* data, std::size_t size);
  std::vector<Bytes> (*seeds)();
};

// Every target linked into the program, in registration order.
std::vector<Target>& Targets();
const Target* FindTarget(const std::string& name);

struct Registration {
  explicit Registration(const Target& target) { Targets().push_back(target); }
};

Bytes ToBytes(const std::string& text);

// The one temporary game folder of the process, made on first use and
// removed at exit. Each run writes its files with Reset() first, which also
// forgets every cached listing and archive index.
class GameFolder {
 public:
  static GameFolder& Get();
  void Reset();
  // name: '/'-separated below the folder; folders are made as needed.
  void Write(const std::string& name, const std::uint8_t* data, std::size_t size);
  void Write(const std::string& name, const Bytes& bytes) { Write(name, bytes.data(), bytes.size()); }
  const std::string& Path() const { return m_Path; }

 private:
  GameFolder();
  std::string m_Path;
};

// Files of the source tree (for seeds made from the conformance scripts);
// vesk_test::ReadBytes reads them.
std::string SourceDir();
std::vector<std::string> ListFiles(const std::string& folder);  // sorted, empty when missing

}  // namespace vesk_fuzz

// VESK_FUZZ_TARGET(name, run, seeds) registers a target; name is an identifier
// and also the folder name under fuzz/regressions/.
#define VESK_FUZZ_TARGET(name, run, seeds) \
  static const ::vesk_fuzz::Registration vesk_fuzz_registration_##name{::vesk_fuzz::Target{#name, run, seeds}};
