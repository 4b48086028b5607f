/*
 * Shows a base picture with an animated eye cell over it, driven by a script file. Load reads the
 * script through ReadEyeScript and takes both textures from the manager's pool, so the manager has
 * to be set first. Update alternates between a random wait and a randomly chosen sequence of
 * cells; GetCell turns that state into a cell, and Draw places it over the base with the same
 * transform. A current sequence of -1 marks the wait. The random generator is shared by the eye
 * layers.
 */
#include "talk/cg/talk_cg_image_eye.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "base/clamp.h"
#include "base/debug_trace.h"
#include "base/matrix.h"
#include "base/random.h"
#include "base/sin_table.h"
#include "base/string_util.h"
#include "gamebase/motion_texture.h"
#include "gamebase/texture_pool.h"
#include "talk/cg/talk_cg_image_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using CgMatrix::Multiply;
using CgMatrix::Translation;

constexpr int kFields = 10;
constexpr int kFilterPoint = 1;
constexpr int kFilterLinear = 2;

// The one generator of all eye layers, built at the first update that needs it.
std::unique_ptr<Base::CRandom>& SharedRandom() {
  // Handed out by reference, so ResetSharedRandom can empty it and the next Update can fill it
  // again.
  static std::unique_ptr<Base::CRandom> random;
  return random;
}

// A prefix test: "#eye" also matches "#eye_anime_sc", so the longer key has to be tested first. A
// field shorter than the key does not match.
bool HasKey(const std::string& field, const char* key) {
  return field.compare(0, std::char_traits<char>::length(key), key) == 0;
}

}  // namespace

bool ReadEyeScript(Base::CScriptReader& reader, EYE_SCRIPT* script) {
  *script = EYE_SCRIPT{};
  std::string f[kFields];
  if (!reader.ReadLine(f, kFields) || !HasKey(f[0], "#eye_anime_sc")) return false;
  // pending tells whether f holds a line not yet handled; the "#anime" branch reads ahead and
  // updates it too.
  bool pending = reader.ReadLine(f, kFields);
  while (pending) {
    if (HasKey(f[0], "#eye_anime_sc")) {
      // Only the first line.
    } else if (HasKey(f[0], "#base")) {
      script->baseFile = f[1];
      script->hasBase = true;
    } else if (HasKey(f[0], "#eye")) {
      script->eyeFile = f[1];
      script->columns = Base::StringToInt(f[2]);
      script->rows = Base::StringToInt(f[3]);
      script->eyeX = Base::StringToInt(f[4]);
      script->eyeY = Base::StringToInt(f[5]);
      script->hasEye = true;
    } else if (HasKey(f[0], "#blank")) {
      script->blankMin = Base::StringToInt(f[1]);
      script->blankMax = Base::StringToInt(f[2]);
    } else if (HasKey(f[0], "#anime")) {
      std::vector<EYE_FRAME> sequence;
      // Lines up to one starting with "##" are taken as frames, whatever they hold, so a block
      // must be closed before another key can be read.
      while ((pending = reader.ReadLine(f, kFields)) && !HasKey(f[0], "##"))
        sequence.push_back({Base::StringToInt(f[0]), Base::StringToInt(f[1]), Base::StringToInt(f[2])});
      // An empty block would leave nothing to show.
      if (!sequence.empty()) script->sequences.push_back(std::move(sequence));
      // The file ended inside the block; the frames gathered so far are kept.
      if (!pending) break;
    }
    pending = reader.ReadLine(f, kFields);
  }
  return true;
}

CTalkCgImageEye::CTalkCgImageEye() = default;

// The textures go back through the manager's pool, so the manager must still exist at this point.
CTalkCgImageEye::~CTalkCgImageEye() {
  Release();
  ClearMotion();
}

void CTalkCgImageEye::ResetSharedRandom() { SharedRandom().reset(); }

SIZE CTalkCgImageEye::GetSize() {
  if (!IsLoaded() || m_pBase == nullptr) return {0, 0};
  return m_pBase->GetSize();
}

// The pool lends the textures, so they are returned to it and not deleted. The cell grid is
// cleared as well, because it was set up with the eye texture.
void CTalkCgImageEye::_ReleaseTextures() {
  CTexturePool* pool = m_pManager != nullptr ? m_pManager->GetTexturePool() : nullptr;
  if (pool != nullptr) {
    if (m_pBase != nullptr) pool->ReleaseTexture(m_pBase);
    if (m_pEye != nullptr) pool->ReleaseTexture(m_pEye);
  }
  m_pBase = m_pEye = nullptr;
  m_EyeCells.Set(nullptr, 0, 0);
}

void CTalkCgImageEye::Release() {
  _ReleaseTextures();
  m_Sequences.clear();
  // No sequence is playing. With m_Wait at 0 the first Update of a loaded layer starts one at
  // once, and until then GetCell looks at entry 0 of sequence 0.
  m_CurrentSequence = m_CurrentEntry = -1;
  m_Columns = m_Rows = 0;
  m_EyeX = m_EyeY = 0;
  m_BlankMin = m_BlankMax = 0;
  m_Wait = m_Count = 0;
  m_LastSequence = m_LastEntry = 0;
  m_FileName.clear();
}

bool CTalkCgImageEye::Load(const std::string& file) {
  Release();
  Base::CScriptReader reader;
  EYE_SCRIPT script;
  if (!reader.Open(file) || !ReadEyeScript(reader, &script)) {
    DebugTrace("CTalkCgImageEye::Load() %s は #eye_anime_sc のスクリプトではありません", file.c_str());
    return false;
  }
  CTexturePool* pool = m_pManager != nullptr ? m_pManager->GetTexturePool() : nullptr;
  if (pool != nullptr && script.hasBase) m_pBase = pool->GetTexture(script.baseFile, 0);
  if (pool != nullptr && script.hasEye) m_pEye = pool->GetTexture(script.eyeFile, 0);
  // Both pictures are required. If just one was found, Release hands it back to the pool.
  if (m_pBase == nullptr || m_pEye == nullptr) {
    DebugTrace("CTalkCgImageEye::Load() %s: 画像ロード失敗", file.c_str());
    Release();
    return false;
  }
  m_Columns = script.columns;
  m_Rows = script.rows;
  m_EyeCells.Set(m_pEye, m_Columns, m_Rows);
  m_EyeX = script.eyeX;
  m_EyeY = script.eyeY;
  m_BlankMin = script.blankMin;
  m_BlankMax = script.blankMax;
  m_Sequences = std::move(script.sequences);
  m_FileName = file;
  return true;
}

void CTalkCgImageEye::Update() {
  if (IsLoaded()) {
    std::unique_ptr<Base::CRandom>& random = SharedRandom();
    if (!random) random = std::make_unique<Base::CRandom>();
    if (m_CurrentSequence < 0) {
      ++m_Count;
      if (m_Count >= m_Wait) {
        // Using the result as an index relies on NextBelow staying below the number of sequences.
        m_CurrentSequence = static_cast<int>(random->NextBelow(static_cast<std::uint32_t>(m_Sequences.size())));
        m_CurrentEntry = 0;
        m_Count = 0;
      }
    } else {
      const auto& sequence = m_Sequences[static_cast<std::size_t>(m_CurrentSequence)];
      // The count is compared before it is raised, and at most one entry is passed in an update,
      // even if its frames value is 0. The update that moves to a new entry also counts as its
      // first: for 3 frames the count becomes 1, two more updates make it 3, and the next one
      // moves on.
      if (m_Count >= sequence[static_cast<std::size_t>(m_CurrentEntry)].frames) {
        ++m_CurrentEntry;
        m_Count = 0;
        if (m_CurrentEntry >= static_cast<int>(sequence.size())) {
          // Remembered so that GetCell goes on showing the last cell of the sequence through the
          // wait.
          m_LastSequence = m_CurrentSequence;
          m_LastEntry = static_cast<int>(sequence.size()) - 1;
          m_CurrentSequence = m_CurrentEntry = -1;
          // A range given upside down waits its minimum.
          const long long range = static_cast<long long>(m_BlankMax) - m_BlankMin;
          // With a minimum of 60 and a maximum of 180 the wait is 60 plus 0 to 119. The difference
          // is taken in 64 bits because two int values from the script can lie further apart than
          // an int holds.
          const long long wait =
              m_BlankMin + (range > 0 ? static_cast<long long>(random->NextBelow(static_cast<std::uint32_t>(range))) : 0);
          m_Wait = Base::ClampToInt(wait);
        }
      }
      // This also runs in the update that ends a sequence, so that update is the first of the
      // wait: with m_Wait at 5 the count is 1 here, and the fourth update after it starts the next
      // sequence.
      ++m_Count;
    }
  }
  // Motion is stepped during the wait, during a sequence and without a loaded picture.
  _StepMotion();
}

POINT CTalkCgImageEye::GetCell() const {
  const int sequence = m_CurrentSequence < 0 ? m_LastSequence : m_CurrentSequence;
  const int entry = m_CurrentSequence < 0 ? m_LastEntry : m_CurrentEntry;
  // The range checks give cell 0, 0 when there is no such sequence or entry, as after Release.
  if (sequence < 0 || sequence >= static_cast<int>(m_Sequences.size())) return {0, 0};
  const auto& frames = m_Sequences[static_cast<std::size_t>(sequence)];
  if (entry < 0 || entry >= static_cast<int>(frames.size())) return {0, 0};
  return {frames[static_cast<std::size_t>(entry)].column, frames[static_cast<std::size_t>(entry)].row};
}

D3DMATRIX CTalkCgImageEye::_Transform(long long x, long long y) const {
  const float rcx = static_cast<float>(m_RotateCenterX), rcy = static_cast<float>(m_RotateCenterY);
  const float scx = static_cast<float>(m_ScaleCenterX), scy = static_cast<float>(m_ScaleCenterY);
  D3DMATRIX rotation;
  Base::MatrixIdentity(&rotation);
  const float c = Base::LookupCos(static_cast<unsigned>(m_Angle));
  const float n = Base::LookupSin(static_cast<unsigned>(m_Angle));
  rotation.m[0][0] = c;
  rotation.m[0][1] = n;
  rotation.m[1][0] = -n;
  rotation.m[1][1] = c;
  // The centre in the translation row moves the picture back after turning, so the matrix to its
  // left only has to bring the centre to the origin. Scaling does the same: centre 100 and scale 2
  // take x 150 to 50, 100 and then 200.
  rotation.m[3][0] = rcx;
  rotation.m[3][1] = rcy;
  D3DMATRIX scaling;
  Base::MatrixIdentity(&scaling);
  scaling.m[0][0] = m_ScaleX;
  scaling.m[1][1] = m_ScaleY;
  scaling.m[3][0] = scx;
  scaling.m[3][1] = scy;
  // With row vectors the steps act from left to right: rotation, scaling, m_Matrix, then the
  // position. Swapping rotation and scaling would change the shape when the two scales differ.
  D3DMATRIX m = Multiply(Translation(-rcx, -rcy), rotation);
  m = Multiply(m, Translation(-scx, -scy));
  m = Multiply(m, scaling);
  m = Multiply(m, m_Matrix);
  return Multiply(m, Translation(static_cast<float>(x), static_cast<float>(y)));
}

void CTalkCgImageEye::Draw() {
  if (!IsLoaded() || m_pBase == nullptr) return;
  const POINT cell = GetCell();
  // Two alphas of 128 give 16384 / 255 = 64. The clamp keeps the value within the top byte of the
  // colour.
  const int a = std::clamp(m_BaseAlpha * m_Alpha / 255, 0, 255);
  const D3DCOLOR color = (static_cast<std::uint32_t>(a) << 24) | 0xFFFFFFu;
  // Wide sums: the eye offset comes from the script file unchecked.
  long long x = m_X, y = m_Y;
  if (_IsEffectOn()) {
    x += m_ShakeX;
    y += m_ShakeY;
  }
  const D3DMATRIX base = _Transform(x, y);
  GameBase::SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  DrawTransformByMode(*m_pBase, m_DrawMode, base, color);
  GameBase::SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
  // The eye offset joins the final translation. The eye is drawn second because it has to lie over
  // the base.
  const D3DMATRIX eye = _Transform(x + m_EyeX, y + m_EyeY);
  GameBase::SetTextureFilterCurrent(kFilterLinear, kFilterLinear);
  DrawCellByMode(m_EyeCells, m_DrawMode, eye, color, cell.x, cell.y);
  GameBase::SetTextureFilterCurrent(kFilterPoint, kFilterPoint);
}

ITalkCgImageTaskBase* CreateCgEye(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in) {
  auto* layer = new CTalkCgImageEye;
  layer->SetConfig(manager->GetConfig());
  layer->SetManager(manager);
  // Load needs the manager set just above; without its pool both textures stay null and the load
  // fails.
  if (layer->Load(in.m_FileName)) return layer;
  delete layer;
  return nullptr;
}

}  // namespace VeskGameSDK4th::GameLibrary
