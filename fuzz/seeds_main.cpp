// fuzz_seeds OUT_FOLDER [TARGET...]: writes the seed inputs of every target
// (or of the named ones) to OUT_FOLDER/<target>/seed-<n>, the starting corpus
// of ./check --fuzz.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_target.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_FOLDER [TARGET...]\n");
    return 2;
  }
  const std::string out = argv[1];
  for (const vesk_fuzz::Target& t : vesk_fuzz::Targets()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::string(argv[i]) == t.name;
    if (!wanted) continue;
    const std::string folder = out + "/" + t.name;
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const vesk_fuzz::Bytes& seed : t.seeds()) {
      std::ofstream f(folder + "/seed-" + std::to_string(n++), std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
      if (!f) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", folder.c_str());
        return 1;
      }
    }
  }
  return 0;
}
