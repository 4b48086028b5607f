/*
 * Draws a picture as two triangles per 64-pixel cell, turned and shifted further as the progress
 * grows. DrawOld and DrawNew admit only the picture the variant moves and share _Draw, which
 * settles both ends of the transition, gets the frame's geometry from Pieces and walks it once to
 * match cells to texture tiles. That walk depends on the order in which Pieces emits the cells.
 */
#include "transitions/trans3d_triangle.h"

#include <cmath>

#include "base/matrix.h"
#include "base/random.h"
#include "base/sin_table.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/texture.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

constexpr int kCell = 64;
constexpr std::uint32_t kSeed = 32143;

// A full turn is 512 table steps. Callers pass larger indexes and rely on the lookup to fold them.
float SinIndex(int i) { return static_cast<float>(CSinTable::Get(static_cast<unsigned>(i))) / 65536.0f; }
float CosIndex(int i) { return SinIndex(i + 128); }

D3DMATRIX Times(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX m;
  MatrixMultiply(&m, &a, &b);
  return m;
}
D3DMATRIX Move(float x, float y) {
  D3DMATRIX m;
  MatrixTranslation(&m, x, y, 0.0f);
  return m;
}

// Corners of triangles A and B in the cell.
constexpr int kCornerX[2][3] = {{0, 64, 0}, {64, 64, 0}};
// With the row above, A is (0,0), (64,0), (0,64) and B is (64,0), (64,64), (0,64); they share a
// diagonal and fill the cell.
constexpr int kCornerY[2][3] = {{0, 0, 64}, {0, 64, 64}};

}  // namespace

// The travel is the distance left to the radius times progress / 1024, so cells near the centre
// move furthest. In a 640 x 480 picture with radius 452.5, the cell at (352, 288) is 57.7 from the
// centre and moves about 197 pixels at progress 512. Beyond the radius the travel turns negative,
// inward.
void Trans3DRadialOffset(int cx, int cy, int width, int height, float radius, int progress, float* dx, float* dy) {
  const int ex = cx - width / 2, ey = cy - height / 2;
  const float d = std::sqrt(static_cast<float>(ex * ex + ey * ey));
  const float phi = ex + 1 == 0 ? 0.0f : std::atan2(static_cast<float>(ey), static_cast<float>(ex + 1));
  const float m = (radius - d) * static_cast<float>(progress) / 1024.0f;
  *dx = std::cos(phi) * m;
  *dy = std::sin(phi) * m;
}

std::vector<Trans3DPiece> CTrans3DTriangleBase::Pieces(int width, int height, int progress) const {
  std::vector<Trans3DPiece> pieces;
  if (width <= 0 || height <= 0) return pieces;
  CRandom random;
  random.SetSeed(kSeed);
  const float half = static_cast<float>(width / 2);
  const float radius = m_Variant.random
                           ? std::sqrt(static_cast<float>(width) * width + static_cast<float>(height) * height)
                           : std::sqrt(2.0f * half * half);
  const int p = progress;
  // Edge cells may hang over the picture: a height of 480 gives 8 rows, the last from 448 to 512.
  for (int y = 0; y < height; y += kCell) {
    const int cy = y + kCell / 2;
    for (int cx = kCell / 2; cx - kCell / 2 < width; cx += kCell) {
      for (int t = 0; t < 2; ++t) {
        // The draws repeat on each call and only the progress scales them: 1000 becomes 500 at
        // progress 512. Adding, dropping or reordering a draw changes the paths of the pieces
        // after it.
        const int gamma = p * static_cast<int>(random.Next() & 2047) / 1024;
        const int alpha = p * static_cast<int>(random.Next() & 511) / 1024;
        const int beta = p * static_cast<int>(random.Next() & 511) / 1024;
        float dx = 0.0f, dy = 0.0f;
        if (m_Variant.random) {
          const int direction = static_cast<int>(random.Next() & 511);
          // A quarter sine: pieces leave fast and slow down. At 512 a radius of 800 gives about
          // 566 pixels.
          const float m = radius * SinIndex(p >> 3);
          dx = CosIndex(direction) * m;
          dy = SinIndex(direction) * m;
        } else {
          Trans3DRadialOffset(cx, cy, width, height, radius, p, &dx, &dy);
        }
        D3DMATRIX rx, rz, ry;
        const float ca = CosIndex(alpha), sa = SinIndex(alpha);
        const float cg = CosIndex(gamma), sg = SinIndex(gamma);
        const float cb = CosIndex(beta), sb = SinIndex(beta);
        MatrixSet(&rx, 1, 0, 0, 0, 0, ca, sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1);
        MatrixSet(&rz, cg, sg, 0, 0, -sg, cg, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        MatrixSet(&ry, cb, 0, sb, 0, 0, 1, 0, 0, -sb, 0, cb, 0, 0, 0, 0, 1);
        // Row vectors meet the leftmost matrix first, so the piece turns about its cell's centre
        // before it moves out. At progress 0 the corners land back on the cell. The -32 and the
        // corner tables must follow kCell.
        const D3DMATRIX m = Times(Times(Times(Times(Move(-32.0f, -32.0f), rx), rz), ry),
                                  Move(static_cast<float>(cx) + dx, static_cast<float>(cy) + dy));
        Trans3DPiece piece{cx - kCell / 2, y, {}, {}, {}, {}};
        for (int i = 0; i < 3; ++i) {
          float v[3] = {static_cast<float>(kCornerX[t][i]), static_cast<float>(kCornerY[t][i]), 0.0f};
          float out[3];
          TransformVector3(v, out, m);
          piece.x[i] = out[0];
          piece.y[i] = out[1];
          piece.cornerX[i] = kCornerX[t][i];
          piece.cornerY[i] = kCornerY[t][i];
        }
        pieces.push_back(piece);
      }
    }
  }
  return pieces;
}

bool CTrans3DTriangleBase::DrawOld(CD3DDevice* device, ITexture* oldImage, int level) {
  if (m_Variant.movesNew) return false;
  return _Draw(device, oldImage, level);
}

bool CTrans3DTriangleBase::DrawNew(CD3DDevice* device, ITexture* newImage, int level) {
  if (!m_Variant.movesNew) return false;
  return _Draw(device, newImage, level);
}

bool CTrans3DTriangleBase::_Draw(CD3DDevice* device, ITexture* image, int level) {
  if (device == nullptr || image == nullptr) return false;
  const bool movesNew = m_Variant.movesNew;
  if (level < 1) return movesNew ? true : image->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
  if (level >= 1023) return movesNew ? image->Draw(0.0f, 0.0f, 0xFFFFFFFFu) : true;

  // The new picture runs the path backwards, from scattered to whole.
  const int progress = movesNew ? 1024 - level : level;
  D3DCOLOR color = 0xFFFFFFFFu;
  if (m_Variant.fade) {
    color = WhiteAlpha(movesNew ? LevelAlpha(level) : 255u - LevelAlpha(level));
  }
  const SIZE size = image->GetSize();
  const SIZE tiles = image->GetTileCount();
  const std::vector<Trans3DPiece> pieces = Pieces(size.cx, size.cy, progress);

  // A piece tumbled past edge-on reverses its winding and would be culled.
  device->SetRenderState(D3DCULL_NONE);
  // The tile of each cell: columns restart every row of cells, rows advance
  // by the height of the row's first tile.
  int tileRow = 0, fy = 0, rowY = 0, tileCol = 0, fx = 0, cellX = -1;
  for (const Trans3DPiece& piece : pieces) {
    if (piece.cellY != rowY) {
      rowY = piece.cellY;
      fy += kCell;
      if (tileRow < tiles.cy && fy >= image->GetTileSize(0, tileRow).cy) {
        ++tileRow;
        fy = 0;
      }
      tileCol = 0;
      fx = 0;
      cellX = -1;
    }
    // A and B share cellX, so the tile position moves once per cell; with 256-pixel tiles the
    // fifth cell starts the next tile at fx 0.
    if (piece.cellX != cellX) {
      if (cellX >= 0) {
        fx += kCell;
        if (tileCol < tiles.cx && tileRow < tiles.cy && fx >= image->GetTileSize(tileCol, tileRow).cx) {
          ++tileCol;
          fx = 0;
        }
      }
      cellX = piece.cellX;
    }
    if (tileCol >= tiles.cx || tileRow >= tiles.cy) continue;
    CD3DTexture* tile = image->GetTile(tileCol, tileRow);
    if (tile == nullptr) continue;
    const SIZE ts = tile->GetTextureSize();
    if (ts.cx <= 0 || ts.cy <= 0) continue;
    // Coordinates divide by the texture's size, not the tile's: fx 64 plus corner 64 in a 256-wide
    // texture gives 0.5.
    TexturedVertex v[3];
    for (int i = 0; i < 3; ++i)
      v[i] = {piece.x[i],
              piece.y[i],
              0.0f,
              1.0f,
              color,
              static_cast<float>(fx + piece.cornerX[i]) / static_cast<float>(ts.cx),
              static_cast<float>(fy + piece.cornerY[i]) / static_cast<float>(ts.cy)};
    tile->DrawPrimitives(v, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 1);
  }
  device->SetRenderState(D3DCULL_CCW);
  return true;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
