/*
 * Holds the nesting count in a thread-local slot that is given up when the count returns to zero;
 * UninitializeCom ignores a thread without one.
 */
#include "base/com_initialize.h"

#include "base/critical_lock.h"
#include "base/thread_local_value.h"
#include "platform/win32/com.h"

namespace VeskGameSDK4th::Base {
namespace {

ThreadLocal<int>& ComCounter() {
  static ThreadLocal<int> counter;
  return counter;
}

CCriticalSection& ComLock() {
  static CCriticalSection lock;
  return lock;
}

}  // namespace

bool InitializeCom() {
  CCriticalLock lock(&ComLock());
  ThreadLocal<int>& counter = ComCounter();
  if (counter.Get() == nullptr) counter.Set(0);
  const int count = *counter.Get();
  // SUCCEEDED also accepts S_FALSE, COM already being initialised on this thread, which needs its
  // own CoUninitialize too.
  if (count != 0 || SUCCEEDED(CoInitialize(nullptr))) {
    counter.Set(count + 1);
    return true;
  }
  // Leaves no zero count behind for UninitializeCom to lower.
  counter.Release();
  return false;
}

void UninitializeCom() {
  CCriticalLock lock(&ComLock());
  ThreadLocal<int>& counter = ComCounter();
  int* count = counter.Get();
  if (count == nullptr) return;
  counter.Set(*count - 1);
  if (*counter.Get() == 0) {
    CoUninitialize();
    counter.Release();
  }
}

}  // namespace VeskGameSDK4th::Base
