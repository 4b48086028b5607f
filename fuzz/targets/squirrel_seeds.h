// Seeds shared by the Squirrel targets: the conformance scripts of the tests
// and a few short programs.
#pragma once

#include <string>
#include <vector>

#include "fuzz_target.h"
#include "writers/read_file.h"

namespace vesk_fuzz {

// Both Squirrel targets take this list, and their Run functions read the whole input as source
// text, so a seed carries no leading option byte.
inline std::vector<Bytes> SquirrelSeeds() {
  std::vector<Bytes> seeds;
  // The length test must come first: for a three-character path size() - 4 would wrap to a huge
  // offset and compare would throw.
  for (const std::string& path : ListFiles(SourceDir() + "/tests/squirrel/scripts"))
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".nut") == 0) seeds.push_back(vesk_test::ReadBytes(path));
  // One program loops forever, so a target that runs these seeds needs a step limit, as
  // squirrel_run sets.
  const char* programs[] = {
      "local a = [1, 2, 3]; foreach (i, v in a) print(i + v);",
      "function f(n) { return n < 2 ? n : f(n - 1) + f(n - 2); } print(f(10));",
      "class A { x = 1; function get() { return x; } } local a = A(); a.x <- 2;",
      "local t = { a = 1, b = \"s\" }; t.c <- t.a + 1; delete t.a; try { throw \"e\"; } catch (e) { print(e); }",
      "while (true) {}",
      "local g = (function() { local i = 0; while (true) yield i++; })(); resume g; resume g;",
      "local s = \"\"; for (local i = 0; i < 10; ++i) s += i.tostring(); print(s.len());",
      "local x = !!-~1 || 0 && 2 ? 3 : 4; x = x <- 5;",
  };
  for (const char* p : programs) seeds.push_back(ToBytes(p));
  return seeds;
}

}  // namespace vesk_fuzz
