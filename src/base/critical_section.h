// A re-entrant lock that counts its nesting and reports misuse (leaving without
// entering, destruction while entered) through the trace function instead of
// failing hard.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base {

class ICriticalSection {
 public:
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  virtual ~ICriticalSection() = default;
};

class CCriticalSection : public ICriticalSection {
 public:
  CCriticalSection();
  ~CCriticalSection() override;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() override;
  // Only the owning thread can leave; a Leave from any other thread (or with
  // nothing entered) is reported and changes nothing.
  void Leave() override;

  // Nesting depth of the owning thread (0 when free).
  int GetCount() const;
  bool IsOwnedByCurrentThread() const;

 private:
  // The outer hold, taken once by the first entry of a thread and given back
  // by its last leave: 0 free, 1 held, 2 held with a thread waiting for it.
  // Taken with one exchange while no other thread wants it.
  void Acquire();
  void Release();
  void WaitForRelease();

  std::atomic<std::uint32_t> m_state{0};
  // Written only by the thread that holds the section; read by any thread.
  std::atomic<DWORD> m_owner{0};
  std::atomic<int> m_count{0};
};

}  // namespace VeskGameSDK4th::Base
