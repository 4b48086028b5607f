// The registry of created, managed 2D surfaces and their owner windows. Built
// on first use and kept for the whole run, so that surfaces released during
// exit still find it.
#pragma once

#include <vector>

#include "base/critical_section.h"
#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

class CSurfaceManager {
 public:
  static CSurfaceManager& GetInstance();

  // Adds a managed surface (an unmanaged one is ignored).
  void Register(ISurface* surface);
  // Removes the first entry of the surface; an unknown surface is ignored.
  void Unregister(ISurface* surface);

  bool IsRegistered(const ISurface* surface);
  std::size_t GetCount();

 private:
  struct Entry {
    ISurface* surface;
    HWND hwnd;
  };
  CSurfaceManager() = default;
  CCriticalSection m_Lock;
  std::vector<Entry> m_Registry;
};

}  // namespace VeskGameSDK4th::Base::Graphics
