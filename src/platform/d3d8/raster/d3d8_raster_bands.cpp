// The software rasteriser: the band threads.
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::raster {

namespace {

// ---- Band threads ---------------------------------------------------------------------

// A frame is a few dozen draws, each split into bands. Waking sleeping threads
// for every draw costs more than the bands save, so workers take bands without
// locks and spin for a short while after their last band before they sleep:
// the next draw of the frame usually arrives within that time.
//
// One atomic word holds the run's generation, the next band to take and the
// band count, so a worker that wakes late for a finished run sees a new
// generation (or no band left) and never touches the job of a run that has
// returned. A band taken belongs to the current run, which cannot end before
// that band is counted done.
class BandPool {
 public:
  static BandPool& Get() {
    static BandPool pool;
    return pool;
  }

  // Runs job(0 .. count-1), spread over the pool's threads and the caller.
  void Run(int count, const std::function<void(int)>& job) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> run_lock(run_mutex_);
    FinishStarted();
    Publish(count, &job);
    Help();
  }

  // Starts job(0 .. count-1) on the pool's threads and returns at once; the
  // caller's share waits for Finish with the number returned (0: nothing
  // started). job must stay alive until then. A run started and not
  // finished is finished first by the next Start, Run or Finish.
  std::uint64_t Start(int count, const std::function<void(int)>* job) {
    if (count <= 0) return 0;
    std::lock_guard<std::mutex> run_lock(run_mutex_);
    FinishStarted();
    Publish(count, job);
    started_ = generation_ + 1;
    return started_;
  }

  // Takes the bands left of the run `started` (a number Start returned) and
  // waits for the others'; nothing when it has been finished already.
  void Finish(std::uint64_t started) {
    if (started == 0) return;
    std::lock_guard<std::mutex> run_lock(run_mutex_);
    if (started_ == started) FinishStarted();
  }

  ~BandPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_.store(true);
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }

 private:
  static constexpr int kMaxBands = 0xFFFF;

  // Makes job(0 .. count - 1) the current run and wakes the workers (under run_mutex_).
  void Publish(int count, const std::function<void(int)>* job) {
    count = std::min(count, kMaxBands);
    EnsureWorkers(std::min(count, D3DRasterThreads()) - 1);
    // Spinning pays only while runs follow each other closely; a still
    // screen redrawn now and then should not keep the workers busy.
    const auto start = std::chrono::steady_clock::now();
    spin_.store(start - last_end_ < std::chrono::microseconds(kSpinMicroseconds), std::memory_order_relaxed);
    job_ = job;
    count_ = count;
    done_.store(0, std::memory_order_relaxed);
    generation_ = (generation_ + 1) & 0xFFFFFFFFu;
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      claim_.store(Pack(generation_, 0, static_cast<std::uint64_t>(count)), std::memory_order_release);
      wake = sleepers_ > 0;
    }
    if (wake) cv_.notify_all();
  }

  // Takes the current run's bands left, then waits for the others' (under run_mutex_).
  void Help() {
    while (TakeBand()) {
    }
    // Bands still running on other threads are short; yield now and then in
    // case the thread holding one is not scheduled.
    for (unsigned spins = 0; done_.load(std::memory_order_acquire) != count_; ++spins) {
      if ((spins & 1023) == 1023)
        std::this_thread::yield();
      else
        _mm_pause();
    }
    job_ = nullptr;
    last_end_ = std::chrono::steady_clock::now();
  }

  // Finishes the run Start began, if it has not been (under run_mutex_).
  void FinishStarted() {
    if (started_ == 0) return;
    started_ = 0;
    Help();
  }

  static std::uint64_t Pack(std::uint64_t gen, std::uint64_t next, std::uint64_t count) {
    return gen << 32 | next << 16 | count;
  }
  static std::uint64_t Gen(std::uint64_t w) { return w >> 32; }
  static std::uint64_t Next(std::uint64_t w) { return (w >> 16) & 0xFFFF; }
  static std::uint64_t Count(std::uint64_t w) { return w & 0xFFFF; }

  void EnsureWorkers(int n) {
    while (static_cast<int>(workers_.size()) < n) workers_.emplace_back([this] { Loop(); });
  }

  // Takes and draws one band of the current run; false when none is left.
  bool TakeBand() {
    std::uint64_t w = claim_.load(std::memory_order_acquire);
    for (;;) {
      if (Next(w) >= Count(w)) return false;
      if (claim_.compare_exchange_weak(w, w + (std::uint64_t{1} << 16), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        break;
    }
    (*job_)(static_cast<int>(Next(w)));
    done_.fetch_add(1, std::memory_order_release);
    return true;
  }

  void Loop() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
      while (TakeBand()) {
      }
      // Spin a little for the next run before sleeping.
      std::uint64_t seen = Gen(claim_.load(std::memory_order_acquire));
      const auto spun = Clock::now();
      const auto yield_from = spun + std::chrono::microseconds(kYieldAfterMicroseconds);
      const auto until = spun + std::chrono::microseconds(kSpinMicroseconds);
      bool fresh = false;
      for (unsigned spins = 1; !fresh && spin_.load(std::memory_order_relaxed); ++spins) {
        std::uint64_t w = claim_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed)) return;
        if (Gen(w) != seen) {
          fresh = true;
          break;
        }
        _mm_pause();
        if ((spins & 63) == 0) {
          const auto now = Clock::now();
          if (now >= until) break;
          // On a busy machine the thread that prepares the next run may be
          // waiting for this processor. Not at once, though: a yield is a
          // system call, a microsecond or more under some hypervisors, and
          // the next run, which usually comes within the time the next
          // frame's draws take to record, would wait for it to return.
          if (now >= yield_from) std::this_thread::yield();
        }
      }
      if (fresh) continue;
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleepers_;
      cv_.wait(lock, [&] { return stop_.load() || Gen(claim_.load(std::memory_order_acquire)) != seen; });
      --sleepers_;
      if (stop_.load()) return;
    }
  }

  static constexpr int kSpinMicroseconds = 300, kYieldAfterMicroseconds = 50;

  alignas(64) std::atomic<std::uint64_t> claim_{0};
  alignas(64) std::atomic<int> done_{0};
  alignas(64) const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  std::uint64_t generation_ = 0;
  // The run Start began and no one has finished (generation + 1), or 0.
  std::uint64_t started_ = 0;
  std::chrono::steady_clock::time_point last_end_{};
  std::atomic<bool> spin_{true};
  std::mutex run_mutex_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int sleepers_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace

void RunBands(int count, const std::function<void(int)>& job) { BandPool::Get().Run(count, job); }
std::uint64_t StartBands(int count, const std::function<void(int)>* job) { return BandPool::Get().Start(count, job); }
void FinishBands(std::uint64_t started) { BandPool::Get().Finish(started); }

}  // namespace platform::raster
