/*
 * Keeps DirectDraw surfaces as DIB sections and does blits on the CPU, with failures and surface
 * loss that can be provoked on demand. CreateDirectDraw hands out a DirectDraw object that must
 * pass Initialize before it creates surfaces or changes the mode; a mode change also needs the
 * exclusive cooperative level. CreateSurface checks the request, builds the bitmap and passes it
 * to a Surface, whose Blt and BltFast both end in Copy. One process-wide State, under its mutex,
 * holds the armed failures that ShouldFail uses up and the video-memory surfaces that
 * LoseVideoSurfaces marks. Objects start with one reference, owned by the creator, and delete
 * themselves on the last Release.
 */
#include "platform/ddraw/ddraw.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/dib_section.h"
#include "platform/ddraw/texture_memory.h"
#include "platform/win32/display_modes.h"

namespace platform::ddraw {

namespace {

struct State {
  std::mutex mutex;
  // Failures still to deliver, by method name; an entry that has run down to 0 stays and has no
  // effect.
  std::map<std::string, int> failures;
  // Raw pointers without a reference: the Surface constructor enters itself and the destructor
  // takes itself out.
  std::set<class Surface*> video_surfaces;
};

// Allocated once and never freed, so a surface released during static destruction still finds a
// live mutex and set.
State& S() {
  static auto* s = new State;
  return *s;
}

// Uses up one armed failure: with a count of 2, two calls return true and the third returns false.
// It takes the state mutex, which is not recursive, so callers must not hold it.
bool ShouldFail(const char* method) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto it = S().failures.find(method);
  if (it == S().failures.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

class Clipper final : public IDirectDrawClipper {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT SetHWnd(DWORD, HWND window) override {
    if (ShouldFail("SetHWnd")) return DDERR_GENERIC;
    window_ = window;
    return DD_OK;
  }
  HRESULT GetHWnd(HWND* window) override {
    if (!window) return DDERR_INVALIDPARAMS;
    *window = window_;
    return DD_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  HWND window_ = nullptr;
};

// 15-bit pixels occupy two bytes, but 15 / 8 would give 1, hence the special case.
int BytesPerPixel(int bpp) { return bpp == 15 ? 2 : bpp / 8; }

class Surface final : public IDirectDrawSurface7 {
 public:
  Surface(HBITMAP bitmap, gdi::DibSection* dib, const DDPIXELFORMAT& pf, DWORD caps)
      : bitmap_(bitmap), dib_(dib), format_(pf), caps_(caps) {
    if (caps_ & DDSCAPS_VIDEOMEMORY) {
      std::lock_guard<std::mutex> lock(S().mutex);
      S().video_surfaces.insert(this);
    }
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  // Locks the whole surface only, so a rectangle is refused. The flags are ignored: a busy surface
  // returns at once instead of waiting. The pointer leads straight into the bitmap's pixels, and
  // blits and GetDC are refused until Unlock.
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) override {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || rect) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (locked_ || dc_) return DDERR_SURFACEBUSY;
    if (ShouldFail("Lock")) return DDERR_GENERIC;
    Describe(desc);
    desc->dwFlags |= DDSD_PITCH | DDSD_LPSURFACE;
    desc->lPitch = dib_->pitch;
    desc->lpSurface = dib_->bits;
    locked_ = true;
    return DD_OK;
  }
  HRESULT Unlock(RECT*) override {
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    return DD_OK;
  }
  // One device context at a time, and not while locked. The bitmap stays selected in it until
  // ReleaseDC, which needs old_bitmap_ to undo the selection.
  HRESULT GetDC(HDC* dc) override {
    if (!dc) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (dc_) return DDERR_DCALREADYCREATED;
    if (locked_) return DDERR_SURFACEBUSY;
    if (ShouldFail("GetDC")) return DDERR_GENERIC;
    HDC made = CreateCompatibleDC(nullptr);
    if (!made) return DDERR_GENERIC;
    old_bitmap_ = SelectObject(made, bitmap_);
    dc_ = made;
    *dc = made;
    return DD_OK;
  }
  HRESULT ReleaseDC(HDC dc) override {
    if (!dc_ || dc != dc_) return DDERR_NODC;
    // GDI wants the bitmap out of the context before either of them is deleted.
    SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
    dc_ = nullptr;
    return DD_OK;
  }
  HRESULT Blt(RECT* dest_rect, IDirectDrawSurface7* source, RECT* source_rect, DWORD flags, DDBLTFX*) override {
    // Unchecked cast: the source must be a surface made by CreateSurface here.
    auto* src = static_cast<Surface*>(source);
    if (!src) return DDERR_INVALIDPARAMS;
    // A null rectangle stands for the whole surface, on either side.
    RECT d = dest_rect ? *dest_rect : RECT{0, 0, dib_->width, dib_->height};
    RECT s = source_rect ? *source_rect : RECT{0, 0, src->dib_->width, src->dib_->height};
    return Copy(src, d, s, (flags & DDBLT_KEYSRC) != 0);
  }
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* source_rect, DWORD flags) override {
    auto* src = static_cast<Surface*>(source);
    if (!src) return DDERR_INVALIDPARAMS;
    RECT s = source_rect ? *source_rect : RECT{0, 0, src->dib_->width, src->dib_->height};
    // The destination takes the source's size, so BltFast does not scale: x = 10 with a source 64
    // wide covers columns 10 to 73.
    RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + s.right - s.left,
           static_cast<LONG>(y) + s.bottom - s.top};
    return Copy(src, d, s, (flags & DDBLTFAST_SRCCOLORKEY) != 0);
  }
  HRESULT IsLost() override { return lost_ ? DDERR_SURFACELOST : DD_OK; }
  // Clears the flag only; the bitmap was never freed, so the old pixels are still there.
  HRESULT Restore() override {
    lost_ = false;
    return DD_OK;
  }
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    if (ShouldFail("GetSurfaceDesc")) return DDERR_GENERIC;
    Describe(desc);
    return DD_OK;
  }
  // A null key removes the current one, after which keyed blits from this surface fail with
  // DDERR_NOCOLORKEY.
  HRESULT SetColorKey(DWORD, DDCOLORKEY* key) override {
    has_key_ = key != nullptr;
    if (key) key_ = *key;
    return DD_OK;
  }
  void MarkLost() { lost_ = true; }

 private:
  ~Surface() override {
    {
      // Leaves the set before anything is torn down, so LoseVideoSurfaces cannot reach a
      // half-destroyed surface. For system-memory surfaces the erase finds nothing.
      std::lock_guard<std::mutex> lock(S().mutex);
      S().video_surfaces.erase(this);
    }
    if (dc_) ReleaseDC(dc_);
    DeleteObject(bitmap_);
  }

  void Describe(DDSURFACEDESC2* desc) const {
    // Wipes the caller's structure, dwSize included, which is why the size is written again.
    // lpSurface stays null unless Lock fills it in.
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof(DDSURFACEDESC2);
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
    desc->dwWidth = static_cast<DWORD>(dib_->width);
    desc->dwHeight = static_cast<DWORD>(dib_->height);
    desc->lPitch = dib_->pitch;
    desc->ddpfPixelFormat = format_;
    desc->ddsCaps.dwCaps = caps_;
  }

  // Same depth on both sides; nearest-pixel scaling when the sizes differ.
  HRESULT Copy(Surface* src, RECT d, RECT s, bool keyed) {
    if (lost_ || src->lost_) return DDERR_SURFACELOST;
    if (locked_ || src->locked_ || dc_ || src->dc_) return DDERR_SURFACEBUSY;
    if (keyed && !src->has_key_) return DDERR_NOCOLORKEY;
    // Pixels are copied as raw bytes without conversion, so the depths must agree.
    if (src->format_.dwRGBBitCount != format_.dwRGBBitCount) return DDERR_INVALIDPIXELFORMAT;
    const int sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return DDERR_INVALIDPARAMS;
    // Rectangles that reach outside a surface are refused, not clipped; the pointer arithmetic
    // below relies on it.
    if (s.left < 0 || s.top < 0 || s.right > src->dib_->width || s.bottom > src->dib_->height)
      return DDERR_INVALIDPARAMS;
    if (d.left < 0 || d.top < 0 || d.right > dib_->width || d.bottom > dib_->height) return DDERR_INVALIDPARAMS;
    const int bpp = BytesPerPixel(static_cast<int>(format_.dwRGBBitCount));
    std::vector<BYTE> copy;  // the source may be this surface
    const BYTE* sbits = src->dib_->bits;
    // Reading from a snapshot keeps overlapping rectangles from picking up pixels this blit has
    // already written.
    if (src == this) {
      copy.assign(dib_->bits, dib_->bits + static_cast<std::size_t>(dib_->pitch) * dib_->height);
      sbits = copy.data();
    }
    // Leaves the unused top byte of a 32-bit pixel out of the key comparison.
    const DWORD mask = bpp == 4 ? 0xFFFFFFu : (bpp == 3 ? 0xFFFFFFu : 0xFFFFu);
    for (int y = 0; y < dh; ++y) {
      // Rounds down, so the row stays inside the source: 2 rows stretched to 4 read 0, 0, 1, 1,
      // and 4 shrunk to 2 read 0, 2.
      const int sy = s.top + static_cast<int>(static_cast<long long>(y) * sh / dh);
      const BYTE* srow = sbits + static_cast<std::ptrdiff_t>(sy) * src->dib_->pitch;
      BYTE* drow = dib_->bits + static_cast<std::ptrdiff_t>(d.top + y) * dib_->pitch;
      for (int x = 0; x < dw; ++x) {
        const int sx = s.left + static_cast<int>(static_cast<long long>(x) * sw / dw);
        const BYTE* sp = srow + sx * bpp;
        if (keyed) {
          DWORD v = 0;
          std::memcpy(&v, sp, static_cast<std::size_t>(bpp));
          // Only the low value of the key counts, as a single colour rather than a range. A match
          // leaves the destination pixel untouched.
          if ((v & mask) == (src->key_.dwColorSpaceLowValue & mask)) continue;
        }
        std::memcpy(drow + (d.left + x) * bpp, sp, static_cast<std::size_t>(bpp));
      }
    }
    return DD_OK;
  }

  std::atomic<ULONG> refs_{1};
  HBITMAP bitmap_;
  gdi::DibSection* dib_;
  DDPIXELFORMAT format_;
  DWORD caps_;
  bool locked_ = false;
  bool lost_ = false;
  HDC dc_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  bool has_key_ = false;
  DDCOLORKEY key_{};
};

class DirectDraw final : public IDirectDraw7 {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT Initialize(GUID* driver) override {
    if (initialized_) return DDERR_ALREADYINITIALIZED;
    // The driver pointer only selects which armed failure applies; it is not dereferenced.
    if (ShouldFail(driver == DDCREATE_EMULATIONONLY ? "InitializeHEL" : "Initialize")) return DDERR_GENERIC;
    initialized_ = true;
    return DD_OK;
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    if (!initialized_) return DDERR_NOTINITIALIZED;
    // Full screen needs both the exclusive flag and a window: flags 0x1 alone fail, 0x11 with a
    // window pass.
    if ((flags & DDSCL_FULLSCREEN) && (!(flags & DDSCL_EXCLUSIVE) || !window)) return DDERR_INVALIDPARAMS;
    if (ShouldFail("SetCooperativeLevel")) return DDERR_GENERIC;
    exclusive_ = (flags & DDSCL_EXCLUSIVE) != 0;
    return DD_OK;
  }
  HRESULT CreateClipper(DWORD, IDirectDrawClipper** clipper, void*) override {
    if (!clipper) return DDERR_INVALIDPARAMS;
    if (ShouldFail("CreateClipper")) return DDERR_GENERIC;
    *clipper = new Clipper;
    return DD_OK;
  }
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, void*) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD) override {
    if (!initialized_) return DDERR_NOTINITIALIZED;
    if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // A refresh rate of 0 leaves the frequency field out of the request, so no particular rate is
    // demanded.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | (refresh ? DM_DISPLAYFREQUENCY : 0);
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = bpp;
    mode.dmDisplayFrequency = refresh;
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return DDERR_INVALIDMODE;
    changed_ = true;
    return DD_OK;
  }
  HRESULT RestoreDisplayMode() override {
    if (!initialized_) return DDERR_NOTINITIALIZED;
    // Without a successful SetDisplayMode before it, this does nothing and succeeds, so the
    // destructor can call it regardless.
    if (changed_) {
      changed_ = false;
      if (ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL) return DDERR_GENERIC;
    }
    return DD_OK;
  }
  HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override {
    if (!caps) return DDERR_INVALIDPARAMS;
    if (!initialized_) return DDERR_NOTINITIALIZED;
    if (ShouldFail("GetAvailableVidMem")) return DDERR_GENERIC;
    // GetTextureMemory refuses null pointers, while total and free are optional here, so locals
    // take the figures first.
    DWORD t = 0, f = 0;
    if (!platform::GetTextureMemory(&t, &f)) return DDERR_GENERIC;
    if (total) *total = t;
    if (free) *free = f;
    return DD_OK;
  }

 private:
  ~DirectDraw() override {
    if (initialized_) RestoreDisplayMode();
  }
  std::atomic<ULONG> refs_{1};
  bool initialized_ = false;
  bool exclusive_ = false;
  bool changed_ = false;
};

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, void*) {
  if (!desc || !out || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!initialized_) return DDERR_NOTINITIALIZED;
  const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_CAPS;
  // With at most 16384 pixels a side, the largest 32-bit surface takes 16384 * 16384 * 4 bytes, 1
  // GiB, which still fits a signed 32-bit size.
  if ((desc->dwFlags & need) != need || desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > 16384 ||
      desc->dwHeight > 16384)
    return DDERR_INVALIDPARAMS;
  DWORD caps = desc->ddsCaps.dwCaps;
  if (!(caps & DDSCAPS_OFFSCREENPLAIN)) return DDERR_INVALIDPARAMS;
  // Checked before the general failure, and only for video-memory requests, so a system-memory
  // request does not use up an armed "CreateSurfaceVideo".
  if ((caps & DDSCAPS_VIDEOMEMORY) && ShouldFail("CreateSurfaceVideo")) return DDERR_OUTOFVIDEOMEMORY;
  if (ShouldFail("CreateSurface")) return DDERR_GENERIC;
  if (!(caps & DDSCAPS_VIDEOMEMORY)) caps |= DDSCAPS_SYSTEMMEMORY;

  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  pf.dwFlags = DDPF_RGB;
  if (desc->dwFlags & DDSD_PIXELFORMAT) {
    const DDPIXELFORMAT& asked = desc->ddpfPixelFormat;
    if (!(asked.dwFlags & DDPF_RGB)) return DDERR_INVALIDPIXELFORMAT;
    pf.dwRGBBitCount = asked.dwRGBBitCount;
    pf.dwRBitMask = asked.dwRBitMask;
    pf.dwGBitMask = asked.dwGBitMask;
    pf.dwBBitMask = asked.dwBBitMask;
  } else {
    const int desktop = gdi::GetDesktopBitsPerPixel();
    // Without a requested format the desktop's depth decides: 8 or 16 bits give 16-bit 565, 32
    // bits give 888.
    pf.dwRGBBitCount = desktop <= 16 ? 16 : static_cast<DWORD>(desktop);
    if (pf.dwRGBBitCount == 16) {
      pf.dwRBitMask = 0xF800;
      pf.dwGBitMask = 0x7E0;
      pf.dwBBitMask = 0x1F;
    } else {
      pf.dwRBitMask = 0xFF0000;
      pf.dwGBitMask = 0xFF00;
      pf.dwBBitMask = 0xFF;
    }
  }
  const bool masks565 = pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x7E0 && pf.dwBBitMask == 0x1F;
  const bool masks555 = pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x3E0 && pf.dwBBitMask == 0x1F;
  const bool masks888 = pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF;
  const bool ok = (pf.dwRGBBitCount == 16 && (masks565 || masks555)) ||
                  ((pf.dwRGBBitCount == 24 || pf.dwRGBBitCount == 32) && masks888);
  if (!ok) return DDERR_INVALIDPIXELFORMAT;

  // The three masks must follow the header directly, where BI_BITFIELDS expects them.
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = static_cast<LONG>(desc->dwWidth);
  // A negative height makes the bitmap top-down, so row 0 lies at the start of the bits, as Lock
  // and Copy assume.
  info.header.biHeight = -static_cast<LONG>(desc->dwHeight);
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(pf.dwRGBBitCount);
  // BI_BITFIELDS is defined for 16 and 32 bits only; 24-bit pixels have a fixed layout.
  info.header.biCompression = pf.dwRGBBitCount == 24 ? BI_RGB : BI_BITFIELDS;
  info.masks[0] = pf.dwRBitMask;
  info.masks[1] = pf.dwGBitMask;
  info.masks[2] = pf.dwBBitMask;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  gdi::DibSection* dib = gdi::DibSectionFromHandle(bitmap);
  if (!bitmap || !dib) {
    // No Surface owns the bitmap yet, so it has to be freed here.
    if (bitmap) DeleteObject(bitmap);
    return DDERR_OUTOFMEMORY;
  }
  *out = new Surface(bitmap, dib, pf, caps);
  return DD_OK;
}

}  // namespace

HRESULT CreateDirectDraw(IDirectDraw7** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (ShouldFail("CreateDirectDraw")) return DDERR_GENERIC;
  *out = new DirectDraw;
  return DD_OK;
}

void FailNextCalls(const char* method, int times) {
  std::lock_guard<std::mutex> lock(S().mutex);
  // Replaces the count still pending instead of adding to it; a count of 0 disarms the method.
  S().failures[method] = times;
}

void ClearInjectedFailures() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().failures.clear();
}

// Holding the mutex keeps surfaces from entering or leaving the set during the walk. Surfaces
// created afterwards are not affected, and each marked one stays lost until its Restore.
void LoseVideoSurfaces() {
  std::lock_guard<std::mutex> lock(S().mutex);
  for (Surface* s : S().video_surfaces) s->MarkLost();
}

}  // namespace platform::ddraw
