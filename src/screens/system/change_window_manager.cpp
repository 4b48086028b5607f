/*
 * Keeps the shared list of screen-size listeners, calls them in turn and answers questions about
 * the six window sizes. Each access to the list takes m_Lock, and _Notify holds it for the whole
 * round. The list stores bare pointers, so a listener has to be removed before it is destroyed.
 */
#include "screens/system/change_window_manager.h"

#include <algorithm>

#include "base/critical_lock.h"
#include "base/unit_static.h"

using VeskGameSDK4th::Base::CCriticalLock;
using VeskGameSDK4th::Base::CCriticalSection;

namespace {

// The comma expression exists for its side effect: the seeding call runs when this constant is
// initialised.
[[maybe_unused]] const bool g_Seeded = (SeedCrtRandomOnce(), true);

constexpr SIZE kWindowSizes[kWindowSizeCount] = {{1280, 720}, {1024, 576}, {800, 450},
                                                 {1280, 960}, {1024, 768}, {800, 600}};

}  // namespace

CChangeWindowManager* CChangeWindowManager::GetInstance() {
  // Built once under the file's lock; both go away at exit in reverse order.
  static CCriticalSection* creation = nullptr;
  {
    CCriticalLock lock(GetUnitStaticLock());
    static CCriticalSection creationLock;
    creation = &creationLock;
  }
  // The file's lock is already released here; building the manager is guarded by its own lock.
  CCriticalLock lock(creation);
  static CChangeWindowManager manager;
  return &manager;
}

void CChangeWindowManager::Add(IChangeWindow* listener) {
  CCriticalLock lock(&m_Lock);
  // Another thread waits at the lock until a round is over and finds the flag cleared, so the flag
  // turns away only calls made from inside a listener.
  if (m_bNotifying || listener == nullptr) return;
  if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end()) return;
  m_Listeners.push_back(listener);
}

void CChangeWindowManager::Remove(IChangeWindow* listener) {
  CCriticalLock lock(&m_Lock);
  if (m_bNotifying) return;
  auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
  if (it != m_Listeners.end()) m_Listeners.erase(it);
}

bool CChangeWindowManager::IsRegistered(IChangeWindow* listener) {
  CCriticalLock lock(&m_Lock);
  return std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end();
}

void CChangeWindowManager::_Notify(void (IChangeWindow::*operation)()) {
  CCriticalLock lock(&m_Lock);
  // Freezing the list keeps the loop's iterator valid, since erasing the current listener would
  // break it.
  m_bNotifying = true;
  for (IChangeWindow* listener : m_Listeners) (listener->*operation)();
  m_bNotifying = false;
}

void CChangeWindowManager::NotifyBeforeChangeWindow() { _Notify(&IChangeWindow::BeforeChangeWindow); }
void CChangeWindowManager::NotifyAfterChangeWindow() { _Notify(&IChangeWindow::AfterChangeWindow); }
void CChangeWindowManager::NotifyAfterChangeWindowDone() { _Notify(&IChangeWindow::AfterChangeWindowDone); }

SIZE WindowSizeOfIndex(int index) {
  // An index outside 0 to 5 gives 0 x 0 instead of reading past the table.
  if (index < 0 || index >= kWindowSizeCount) return SIZE{0, 0};
  return kWindowSizes[index];
}

bool FitsScreenSize(int width, int index, int height) {
  if (index < 0 || index >= kWindowSizeCount) return false;
  // An exact match fits: a 1280 x 800 desktop holds index 0 (1280 x 720) but not index 3 (1280 x
  // 960). Note that the index stands between width and height in the parameters.
  return width >= kWindowSizes[index].cx && height >= kWindowSizes[index].cy;
}
