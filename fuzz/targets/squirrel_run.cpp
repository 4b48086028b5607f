// Squirrel scene scripts run: the input is compiled and its main function
// called, with a bound on the steps it may take.
#include "fuzz_target.h"
#include "squirrel/squirrel.h"
#include "squirrel_seeds.h"

namespace {

// Enough for every conformance script, small enough to keep runs short.
constexpr SQInteger kStepLimit = 20000;

void Discard(HSQUIRRELVM, const SQChar*, ...) {}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return;
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, Discard);
  if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar*>(data), static_cast<SQInteger>(size), "fuzz",
                                    SQFalse))) {
    sq_setsteplimit(v, kStepLimit);
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQFalse);
  }
  sq_close(v);
}

}  // namespace

VESK_FUZZ_TARGET(squirrel_run, Run, vesk_fuzz::SquirrelSeeds)
