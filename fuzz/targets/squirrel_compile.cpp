// Squirrel scene scripts as source text: the input is compiled and not run.
#include "fuzz_target.h"
#include "squirrel/squirrel.h"
#include "squirrel_seeds.h"

namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return;
  HSQUIRRELVM v = sq_open(1024);
  sq_compilebuffer(v, reinterpret_cast<const SQChar*>(data), static_cast<SQInteger>(size), "fuzz", SQFalse);
  sq_close(v);
}

}  // namespace

VESK_FUZZ_TARGET(squirrel_compile, Run, vesk_fuzz::SquirrelSeeds)
