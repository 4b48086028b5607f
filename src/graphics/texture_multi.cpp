/*
 * Builds a picture out of a grid of power-of-two CD3DTexture tiles and makes it again after a
 * device reset or an explicit save. A creation takes the resource lock, empties the texture
 * through Release, reads the device limits, cuts both axes into sides and makes the tiles row by
 * row; only then does it set the counts and sizes and register for restoring. A failure on the way
 * releases everything, so no partial grid remains. Release also blanks m_Record, so the save paths
 * build their record first, then release, then store it.
 */
#include "graphics/texture_multi.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/critical_lock.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/device_caps.h"

namespace VeskGameSDK4th::Base::Graphics {

namespace {

// Upper bound on a tile side, even where the device allows larger textures.
constexpr int kMaxTextureSide = 2048;
// Keeps the last tile from becoming a sliver: 1030 pixels give 1024 + 32, not 1024 + 8.
constexpr int kMinSplitSide = 32;

// Returns an exact power unchanged and 1 for 0: 128 -> 128, 130 -> 256. In 64 bits, p cannot
// overflow for a side that came from an int.
std::uint64_t PowerOfTwoAtLeast(std::uint64_t value) {
  std::uint64_t p = 1;
  while (p < value) p <<= 1;
  return p;
}

// A4R4G4B4 itself is not accepted here, which ends the recursion of the two creations after one
// retry.
bool IsRetriedIn4444(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

// Clears the texels of a tw x th tile that the picture's copies leave alone:
// the picture's cw x ch part fills its top left, and with `edges` its last
// column and row are repeated once beside and below it (the corner texel
// is not). The copies write the rest, so the tile's bytes are those of a
// whole clear followed by the copies.
bool ClearPastThePicture(CD3DTexture* tile, int tw, int th, int cw, int ch, bool edges) {
  // For a 64 x 64 tile with a 50 x 40 part and edges, right is 51 and below is 41. The fills are
  // then (51,0)-(64,40), the rest of the repeated row with its corner at (50,40)-(64,41), and
  // (0,41)-(64,64).
  const bool column = edges && tw > cw, row = edges && th > ch;
  const int right = cw + (column ? 1 : 0), below = ch + (row ? 1 : 0);
  bool ok = true;
  if (right < tw) ok = tile->FillRect(0, RECT{right, 0, tw, ch});
  if (ok && row && cw < tw) ok = tile->FillRect(0, RECT{cw, ch, tw, ch + 1});
  if (ok && below < th) ok = tile->FillRect(0, RECT{0, below, tw, th});
  return ok;
}

}  // namespace

std::vector<int> CTextureMulti::GetTileSides(int side, int limit) {
  const std::uint64_t s = static_cast<std::uint64_t>(std::max(side, 0));
  const std::uint64_t m = static_cast<std::uint64_t>(std::max(limit, 0));
  const std::uint64_t p = PowerOfTwoAtLeast(s);
  // A single tile does when the limit allows it and the side is either under 128 or wastes less
  // than a sixteenth: 1000 wastes 24 of 1024, under 64, and stays whole, while 900 wastes 124 and
  // is split.
  if (p <= m && (s < 128 || p - s < p / 16)) return {static_cast<int>(p)};
  std::vector<int> sides;
  std::uint64_t t = std::max<std::uint64_t>(std::min(p / 2, m), kMinSplitSide);
  std::uint64_t covered = 0;
  if (t < s) {
    do {
      sides.push_back(static_cast<int>(t));
      covered += t;
      // t is halved once it no longer fits into the rest, and the loop stops when the new t would
      // reach the end, so at least one pixel is left for the last tile. 5000 under a limit of 2048
      // gives 2048 and 2048; then t = 1024 would reach 5120, and the last 904 pixels take a tile
      // of 1024.
      if (covered + t > s) t /= 2;
    } while (covered + t < s);
  }
  sides.push_back(static_cast<int>(std::max<std::uint64_t>(PowerOfTwoAtLeast(s - covered), kMinSplitSide)));
  return sides;
}

CTextureMulti::~CTextureMulti() { CTextureMulti::Release(); }

void CTextureMulti::_DeleteTiles() {
  for (CD3DTexture* tile : m_Tiles) {
    tile->Release();
    delete tile;
  }
  m_Tiles.clear();
}

// Brings the object back to its empty state, including any saved record. m_ColorKey and m_bManaged
// are not reset here, as the next creation reads them.
void CTextureMulti::Release() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  _UnregisterRestore();
  _DeleteTiles();
  m_bColorKey = false;
  m_FileName.clear();
  m_Record = CreationRecord{};
  m_Columns = m_Rows = m_Width = m_Height = m_TotalWidth = m_TotalHeight = 0;
}

bool CTextureMulti::IsCreated() const {
  CCriticalLock lock(&m_Lock);
  return !m_Tiles.empty();
}

D3DFORMAT CTextureMulti::GetFormat() const {
  CCriticalLock lock(&m_Lock);
  // All tiles are made with one format and pool, so the first answers for the grid.
  return m_Tiles.empty() ? D3DFMT_UNKNOWN : m_Tiles.front()->GetFormat();
}

D3DPOOL CTextureMulti::GetPool() const {
  CCriticalLock lock(&m_Lock);
  return m_Tiles.empty() ? D3DPOOL_DEFAULT : m_Tiles.front()->GetPool();
}

SIZE CTextureMulti::GetTileCount() const {
  CCriticalLock lock(&m_Lock);
  return {m_Columns, m_Rows};
}

SIZE CTextureMulti::GetTileSize(int column, int row) const {
  CCriticalLock lock(&m_Lock);
  // The lock is held over both GetTile, which takes it again, and the use of its result: the
  // pointer is good only until the next Release.
  const CD3DTexture* tile = GetTile(column, row);
  return tile ? tile->GetSize() : SIZE{0, 0};
}

SIZE CTextureMulti::GetSize() const {
  CCriticalLock lock(&m_Lock);
  return {m_Width, m_Height};
}

SIZE CTextureMulti::GetTileTextureSize(int column, int row) const {
  CCriticalLock lock(&m_Lock);
  const CD3DTexture* tile = GetTile(column, row);
  return tile ? tile->GetTextureSize() : SIZE{0, 0};
}

SIZE CTextureMulti::GetTotalTextureSize() const {
  CCriticalLock lock(&m_Lock);
  // Padding included: a picture 130 wide has columns of 128 and 32, so its total width is 160.
  return {m_TotalWidth, m_TotalHeight};
}

CD3DTexture* CTextureMulti::GetTile(int column, int row) const {
  CCriticalLock lock(&m_Lock);
  if (m_Tiles.empty() || column < 0 || column >= m_Columns || row < 0 || row >= m_Rows) return nullptr;
  return m_Tiles[static_cast<std::size_t>(column + row * m_Columns)];
}

bool CTextureMulti::_ReadLimits(bool* squareOnly, int* maxWidth, int* maxHeight) const {
  CD3DDeviceCaps* caps = GetDeviceCaps();
  if (caps == nullptr) return false;
  *squareOnly = caps->IsSquareOnly();
  *maxWidth = static_cast<int>(std::min<DWORD>(caps->GetMaxTextureWidth(), kMaxTextureSide));
  *maxHeight = static_cast<int>(std::min<DWORD>(caps->GetMaxTextureHeight(), kMaxTextureSide));
  return true;
}

bool CTextureMulti::Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // Comes before the checks, so a refused size also leaves the texture empty. Release takes the
  // same lock again on this thread.
  Release();
  bool squareOnly = false;
  int maxWidth = 0, maxHeight = 0;
  if (width < 1 || height < 1 || !_ReadLimits(&squareOnly, &maxWidth, &maxHeight)) return false;

  std::vector<int> columns, rows;
  if (!squareOnly) {
    columns = GetTileSides(width, maxWidth);
    rows = GetTileSides(height, maxHeight);
  } else {
    // Square tiles share one side for both axes, the power of two that holds the longer one, cut
    // to the smaller limit. 300 x 100 gives one tile of 512 x 512; 3000 x 500 under 2048 gives two
    // columns of 2048 and one row.
    const int q = static_cast<int>(std::min<std::uint64_t>(
        PowerOfTwoAtLeast(static_cast<std::uint64_t>(std::max(width, height))),
        static_cast<std::uint64_t>(std::min(maxWidth, maxHeight))));
    for (int x = 0; x < width; x += q) columns.push_back(q);
    for (int y = 0; y < height; y += q) rows.push_back(q);
  }
  for (int th : rows) {
    for (int tw : columns) {
      auto tile = std::make_unique<CD3DTexture>();
      // The grid is restored as a whole from its record, so a tile must not be restored on its
      // own.
      tile->SetManaged(false);
      if (!tile->Create(tw, th, format, pool, renderTarget)) {
        // The failed tile is not in m_Tiles yet, so it is freed separately from the finished ones;
        // the retry then starts from nothing.
        tile.reset();
        Release();
        return IsRetriedIn4444(format) && Create(width, height, D3DFMT_A4R4G4B4, pool, renderTarget);
      }
      m_Tiles.push_back(tile.release());
    }
  }
  m_Columns = static_cast<int>(columns.size());
  m_Rows = static_cast<int>(rows.size());
  m_TotalWidth = m_TotalHeight = 0;
  for (int tw : columns) m_TotalWidth += tw;
  for (int th : rows) m_TotalHeight += th;
  m_Width = width;
  m_Height = height;
  m_bColorKey = false;
  m_FileName.clear();
  _RegisterRestore(this);
  return true;
}

bool CTextureMulti::CreateFromImage(IImageFile* image, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  const SIZE size = image != nullptr ? image->GetSize() : SIZE{0, 0};
  const int width = static_cast<int>(size.cx), height = static_cast<int>(size.cy);
  // The picture is converted before the locks, so that a loader thread's
  // conversion does not hold up the device; with the key a released
  // texture answers, as the texture is released before it is made.
  CD3DSurface scratch;
  scratch.SetColorKey(m_ColorKey);
  bool converted = width >= 1 && height >= 1 && scratch.CreateFromImage(image, format, colorKey);

  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  Release();
  bool squareOnly = false;
  int maxWidth = 0, maxHeight = 0;
  if (image == nullptr || !_ReadLimits(&squareOnly, &maxWidth, &maxHeight)) return false;
  if (width < 1 || height < 1) return false;
  // The device may have come back since: the lock keeps it as it is now.
  if (!converted) converted = scratch.CreateFromImage(image, format, colorKey);
  if (!converted) {
    _WaitForDevice(image->GetFileName(), width, height, format, pool, colorKey);
    return false;
  }

  std::vector<int> columns, rows;
  if (!squareOnly) {
    columns = GetTileSides(width, maxWidth);
    rows = GetTileSides(height, maxHeight);
  } else {
    const int q = static_cast<int>(std::min<std::uint64_t>(
        PowerOfTwoAtLeast(static_cast<std::uint64_t>(std::max(width, height))),
        static_cast<std::uint64_t>(std::min(maxWidth, maxHeight))));
    for (int x = 0; x < width; x += q) columns.push_back(q);
    for (int y = 0; y < height; y += q) rows.push_back(q);
  }
  int y = 0;
  for (int th : rows) {
    int x = 0;
    for (int tw : columns) {
      // The last tile starts before the picture ends, so cw and ch are at least 1. With a width of
      // 130 the second tile has x = 128, tw = 32 and cw = 2, and picture column 129 is repeated in
      // tile column 2.
      const int cw = std::min(tw, width - x), ch = std::min(th, height - y);
      auto tile = std::make_unique<CD3DTexture>();
      tile->SetManaged(false);
      bool ok = tile->Create(tw, th, format, pool, false) &&
                ClearPastThePicture(tile.get(), tw, th, cw, ch, !squareOnly) &&
                tile->CopyFromD3DSurface(&scratch, 0, 0, x, y, cw, ch);
      // Square-only devices get no repeated edge: their tiles are not
      // drawn with filtering across the padding.
      if (ok && !squareOnly && tw > cw) ok = tile->CopyFromD3DSurface(&scratch, cw, 0, x + cw - 1, y, 1, ch);
      if (ok && !squareOnly && th > ch) ok = tile->CopyFromD3DSurface(&scratch, 0, ch, x, y + ch - 1, cw, 1);
      if (!ok) {
        tile.reset();
        Release();
        // The wait is set up after Release, which would blank its record and undo its
        // registration. It is tried before the A4R4G4B4 retry, so a picture that failed on a lost
        // device waits in the format it was asked for.
        if (_WaitForDevice(image->GetFileName(), width, height, format, pool, colorKey)) return false;
        return IsRetriedIn4444(format) && CreateFromImage(image, D3DFMT_A4R4G4B4, pool, colorKey);
      }
      m_Tiles.push_back(tile.release());
      x += tw;
    }
    y += th;
  }
  m_Columns = static_cast<int>(columns.size());
  m_Rows = static_cast<int>(rows.size());
  m_TotalWidth = m_TotalHeight = 0;
  for (int tw : columns) m_TotalWidth += tw;
  for (int th : rows) m_TotalHeight += th;
  m_Width = width;
  m_Height = height;
  m_bColorKey = colorKey;
  // The name is what lets _Recreate load the content again; an image without one comes back by
  // size only.
  m_FileName = image->GetFileName();
  _RegisterRestore(this);
  return true;
}

bool CTextureMulti::CreateFromFile(const std::string& path, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  CImageFile image;
  // The file is read before the resource lock is taken and before the old tiles go.
  if (!image.Load(path)) return false;
  return CreateFromImage(&image, format, pool, colorKey);
}

bool CTextureMulti::_WaitForDevice(const std::string& fileName, int width, int height, D3DFORMAT format,
                                   D3DPOOL pool, bool colorKey) {
  CD3DDevice* device = GetDevice();
  // Without a file name there is nothing to load again later, and on a device that is not lost the
  // failure has another cause, so the caller goes on with its own failure path.
  if (!m_bManaged || fileName.empty() || device == nullptr || !device->IsDeviceLost()) return false;
  CreationRecord record;
  // resetSaved without explicitlySaved is the state that IsWaitingForDevice and RestoreAfterReset
  // look for.
  record.resetSaved = true;
  record.fileName = fileName;
  record.width = width;
  record.height = height;
  record.format = static_cast<int>(format);
  record.pool = static_cast<int>(pool);
  record.colorKey = colorKey;
  record.managed = m_bManaged;
  m_Record = record;
  m_Width = width;
  m_Height = height;
  _RegisterRestore(this);
  return true;
}

bool CTextureMulti::IsWaitingForDevice() const {
  CCriticalLock lock(&m_Lock);
  return m_Tiles.empty() && m_Record.resetSaved && !m_Record.explicitlySaved;
}

// Must run before Release: format and pool are read from the first tile, the rest from fields that
// Release clears.
CTextureMulti::CreationRecord CTextureMulti::_BuildRecord(bool resetSaved, bool explicitlySaved) const {
  CreationRecord record;
  record.resetSaved = resetSaved;
  record.explicitlySaved = explicitlySaved;
  record.fileName = m_FileName;
  record.width = m_Width;
  record.height = m_Height;
  record.format = static_cast<int>(GetFormat());
  record.pool = static_cast<int>(GetPool());
  record.colorKey = m_bColorKey;
  record.managed = m_bManaged;
  return record;
}

// The record comes by reference and Release blanks m_Record, so callers pass a copy; otherwise the
// creation below would see empty values.
void CTextureMulti::_Recreate(const CreationRecord& record) {
  Release();
  // Never a render target again, and a texture made by size comes back with
  // its layout but no content.
  if (!record.fileName.empty()) {
    CreateFromFile(record.fileName, static_cast<D3DFORMAT>(record.format), static_cast<D3DPOOL>(record.pool),
                   record.colorKey);
  } else {
    Create(record.width, record.height, static_cast<D3DFORMAT>(record.format), static_cast<D3DPOOL>(record.pool),
           false);
  }
}

void CTextureMulti::ReleaseForReset() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // Nothing made, nothing to give back: an explicit save, or a picture that
  // already waits for the reset's end, keeps its record.
  if (!IsCreated() && (m_Record.explicitlySaved || m_Record.resetSaved)) return;
  const CreationRecord record = _BuildRecord(true, m_Record.explicitlySaved);
  Release();
  m_Record = record;
}

void CTextureMulti::RestoreAfterReset() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // An explicitly saved texture stays released through resets until RecreateSaved.
  if (m_Record.resetSaved && !m_Record.explicitlySaved) _Recreate(CreationRecord(m_Record));
}

void CTextureMulti::SaveAndRelease() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  // A second save, or one while the picture still waits for the device, must not replace the
  // record with the values of an empty texture.
  if (!IsCreated()) return;
  const CreationRecord record = _BuildRecord(m_Record.resetSaved, true);
  Release();
  m_Record = record;
}

void CTextureMulti::RecreateSaved() {
  CDeviceResourceLock lock(m_Lock, CDeviceResourceLock::Kind::kChange);
  if (m_Record.explicitlySaved) _Recreate(CreationRecord(m_Record));
}

}  // namespace VeskGameSDK4th::Base::Graphics
