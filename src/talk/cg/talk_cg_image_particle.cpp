/*
 * Simulates and draws six kinds of particle system and wraps one of them as a layer. The layer's
 * Create builds the system, loads its pictures and starts it; Update then runs the class's Step,
 * which may add particles and moves the list, and Draw paints what is left. Systems of one class
 * share a random generator, so Start and Update hold that class's lock around OnStart and Step.
 * Speeds and fades are amounts per update, not per unit of time.
 */
#include "talk/cg/talk_cg_image_particle.h"

#include <algorithm>
#include <cmath>

#include "base/debug_trace.h"
#include "talk/cg/talk_cg_image_effect.h"

namespace VeskGameSDK4th::GameLibrary {

using namespace CgEffect;
using Base::CRandom;

namespace {

// One generator per class for the whole process, made when a class first
// needs one (seeded from the clock then) and gone when the program ends.
struct ClassRandom {
  CRandom random;
  std::mutex lock;
};

// The function's static array is initialised once even if several threads call together. An index
// out of range is clamped to the nearest generator.
ClassRandom& GetClassRandom(int index) {
  static ClassRandom all[CParticleBase::kClassCount];
  return all[std::clamp(index, 0, CParticleBase::kClassCount - 1)];
}

// The table holds fixed-point values with 65536 standing for 1.0, so an entry of 32768 reads as
// 0.5.
float TableCos(long long angle) { return static_cast<float>(CosEntry(angle)) / 65536.0f; }
float TableSin(long long angle) { return static_cast<float>(SinEntry(angle)) / 65536.0f; }

// A float angle truncated to whole steps; what cannot be held reads as 0.
long long WholeSteps(float v) {
  // Converting NaN or a float beyond the range of long long is undefined, so such values are
  // caught before the cast.
  if (!std::isfinite(v) || std::fabs(v) > 1.0e18f) return 0;
  return static_cast<long long>(v);
}

}  // namespace

// ---- The system base ------------------------------------------------------------------------

CParticleBase::~CParticleBase() {
  for (auto& image : m_Images) image.Release();
}

void CParticleBase::ReseedRandomForTest(std::uint32_t seed) {
  for (int i = 0; i < kClassCount; ++i) {
    ClassRandom& r = GetClassRandom(i);
    std::lock_guard<std::mutex> lock(r.lock);
    r.random.SetSeed(seed);
  }
}

// Takes no lock itself: the caller must already hold the class's lock, as OnStart and Step do
// through Start and Update.
CRandom& CParticleBase::_Random() { return GetClassRandom(_ClassIndex()).random; }

bool CParticleBase::SetInitializeInfo(const ParticleInitializeInfo& info) {
  m_Info = info;
  bool ok = true;
  for (int i = 0; i < kImageCount; ++i) {
    // An unnamed slot is left as it is; a picture loaded there earlier is not released.
    if (info.m_ImageName[i].empty()) continue;
    if (!m_Images[i].CreateFromFile(info.m_ImageName[i], D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) ok = false;
  }
  return ok;
}

void CParticleBase::Release() {
  m_Info = ParticleInitializeInfo();
  for (auto& image : m_Images) image.Release();
}

bool CParticleBase::IsLoaded() {
  return std::any_of(std::begin(m_Images), std::end(m_Images), [](const auto& image) { return image.IsCreated(); });
}

void CParticleBase::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }

void CParticleBase::Start() {
  m_Particles.clear();
  m_bRunning = true;
  // Held for the whole of OnStart. The mutex is not recursive, so OnStart and Step must not call
  // Start or Update, which would lock it again on the same thread.
  std::lock_guard<std::mutex> lock(GetClassRandom(_ClassIndex()).lock);
  OnStart();
}

void CParticleBase::Update() {
  if (!m_bRunning) return;
  std::lock_guard<std::mutex> lock(GetClassRandom(_ClassIndex()).lock);
  Step();
}

bool CParticleBase::IsInSpread(int direction, int spread, int angle) {
  const long long half = spread / 2;
  // Direction 256 with spread 128 gives the window 192 to 320, both ends included. Direction 480
  // gives 416 and 32, a window that wraps past 0, so an angle passes if it is at least 416 or at
  // most 32.
  const long long t = (direction - half) % 512, u = (direction + half) % 512;
  if (t == u) return true;
  if (t < u) return t <= angle && angle <= u;
  return angle >= t || angle <= u;
}

int CParticleBase::_ChooseImage() {
  CRandom& random = _Random();
  // Draws again until it hits a loaded picture, so the count of random numbers used depends on
  // which slots are filled. With none loaded it would loop for ever, hence the IsLoaded tests in
  // the callers.
  for (;;) {
    const int image = static_cast<int>(random.Next() % kImageCount);
    if (m_Images[image].IsCreated()) return image;
  }
}

bool CParticleBase::_IsFull() const { return m_Particles.size() >= static_cast<std::size_t>(kObjectCeiling); }

void CParticleBase::_MakeRadial(int image, int angle, bool inward, float alphaStep) {
  CG_PARTICLE p;
  p.image = image;
  // Angles outside the spread are dropped, not moved into it, so a narrow spread gives fewer
  // particles.
  if (!IsInSpread(m_Info.m_Direction, m_Info.m_Spread, angle) || _IsFull()) return;
  const float s = m_Info.m_Speed;
  const float factor = inward ? -(8.0f * s) : 8.0f * s;
  const float c = TableCos(angle), n = TableSin(angle);
  p.x = m_Info.m_CenterX;
  p.y = m_Info.m_CenterY;
  if (inward) {
    // The start lies one update's travel inside a circle of 512 pixels. At speed 1 that is 504,
    // covered in 63 updates of 8 pixels; alpha rising by 4 passes 255 on the 64th, just after the
    // centre is reached.
    const float r0 = 512.0f - 8.0f * s;
    p.x += std::trunc(r0 * c);
    p.y += std::trunc(r0 * n);
  }
  p.vx = c * factor;
  p.vy = n * factor;
  p.alpha = inward ? 0.0f : 255.0f;
  p.alphaStep = alphaStep;
  p.swayAmount = m_Info.m_Sway * 30.0f;
  p.swayPhase = 0.0f;
  // At speed 1 the phase moves 4.8 steps an update, so a full sway of 512 steps takes about 107
  // updates.
  p.swayStep = 0.6f * factor;
  m_Particles.push_back(p);
}

// Movement comes before the test, so the test sees the new position and alpha, and particles added
// earlier in the same Step already move once. Dead ones are only marked in the loop and erased
// together afterwards, which keeps the order of the rest.
template <class Removed>
void CParticleBase::_Advance(Removed removed) {
  for (CG_PARTICLE& p : m_Particles) {
    p.x += p.vx;
    p.y += p.vy;
    p.alpha += p.alphaStep;
    p.swayPhase += p.swayStep;
    // Numbers that stopped being finite (a corrupt speed) would fail every
    // removal test and stay for ever.
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.alpha);
    if (!finite || removed(p)) p.alive = false;
  }
  std::erase_if(m_Particles, [](const CG_PARTICLE& p) { return !p.alive; });
}

void CParticleBase::Draw() {
  if (!m_bRunning) return;
  const float systemAlpha = static_cast<float>(m_Alpha);
  for (const CG_PARTICLE& p : m_Particles) {
    if (!p.alive) continue;
    Base::Graphics::CTextureMulti& image = m_Images[p.image];
    if (!image.IsCreated()) continue;
    // The sway goes across the motion.
    const float motion = (p.vx == 0.0f && p.vy == 0.0f) ? 0.0f : std::atan2(p.vy, p.vx);
    const float sway = p.swayAmount * TableSin(WholeSteps(p.swayPhase));
    // Adding a quarter turn (pi / 2) to the heading makes the offset perpendicular to it. Only the
    // drawn place shifts; the stored position stays on its straight path.
    const float ox = std::cos(motion + 1.5707964f) * sway, oy = std::sin(motion + 1.5707964f) * sway;
    const SIZE size = image.GetSize();
    const int hw = size.cx / 2, hh = size.cy / 2;
    const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
    // Centres the picture on the particle: for a width of 32 this is -16 + 16 + (x - 16), or x -
    // 16, the left edge.
    const float tx = -static_cast<float>(hw) + w * 0.5f + (p.x - static_cast<float>(hw)) + ox;
    const float ty = -static_cast<float>(hh) + h * 0.5f + (p.y - static_cast<float>(hh)) + oy;
    // Cull against the screen, a pixel of slack on each side.
    const float left = std::min(tx, w + tx) - 1.0f, right = std::max(tx, w + tx) + 1.0f;
    const float top = std::min(ty, h + ty) - 1.0f, bottom = std::max(ty, h + ty) + 1.0f;
    // Written as a negated test so that NaN, which fails every comparison, is culled too.
    if (!(std::trunc(left) < kScreenWidth && std::trunc(right) > 0.0f && std::trunc(top) < kScreenHeight &&
          std::trunc(bottom) > 0.0f))
      continue;
    // The fade goes into the colour, with the alpha byte kept at 255: particle alpha 102 at system
    // alpha 128 gives 51, the grey 0xFF333333. The limits keep the value within one byte.
    const float level = std::trunc(p.alpha * systemAlpha / 255.0f);
    const D3DCOLOR g = level > 0.0f ? static_cast<D3DCOLOR>(std::min(level, 255.0f)) : 0u;
    image.DrawTransformAdd(Translation(tx, ty), 0.0f, 0.0f, 0xFF000000u | g << 16 | g << 8 | g);
  }
}

// ---- The six classes --------------------------------------------------------------------------

void CParticle1::OnStart() {
  if (!IsLoaded()) return;
  // An amount of 1000 makes 30 sparks, at angles 0, 17, 34 and so on round the turn; below 34 the
  // division gives 0 and none are made.
  const long long n = static_cast<long long>(m_Info.m_Amount) * 30 / 1000;
  const float s = m_Info.m_Speed;
  for (long long i = 0; i < n; ++i) {
    const int image = _ChooseImage();
    // Fade and speed scale together, so the reach does not depend on speed: 255 / 3 is 85 updates
    // of 8 pixels, 680 in all.
    _MakeRadial(image, static_cast<int>(512 * i / n), false, -3.0f * s);
  }
}

void CParticle1::Step() {
  _Advance([](const CG_PARTICLE& p) { return p.alpha <= 0.0f; });
}

void CParticle2::OnStart() {
  if (!IsLoaded()) return;
  const long long n = static_cast<long long>(m_Info.m_Amount) * 30 / 1000;
  const float s = m_Info.m_Speed;
  for (long long i = 0; i < n; ++i) {
    const int image = _ChooseImage();
    _MakeRadial(image, static_cast<int>(512 * i / n), true, 4.0f * s);
  }
}

void CParticle2::Step() {
  _Advance([](const CG_PARTICLE& p) { return p.alpha >= 255.0f; });
}

void CParticle3::Step() {
  if (IsLoaded()) {
    CRandom& random = _Random();
    // The amount only sets the bound for a random count, so the stream varies from update to
    // update; 1000 gives a bound of 6.
    const std::uint32_t n = random.NextBelow(static_cast<std::uint32_t>(m_Info.m_Amount * 6LL / 1000));
    for (std::uint32_t i = 0; i < n; ++i) {
      // The image is chosen before the angle.
      const int image = _ChooseImage();
      _MakeRadial(image, static_cast<int>(random.Next() & 511), false, -4.0f * m_Info.m_Speed);
    }
  }
  _Advance([](const CG_PARTICLE& p) { return p.alpha <= 0.0f; });
}

void CParticle4::Step() {
  if (IsLoaded()) {
    CRandom& random = _Random();
    const std::uint32_t n = random.NextBelow(static_cast<std::uint32_t>(m_Info.m_Amount * 6LL / 1000));
    for (std::uint32_t i = 0; i < n; ++i) {
      const int image = _ChooseImage();
      // The angle is any of the 512 steps; _MakeRadial then discards those outside the spread.
      _MakeRadial(image, static_cast<int>(random.Next() & 511), true, 4.0f * m_Info.m_Speed);
    }
  }
  _Advance([](const CG_PARTICLE& p) { return p.alpha >= 255.0f; });
}

void CParticle5::Step() {
  if (IsLoaded()) {
    CRandom& random = _Random();
    const float s = m_Info.m_Speed;
    const float dirCos = TableCos(m_Info.m_Direction), dirSin = TableSin(m_Info.m_Direction);
    const std::uint32_t tries = random.NextBelow(static_cast<std::uint32_t>(m_Info.m_Amount * 60LL / 1000));
    for (std::uint32_t i = 0; i < tries; ++i) {
      // About one try in ten makes a particle, so the bound of amount * 60 / 1000 yields roughly a
      // tenth of that.
      if (random.Next() % 10 != 0) continue;
      const int d = static_cast<int>(random.Next() % 200) - 100;
      CG_PARTICLE p;
      p.image = _ChooseImage();
      const std::uint32_t k = random.Next() & 511;
      // The ellipse spans x from -128 to 1408 and y from -212 to 812. The removal test below uses
      // the same four numbers, so the two must change together.
      p.x = 640.0f + 768.0f * TableCos(k);
      p.y = 300.0f + 512.0f * TableSin(k);
      // Speed varies by up to a quarter: d runs from -100 to 99, so at speed 1 this lies between 6
      // and just under 10 pixels.
      const float v = 8.0f * s + 2.0f * s * static_cast<float>(d) / 100.0f;
      p.vx = dirCos * v;
      p.vy = dirSin * v;
      // A random starting phase keeps neighbours from swaying in unison.
      p.swayPhase = static_cast<float>(random.Next() & 1023);
      p.swayAmount = m_Info.m_Sway * 30.0f;
      p.swayStep = v * 0.6f;
      p.alpha = 255.0f;
      p.alphaStep = 0.0f;
      if (!_IsFull()) m_Particles.push_back(p);
    }
  }
  // Gone once both coordinates are past their bound on the side they move
  // to (a coordinate that does not move counts as past).
  _Advance([](const CG_PARTICLE& p) {
    const bool xOut = (p.vx > 0.0f && p.x > 1408.0f) || (p.vx < 0.0f && p.x < -128.0f) || p.vx == 0.0f;
    const bool yOut = (p.vy > 0.0f && p.y > 812.0f) || (p.vy < 0.0f && p.y < -212.0f) || p.vy == 0.0f;
    return xOut && yOut;
  });
}

void CParticle6::OnStart() {
  // Calls Step and not Update because Start already holds the class's lock here.
  for (int i = 0; i < kPreRunUpdates; ++i) Step();
}

// ---- The layer ------------------------------------------------------------------------------

CTalkCgImageParticle1::~CTalkCgImageParticle1() { _ReleaseSystem(); }

void CTalkCgImageParticle1::_ReleaseSystem() {
  if (!m_pSystem) return;
  m_pSystem->Stop();
  m_pSystem->Release();
  m_pSystem.reset();
}

bool CTalkCgImageParticle1::Create(int kind, const ParticleInitializeInfo& info) {
  // The old system goes before anything is checked, so a refused Create does not leave it running.
  _ReleaseSystem();
  // A negative amount could turn into a huge bound when the Step methods cast it to unsigned.
  if (info.m_Amount < 0 || info.m_Amount > kObjectCeiling) {
    DebugTrace("パーティクルの量%dは範囲外です(0から%d)", info.m_Amount, kObjectCeiling);
    return false;
  }
  switch (kind) {
    case 0:
      m_pSystem = std::make_unique<CParticle1>();
      break;
    case 1:
      m_pSystem = std::make_unique<CParticle2>();
      break;
    case 2:
      m_pSystem = std::make_unique<CParticle3>();
      break;
    case 3:
      m_pSystem = std::make_unique<CParticle4>();
      break;
    case 4:
      m_pSystem = std::make_unique<CParticle5>();
      break;
    case 5:
      m_pSystem = std::make_unique<CParticle6>();
      break;
    default:
      DebugTrace("パーティクルの種類%dはありません", kind);
      return false;
  }
  m_Kind = kind;
  // On failure the new system stays in place but is never started, so its Update and Draw return
  // at once.
  if (!m_pSystem->SetInitializeInfo(info)) return false;
  // Carries over an alpha that was set on the layer before the system existed.
  m_pSystem->SetAlpha(m_Alpha);
  m_pSystem->Start();
  return true;
}

void CTalkCgImageParticle1::SetAlpha(int alpha) {
  // The layer keeps the value as given while the system clamps its own copy: after 300, they hold
  // 300 and 255.
  m_Alpha = alpha;
  if (m_pSystem) m_pSystem->SetAlpha(alpha);
}

void CTalkCgImageParticle1::OnAdd() {
  if (m_pSystem) m_pSystem->OnAdd();
}
void CTalkCgImageParticle1::Update() {
  if (m_pSystem) m_pSystem->Update();
}
void CTalkCgImageParticle1::Draw() {
  // Only drawing obeys the effect switch; Update keeps the particles moving meanwhile. The layer's
  // position and shake offset are not passed to the system.
  if (m_pSystem && _IsEffectOn()) m_pSystem->Draw();
}
void CTalkCgImageParticle1::Restore() {
  if (m_pSystem) m_pSystem->Restore();
}
void CTalkCgImageParticle1::Suspend() {
  if (m_pSystem) m_pSystem->Suspend();
}
void CTalkCgImageParticle1::Resume() {
  if (m_pSystem) m_pSystem->Resume();
}
void CTalkCgImageParticle1::OnRemove() {
  if (m_pSystem) m_pSystem->OnRemove();
}

}  // namespace VeskGameSDK4th::GameLibrary
