// libFuzzer entry of a fuzz_<name> program: exactly one target is linked in.
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vesk_fuzz::Target* target = [] {
    if (vesk_fuzz::Targets().size() != 1) {
      std::fprintf(stderr, "fuzz: expected one target, found %zu\n", vesk_fuzz::Targets().size());
      std::abort();
    }
    return &vesk_fuzz::Targets().front();
  }();
  target->run(data, size);
  return 0;
}
