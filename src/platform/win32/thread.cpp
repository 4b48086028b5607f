/*
 * Runs each thread on a pthread whose ThreadState is shared by the handle and the thread itself,
 * guarded by one mutex and one condition variable. CreateThread starts ThreadMain and waits until
 * it has published its id. ThreadMain then holds at a gate until the suspend count is 0, runs the
 * routine and sets done. Waiting on the handle sleeps until done and then joins; closing the
 * handle unjoined detaches the thread instead, so it runs on.
 */
#include "platform/win32/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/win32/kernel_object.h"

namespace platform {
namespace {

#if defined(VESK_ASAN)
constexpr std::size_t kStackFactor = 4;
#else
constexpr std::size_t kStackFactor = 1;
#endif

// 0 means not fetched yet; each thread asks the kernel once.
thread_local DWORD t_thread_id = 0;

// Nice value for a Windows priority; applied best effort (raising needs rights).
int NiceFor(int priority) {
  // The two extremes map straight to 19 and -15; the rest is clamped to -2..2 and scaled, so 1
  // gives -5 and 7 gives -10.
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -15;
  if (priority < -2) priority = -2;
  if (priority > 2) priority = 2;
  return -5 * priority;
}

struct ThreadState {
  std::mutex mutex;
  std::condition_variable cv;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  pthread_t thread{};
  DWORD id = 0;
  DWORD suspend_count = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  bool done = false;
  // Set once the pthread has been joined or detached, since either may happen only once.
  bool joined = false;
};

void* ThreadMain(void* arg) {
  // The state outlives both the handle and this routine, whichever ends first.
  std::shared_ptr<ThreadState> state(*static_cast<std::shared_ptr<ThreadState>*>(arg));
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->id = GetCurrentThreadId();
    state->cv.notify_all();
    // Waiting releases the mutex, which lets CreateThread see the id even while this thread stays
    // suspended.
    state->cv.wait(lock, [&] { return state->suspend_count == 0; });
  }
  state->start(state->parameter);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
  }
  // Several threads may be waiting on the same handle, so all are woken.
  state->cv.notify_all();
  return nullptr;
}

class Thread final : public KernelObject {
 public:
  explicit Thread(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}
  ~Thread() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->joined) {
      state_->joined = true;
      pthread_detach(state_->thread);
    }
  }
  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    auto done = [&] { return state_->done; };
    if (milliseconds == INFINITE)
      state_->cv.wait(lock, done);
    else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), done))
      return WAIT_TIMEOUT;
    // The flag is claimed under the lock, so a second waiter or the destructor does not join or
    // detach again.
    if (!state_->joined) {
      // The routine has returned; only the thread's own exit remains.
      state_->joined = true;
      pthread_t t = state_->thread;
      lock.unlock();
      pthread_join(t, nullptr);
    }
    return WAIT_OBJECT_0;
  }
  ThreadState& state() { return *state_; }

 private:
  std::shared_ptr<ThreadState> state_;
};

Thread* AsThread(HANDLE handle) { return dynamic_cast<Thread*>(KernelObject::FromHandle(handle)); }

}  // namespace
}  // namespace platform

DWORD GetCurrentThreadId() {
  if (platform::t_thread_id == 0) platform::t_thread_id = static_cast<DWORD>(::syscall(SYS_gettid));
  return platform::t_thread_id;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creation_flags, DWORD* thread_id) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto state = std::make_shared<platform::ThreadState>();
  state->start = start;
  state->parameter = parameter;
  state->suspend_count = (creation_flags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_size != 0) {
    std::size_t size = stack_size * platform::kStackFactor;
    // pthread_attr_setstacksize refuses anything below this minimum, which would leave the default
    // size in force.
    if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attr, size);
  }
  // ThreadMain copies this reference before it sets the id, so the wait for a nonzero id below
  // also tells when the cell can be deleted.
  auto* arg = new std::shared_ptr<platform::ThreadState>(state);
  int rc = pthread_create(&state->thread, &attr, &platform::ThreadMain, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    SetLastError(static_cast<DWORD>(rc));
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait(lock, [&] { return state->id != 0; });
  }
  delete arg;  // the thread has taken its own reference by now
  if (thread_id != nullptr) *thread_id = state->id;
  return (new platform::Thread(state))->AsHandle();
}

DWORD SuspendThread(HANDLE thread) {
  auto* t = platform::AsThread(thread);
  if (t == nullptr) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(t->state().mutex);
  // Returns the count from before the call, as ResumeThread does.
  return t->state().suspend_count++;
}

DWORD ResumeThread(HANDLE thread) {
  auto* t = platform::AsThread(thread);
  if (t == nullptr) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(t->state().mutex);
  DWORD previous = t->state().suspend_count;
  // Only the step from 1 to 0 opens the gate; a count already at 0 stays there.
  if (previous > 0 && --t->state().suspend_count == 0) t->state().cv.notify_all();
  return previous;
}

int GetThreadPriority(HANDLE thread) {
  auto* t = platform::AsThread(thread);
  if (t == nullptr) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> lock(t->state().mutex);
  return t->state().priority;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto* t = platform::AsThread(thread);
  if (t == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(t->state().mutex);
  t->state().priority = priority;
  // Linux applies nice values per thread when given a kernel thread id. Holding the lock with done
  // unset means the thread has not exited, so its id cannot have passed to another one. A refusal
  // is ignored and the requested priority stays stored.
  if (!t->state().done) ::setpriority(PRIO_PROCESS, static_cast<id_t>(t->state().id), platform::NiceFor(priority));
  return TRUE;
}
