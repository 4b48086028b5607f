// Costs of the runtime primitives on hot paths: allocation through the replaced
// global operators against the C runtime heap itself, and an uncontended
// critical section against a plain mutex.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include "base/critical_lock.h"
#include "base/critical_section.h"

namespace {

void BM_NewDelete(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    char* p = new char[size];
    benchmark::DoNotOptimize(p);
    delete[] p;
  }
}
BENCHMARK(BM_NewDelete)->Arg(16)->Arg(256)->Arg(4096)->ThreadRange(1, 4);

void BM_NewDelete_Reference(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_NewDelete_Reference)->Arg(16)->Arg(256)->Arg(4096)->ThreadRange(1, 4);

void BM_CriticalLock(benchmark::State& state) {
  static VeskGameSDK4th::Base::CCriticalSection section;
  int value = 0;
  for (auto _ : state) {
    VeskGameSDK4th::Base::CCriticalLock lock(&section);
    benchmark::DoNotOptimize(++value);
  }
}
BENCHMARK(BM_CriticalLock);

void BM_CriticalLock_Reference(benchmark::State& state) {
  static std::recursive_mutex mutex;
  int value = 0;
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    benchmark::DoNotOptimize(++value);
  }
}
BENCHMARK(BM_CriticalLock_Reference);

}  // namespace
