// Textures of exactly one tile: CTextureSingle owns its device texture;
// CTextureSingleInD3DWrapperNonOwner lets a device texture owned elsewhere be
// drawn through the ITexture draws without copying it.
#pragma once

#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics {

class CTextureSingle : public IImageTexture {
 public:
  CTextureSingle();
  ~CTextureSingle() override;

  void Release() override;
  bool IsCreated() const override { return m_Tile.IsCreated(); }
  D3DFORMAT GetFormat() const override { return m_Tile.GetFormat(); }
  D3DPOOL GetPool() const override { return m_Tile.GetPool(); }
  SIZE GetTileCount() const override { return {1, 1}; }
  SIZE GetTileSize(int, int) const override { return m_Tile.GetSize(); }
  SIZE GetSize() const override { return m_Tile.GetSize(); }
  SIZE GetTileTextureSize(int, int) const override { return m_Tile.GetTextureSize(); }
  SIZE GetTotalTextureSize() const override { return m_Tile.GetTextureSize(); }
  CD3DTexture* GetTile(int, int) const override { return const_cast<CD3DTexture*>(&m_Tile); }
  void SaveAndRelease() override { m_Tile.SaveAndRelease(); }
  void RecreateSaved() override { m_Tile.RecreateSaved(); }

  // Only a texture made by size registers for restore; one made from a
  // picture relies on its pool to keep its content across a reset.
  bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) override;
  bool CreateFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;
  bool CreateFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;

  void ReleaseForReset() override { m_Tile.ReleaseForReset(); }
  void RestoreAfterReset() override { m_Tile.RestoreAfterReset(); }

 private:
  CD3DTexture m_Tile;
};

// Reads the wrapped pointer at every call, so one wrapper can be pointed at
// another texture between draws. Never creates, releases or restores.
class CTextureSingleInD3DWrapperNonOwner : public ITexture {
 public:
  explicit CTextureSingleInD3DWrapperNonOwner(CD3DTexture* texture = nullptr) : m_pTexture(texture) {}
  ~CTextureSingleInD3DWrapperNonOwner() override = default;

  void SetTexture(CD3DTexture* texture) { m_pTexture = texture; }
  CD3DTexture* GetTexture() const { return m_pTexture; }

  void Release() override {}
  bool IsCreated() const override { return m_pTexture != nullptr && m_pTexture->IsCreated(); }
  D3DFORMAT GetFormat() const override { return m_pTexture ? m_pTexture->GetFormat() : D3DFMT_UNKNOWN; }
  D3DPOOL GetPool() const override { return m_pTexture ? m_pTexture->GetPool() : D3DPOOL_DEFAULT; }
  SIZE GetTileCount() const override { return {1, 1}; }
  SIZE GetTileSize(int, int) const override { return GetSize(); }
  SIZE GetSize() const override { return m_pTexture ? m_pTexture->GetSize() : SIZE{0, 0}; }
  SIZE GetTileTextureSize(int, int) const override { return GetTotalTextureSize(); }
  SIZE GetTotalTextureSize() const override { return m_pTexture ? m_pTexture->GetTextureSize() : SIZE{0, 0}; }
  CD3DTexture* GetTile(int, int) const override { return m_pTexture; }
  void SaveAndRelease() override {
    if (m_pTexture) m_pTexture->SaveAndRelease();
  }
  void RecreateSaved() override {
    if (m_pTexture) m_pTexture->RecreateSaved();
  }

  void ReleaseForReset() override {}
  void RestoreAfterReset() override {}
  void Discard() override {}

 private:
  CD3DTexture* m_pTexture;
};

}  // namespace VeskGameSDK4th::Base::Graphics
