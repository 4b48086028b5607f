// CTextureMulti: a picture of any size as a grid of power-of-two device
// textures. A picture larger than the device allows, or one that would waste
// much memory raised to a power of two, is split into several tiles. It
// remembers where its picture came from, to build it again after a device
// reset or an explicit save.
#pragma once

#include <string>
#include <vector>

#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics {

class CTextureMulti : public IImageTexture {
 public:
  // The tile sides of one axis of `side` pixels under the limit `limit`:
  // one power of two when it wastes little, else halving powers of two and a
  // last side of at least 32 (130 -> 128 + 32; 800 -> 512 + 256 + 32).
  static std::vector<int> GetTileSides(int side, int limit);

  CTextureMulti() = default;
  ~CTextureMulti() override;

  void Release() override;
  bool IsCreated() const override;
  D3DFORMAT GetFormat() const override;
  D3DPOOL GetPool() const override;
  SIZE GetTileCount() const override;
  SIZE GetTileSize(int column, int row) const override;
  SIZE GetSize() const override;
  SIZE GetTileTextureSize(int column, int row) const override;
  SIZE GetTotalTextureSize() const override;
  CD3DTexture* GetTile(int column, int row) const override;
  void SaveAndRelease() override;
  void RecreateSaved() override;

  // A format of A8R8G8B8 or X8R8G8B8 whose tiles cannot be made is tried once
  // more in A4R4G4B4.
  bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) override;
  // Every tile wider or taller than its part of the picture repeats the
  // part's last column and row once, so filtering at a tile's edge does not
  // pull in the padding.
  bool CreateFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;
  // A file that cannot be loaded leaves the texture as it was.
  bool CreateFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;

  // Not made, but made by the end of the next device reset: released for
  // that reset, or a managed picture of a file asked for while the device
  // was lost. Such a picture answers false to its creation and tells its
  // size meanwhile.
  bool IsWaitingForDevice() const;

  void ReleaseForReset() override;
  void RestoreAfterReset() override;

  const std::string& GetSourceFileName() const { return m_FileName; }

 private:
  struct CreationRecord {
    bool resetSaved = false;
    bool explicitlySaved = false;
    std::string fileName;
    int width = 0;
    int height = 0;
    int format = 0;
    int pool = 0;
    bool colorKey = false;
    bool managed = false;
  };

  CreationRecord _BuildRecord(bool resetSaved, bool explicitlySaved) const;
  // On a lost device, a managed picture of a file keeps what makes it again
  // and registers, as if released for the reset; true when it waits so.
  bool _WaitForDevice(const std::string& fileName, int width, int height, D3DFORMAT format, D3DPOOL pool,
                      bool colorKey);
  void _Recreate(const CreationRecord& record);
  // The square-only demand and the two side limits of the device.
  bool _ReadLimits(bool* squareOnly, int* maxWidth, int* maxHeight) const;
  void _DeleteTiles();

  std::vector<CD3DTexture*> m_Tiles;  // owned; tile (c, r) at c + r * columns
  int m_Columns = 0;
  int m_Rows = 0;
  int m_Width = 0;
  int m_Height = 0;
  int m_TotalWidth = 0;
  int m_TotalHeight = 0;
  std::string m_FileName;
  bool m_bColorKey = false;
  CreationRecord m_Record;
};

}  // namespace VeskGameSDK4th::Base::Graphics
