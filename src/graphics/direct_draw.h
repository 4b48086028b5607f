// DirectDraw objects (one per window, listed by CDirectDrawManager) and their
// off-screen surfaces, which the DirectDraw surface backend keeps its pixels in.
#pragma once

#include <list>
#include <vector>

#include "base/critical_section.h"
#include "platform/d3d8/d3d8_types.h"
#include "platform/ddraw/ddraw.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::Base::Graphics {

class CDirectDraw;

// Owns one reference to a DirectDraw clipper bound to the window of the given CDirectDraw, or
// holds null if it could not be made.
class CDirectDrawClipper {
 public:
  explicit CDirectDrawClipper(CDirectDraw* direct_draw);
  virtual ~CDirectDrawClipper();
  CDirectDrawClipper(const CDirectDrawClipper&) = delete;
  CDirectDrawClipper& operator=(const CDirectDrawClipper&) = delete;

  IDirectDrawClipper* GetClipper() const { return m_pClipper; }

 private:
  IDirectDrawClipper* m_pClipper = nullptr;
};

// Owns the DirectDraw interface, the clipper and one COM initialisation for a window. Construction
// may fail, so check GetInterface() before use.
class CDirectDraw {
 public:
  explicit CDirectDraw(HWND window);
  virtual ~CDirectDraw();
  CDirectDraw(const CDirectDraw&) = delete;
  CDirectDraw& operator=(const CDirectDraw&) = delete;

  // On failure the level and IsFullScreen() stay as they were.
  bool SetCooperativeLevel(DWORD flags);

  HWND GetHWnd() const { return m_hWnd; }
  // Borrowed: no reference is added, and the pointer ends with this object.
  IDirectDraw7* GetInterface() const { return m_pDirectDraw; }
  CDirectDrawClipper* GetClipper() const { return m_pClipper; }
  bool IsFullScreen() const { return m_bFullScreen; }

 private:
  bool _Initialize();
  bool _CreateClipper();

  HWND m_hWnd;
  IDirectDraw7* m_pDirectDraw = nullptr;
  CDirectDrawClipper* m_pClipper = nullptr;
  bool m_bFullScreen = false;
};

// Owns the listed objects and allows one per window; its lock guards the list, not the objects
// handed out.
class CDirectDrawManager {
 public:
  static CDirectDrawManager* GetInstance();

  bool Initialize(HWND window);
  CDirectDraw* GetDirectDraw(HWND window);
  void Finalize(HWND window);

  CDirectDrawManager();
  ~CDirectDrawManager();
  CDirectDrawManager(const CDirectDrawManager&) = delete;
  CDirectDrawManager& operator=(const CDirectDrawManager&) = delete;

 private:
  std::list<CDirectDraw*> m_List;
  CCriticalSection m_Lock;
};

// What a surface offers to its users and to other surfaces as a copy source. Only GetDDSurface()
// exposes the DirectDraw surface underneath.
class IDDrawSurface {
 public:
  virtual void Release() = 0;
  virtual SIZE GetSize() = 0;
  virtual D3DFORMAT GetFormat() = 0;
  virtual bool SetExtra(void* value) = 0;
  virtual void* GetExtra() = 0;
  virtual HDC GetDC() = 0;
  virtual bool ReleaseDC() = 0;
  virtual bool Lock() = 0;
  virtual bool Unlock() = 0;
  virtual void* GetBits() = 0;
  virtual int GetPitch() = 0;
  virtual bool Blt(IDDrawSurface* source, RECT* dest_rect, RECT* source_rect, bool use_source_key) = 0;
  virtual bool BltFast(IDDrawSurface* source, int x, int y, RECT* source_rect, bool use_source_key) = 0;
  virtual bool IsCreated() = 0;
  virtual bool IsLost() = 0;
  virtual bool Restore() = 0;
  virtual bool IsSystemMemory() = 0;
  // No reference is added; the pointer is valid until Release().
  virtual IDirectDrawSurface7* GetDDSurface() = 0;
  virtual ~IDDrawSurface() = default;
};

// An off-screen surface that starts empty and gets its pixels from CreateOffscreen or Create. It
// does not own its CDirectDraw and can outlive it.
class CDirectDrawSurface : public IDDrawSurface {
 public:
  explicit CDirectDrawSurface(CDirectDraw* owner);
  ~CDirectDrawSurface() override;
  CDirectDrawSurface(const CDirectDrawSurface&) = delete;
  CDirectDrawSurface& operator=(const CDirectDrawSurface&) = delete;

  void Release() override;
  SIZE GetSize() override { return SIZE{m_Width, m_Height}; }
  D3DFORMAT GetFormat() override;
  // Extra data is not supported here: the value is ignored, and GetExtra() stays null.
  bool SetExtra(void*) override { return false; }
  void* GetExtra() override { return m_pExtra; }
  HDC GetDC() override;
  bool ReleaseDC() override;
  bool Lock() override;
  bool Unlock() override;
  // Null unless locked, so pixels cannot be reached through a device context alone.
  void* GetBits() override { return m_bLocked ? m_LockDesc.lpSurface : nullptr; }
  // Bytes from one row to the next, which may be more than the width needs. Step by this value and
  // not by width times pixel size.
  int GetPitch() override { return m_bLocked ? m_LockDesc.lPitch : 0; }
  bool Blt(IDDrawSurface* source, RECT* dest_rect, RECT* source_rect, bool use_source_key) override;
  bool BltFast(IDDrawSurface* source, int x, int y, RECT* source_rect, bool use_source_key) override;
  bool IsCreated() override { return m_pSurface != nullptr; }
  bool IsLost() override;
  bool Restore() override;
  bool IsSystemMemory() override { return m_bSystemMemory; }
  IDirectDrawSurface7* GetDDSurface() override { return m_pSurface; }
  // Picks the flags and the memory for a plain off-screen surface, then goes through Create.
  virtual bool CreateOffscreen(int width, int height, D3DFORMAT format, bool system_memory);
  // Takes raw DirectDraw flags and capabilities; system_memory is only recorded and must agree
  // with caps.
  virtual bool Create(int width, int height, D3DFORMAT format, bool system_memory, DWORD flags, DWORD caps);

  CDirectDraw* GetOwner() const { return m_pOwner; }

 private:
  friend class CDirectDrawSurfaceManager;
  // The owner is going: forget it, so the surface is never created on it again.
  void _Detach() { m_pOwner = nullptr; }

  // Not owned; null once the owner has released its surfaces.
  CDirectDraw* m_pOwner;
  IDirectDrawSurface7* m_pSurface = nullptr;
  bool m_bSystemMemory = false;
  // 15, 16, 24 or 32 as a rule, and 0 while there is no surface; GetFormat() is derived from it.
  int m_Depth = 0;
  int m_Width = 0;
  int m_Height = 0;
  void* m_pExtra = nullptr;
  // Filled by Lock and zeroed by Unlock.
  DDSURFACEDESC2 m_LockDesc{};
  bool m_bLocked = false;
  // The context currently out, or null; while it is set, Lock refuses.
  HDC m_hDC = nullptr;
};

// Knows which surfaces belong to which CDirectDraw without owning either. Its lock is held across
// ReleaseAll, and changes made from inside that walk are put off until it ends.
class CDirectDrawSurfaceManager {
 public:
  static CDirectDrawSurfaceManager* GetInstance();

  void Register(CDirectDrawSurface* surface, CDirectDraw* owner);
  void Unregister(CDirectDrawSurface* surface);
  // Releases every live surface of the owner; they stay registered, empty.
  void ReleaseAll(CDirectDraw* owner);
  // Surfaces registered for the owner (tests and diagnostics).
  int Count(CDirectDraw* owner);

  CDirectDrawSurfaceManager() = default;
  ~CDirectDrawSurfaceManager() = default;
  CDirectDrawSurfaceManager(const CDirectDrawSurfaceManager&) = delete;
  CDirectDrawSurfaceManager& operator=(const CDirectDrawSurfaceManager&) = delete;

 private:
  struct Entry {
    CDirectDrawSurface* surface;
    // Used as a key for matching and not dereferenced; null after the owner's ReleaseAll.
    CDirectDraw* owner;
    // False for a surface that went away during a walk; the entry is erased when the walk ends.
    bool alive;
  };
  std::vector<Entry> m_Registry;
  std::vector<Entry> m_Pending;
  bool m_bWalking = false;
  // The surface ReleaseAll is working on, null between visits.
  CDirectDrawSurface* m_pVisiting = nullptr;
  CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base::Graphics
