// CDIB: a surface whose pixels are a plain memory block, with an optional
// alpha plane. The base of the DIB-section surface.
#pragma once

#include <string>

#include "pixel/surface.h"

namespace VeskGameSDK4th::Base::Graphics {

class CDIB : public ISurfaceImage {
 public:
  CDIB() = default;
  ~CDIB() override;

  void Release() override;
  bool IsCreated() const override { return m_pBits != nullptr; }
  bool IsColorKeyEnabled() const override { return m_bColorKey; }
  bool HasAlphaPlane() const override { return m_pAlpha != nullptr; }
  SIZE GetSize() const override { return {m_Width, m_Height}; }
  D3DFORMAT GetFormat() const override { return m_Format; }
  HBITMAP GetHandle() const override { return nullptr; }
  int GetSurfaceType() const override { return kSurfaceTypeDIB; }
  HDC GetDC() override { return nullptr; }
  void ReleaseDC() override {}
  bool Lock() override { return true; }
  void Unlock() override {}
  void* GetBits() override { return m_pBits; }
  BYTE* GetAlphaBits() override { return m_pAlpha; }
  int GetPitch() const override { return m_Pitch; }
  int GetAlphaPitch() const override { return m_AlphaPitch; }
  bool Recreate() override;

  // Fails, leaving the surface empty, for a non-positive size, a format outside
  // the ten (also a display format that does not resolve to one) or a failed
  // allocation. The pixel contents are zero.
  bool Create(int width, int height, bool alphaPlane, bool colorKey, D3DFORMAT format, int extra) override;
  bool CreateFromFile(const std::string& path, bool colorKey, D3DFORMAT format, int extra) override;

  const std::string& GetFileName() const { return m_FileName; }

 protected:
  // Resolves the display pseudo-format from the desktop's colour depth: 15 and
  // 16 bits give R5G6B5, 24 R8G8B8, 32 X8R8G8B8; any other depth leaves it.
  static D3DFORMAT ResolveDisplayFormat(D3DFORMAT format);
  // Keeps the creation arguments and computes the pitch (rows of 4-byte
  // multiples); false when the size or format cannot make a surface.
  bool _SetLayout(int width, int height, bool colorKey, D3DFORMAT format);
  bool _AllocateAlpha(int width, int height);
  // Converts a loaded image into the created pixels (and copies its plane).
  bool _LoadImage(const std::string& path, bool colorKey, D3DFORMAT format, int extra);
  void _ResetFields();

  BYTE* m_pBits = nullptr;
  BYTE* m_pAlpha = nullptr;
  int m_Width = 0;
  int m_Height = 0;
  D3DFORMAT m_Format = D3DFMT_UNKNOWN;
  bool m_bDisplayFormat = false;
  int m_Pitch = 0;
  int m_AlphaPitch = 0;
  bool m_bColorKey = false;
  std::string m_FileName;
};

}  // namespace VeskGameSDK4th::Base::Graphics
