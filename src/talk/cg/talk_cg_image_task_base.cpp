#include "talk/cg/talk_cg_image_task_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/clamp.h"
#include "base/matrix.h"
#include "base/script_reader.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary {

int CgScriptInt(const std::string& field) {
  const char* s = field.c_str();
  char* end = nullptr;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s) return 0;
  return Base::ClampToInt(v);
}

namespace {

using Base::CLinearCounter;
using Base::CQuadraticCounter;
using Base::ICounter;

constexpr int kFieldCount = 8;

// "%f" read as a float; 0 when nothing reads.
float ReadFloat(const std::string& field) {
  const char* s = field.c_str();
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || std::isnan(v)) return 0.0f;
  const double limit = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -limit, limit));
}

// A scale factor in track units, saturated to the int32 range.
int ScaleUnits(double factor) {
  const double v = std::trunc(factor * ITalkCgImageTaskBase::kScaleUnit);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int SaturatedSum(long long a, long long b) { return Base::ClampToInt(a + b); }

// "quadratic" bends; every other word ("bezier" too, which has no curve of
// its own) runs straight.
std::unique_ptr<ICounter> MakeCounter(const std::string& curve) {
  if (curve == "quadratic") return std::make_unique<CQuadraticCounter>();
  return std::make_unique<CLinearCounter>();
}

}  // namespace

ITalkCgImageTaskBase::~ITalkCgImageTaskBase() = default;

void ITalkCgImageTaskBase::GetScale(float* sx, float* sy, POINT* center) {
  if (sx != nullptr) *sx = 0.0f;
  if (sy != nullptr) *sy = 0.0f;
  if (center != nullptr) *center = {0, 0};
}

void ITalkCgImageTaskBase::GetRotate(int* angle, POINT* center) {
  if (angle != nullptr) *angle = 0;
  if (center != nullptr) *center = {0, 0};
}

D3DMATRIX ITalkCgImageTaskBase::GetMatrix() {
  D3DMATRIX m;
  Base::MatrixIdentity(&m);
  return m;
}

bool ITalkCgImageTaskBase::_IsEffectOn() const {
  if (m_pConfig == nullptr || m_pConfig->m_Config.size() <= static_cast<std::size_t>(kConfigEffects)) return true;
  return m_pConfig->m_Config[kConfigEffects] != 0;
}

float ITalkCgImageTaskBase::_ScreenScale() const {
  if (m_pConfig == nullptr || m_pConfig->m_ScreenWidth <= 0) return 1.0f;
  return static_cast<float>(m_pConfig->m_ScreenWidth / 1280.0);
}

void ITalkCgImageTaskBase::ClearMotion() {
  FinishMotion();
  m_Tracks.clear();
}

CG_MOTION_POSE ITalkCgImageTaskBase::ReadMotion(const std::string& text, bool withZ) {
  ClearMotion();
  CG_MOTION_POSE cur;
  cur.position = GetPosition();
  if (withZ) cur.z = GetPositionZ();
  cur.alpha = GetAlpha();
  cur.blur = GetBlur();
  GetScale(&cur.scaleX, &cur.scaleY, &cur.scaleCenter);
  GetRotate(&cur.angle, &cur.rotateCenter);

  const SIZE size = GetSize();
  auto centre = [](const std::string& f, LONG extent) {
    return f == "center" ? static_cast<int>(extent / 2) : CgScriptInt(f);
  };

  Base::CScriptReader reader;
  if (!text.empty()) reader.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  std::string f[kFieldCount];
  while (!text.empty() && reader.ReadLine(f, kFieldCount)) {
    std::string key = f[0];
    const bool relative = key.rfind("relative_", 0) == 0;
    if (relative) key = key.substr(9);

    auto track = std::make_unique<CG_MOTION_TRACK>();
    int from = 0, to = 0, start = 0, frames = 0;
    std::string curve;
    // value, start, frames, curve
    auto plain = [&](int kind, int current, int* out) {
      track->kind = kind;
      const int value = CgScriptInt(f[1]);
      from = current;
      to = relative ? SaturatedSum(current, value) : value;
      start = CgScriptInt(f[2]);
      frames = CgScriptInt(f[3]);
      curve = f[4];
      *out = to;
    };
    if (key == "pos_x") {
      plain(CG_MOTION_TRACK::kPosX, cur.position.x, &cur.position.x);
    } else if (key == "pos_y") {
      plain(CG_MOTION_TRACK::kPosY, cur.position.y, &cur.position.y);
    } else if (key == "pos_z" && withZ) {
      track->kind = CG_MOTION_TRACK::kPosZ;
      int value = CgScriptInt(f[1]);
      if (relative) value = static_cast<int>(std::trunc(value * static_cast<double>(_ScreenScale())));
      from = cur.z;
      to = relative ? SaturatedSum(cur.z, value) : value;
      start = CgScriptInt(f[2]);
      frames = CgScriptInt(f[3]);
      curve = f[4];
      cur.z = to;
    } else if (key == "bright") {
      plain(CG_MOTION_TRACK::kAlpha, cur.alpha, &cur.alpha);
    } else if (key == "blur") {
      plain(CG_MOTION_TRACK::kBlur, cur.blur, &cur.blur);
    } else if (key == "rotate") {
      track->kind = CG_MOTION_TRACK::kRotate;
      const int value = CgScriptInt(f[1]);
      from = cur.angle;
      to = relative ? SaturatedSum(cur.angle, value) : value;
      track->centerX = centre(f[2], size.cx);
      track->centerY = centre(f[3], size.cy);
      start = CgScriptInt(f[4]);
      frames = CgScriptInt(f[5]);
      curve = f[6];
      cur.angle = to;
      cur.rotateCenter = {track->centerX, track->centerY};
    } else if (key == "scale") {
      track->kind = CG_MOTION_TRACK::kScale;
      const float factor = relative ? cur.scaleX + ReadFloat(f[1]) : ReadFloat(f[1]);
      from = ScaleUnits(cur.scaleX);
      to = ScaleUnits(factor);
      track->centerX = centre(f[2], size.cx);
      track->centerY = centre(f[3], size.cy);
      start = CgScriptInt(f[4]);
      frames = CgScriptInt(f[5]);
      curve = f[6];
      cur.scaleX = cur.scaleY = factor;
      cur.scaleCenter = {track->centerX, track->centerY};
    } else if (key == "scale_x" || key == "scale_y") {
      const bool x = key == "scale_x";
      track->kind = x ? CG_MOTION_TRACK::kScaleX : CG_MOTION_TRACK::kScaleY;
      float& current = x ? cur.scaleX : cur.scaleY;
      const float factor = relative ? current + ReadFloat(f[1]) : ReadFloat(f[1]);
      from = ScaleUnits(current);
      to = ScaleUnits(factor);
      track->centerX = cur.scaleCenter.x;
      track->centerY = cur.scaleCenter.y;
      if (x)
        track->centerX = cur.scaleCenter.x = centre(f[2], size.cx);
      else
        track->centerY = cur.scaleCenter.y = centre(f[2], size.cy);
      start = CgScriptInt(f[3]);
      frames = CgScriptInt(f[4]);
      curve = f[5];
      current = factor;
    } else {
      continue;
    }
    track->counter = MakeCounter(curve);
    track->counter->Set(from, to, frames);
    track->startFrame = start;
    m_Tracks.push_back(std::move(track));
  }
  return cur;
}

void ITalkCgImageTaskBase::LoadMotion(const std::string& text, POINT* position, int* alpha, int* blur,
                                      float* scaleX, float* scaleY, POINT* scaleCenter, int* angle,
                                      POINT* rotateCenter) {
  LoadMotion3D(text, position, nullptr, alpha, blur, scaleX, scaleY, scaleCenter, angle, rotateCenter);
}

void ITalkCgImageTaskBase::LoadMotion(const std::string& text) {
  LoadMotion(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WriteMotionPose(const CG_MOTION_POSE& pose, POINT* position, int* z, int* alpha, int* blur, float* scaleX,
                     float* scaleY, POINT* scaleCenter, int* angle, POINT* rotateCenter) {
  if (position != nullptr) *position = pose.position;
  if (z != nullptr) *z = pose.z;
  if (alpha != nullptr) *alpha = pose.alpha;
  if (blur != nullptr) *blur = pose.blur;
  if (scaleX != nullptr) *scaleX = pose.scaleX;
  if (scaleY != nullptr) *scaleY = pose.scaleY;
  if (scaleCenter != nullptr) *scaleCenter = pose.scaleCenter;
  if (angle != nullptr) *angle = pose.angle;
  if (rotateCenter != nullptr) *rotateCenter = pose.rotateCenter;
}

void ITalkCgImageTaskBase::LoadMotion3D(const std::string& text, POINT* position, int* z, int* alpha, int* blur,
                                        float* scaleX, float* scaleY, POINT* scaleCenter, int* angle,
                                        POINT* rotateCenter) {
  // The reading without z keys is the one that passes no z out.
  const CG_MOTION_POSE pose = ReadMotion(text, z != nullptr);
  WriteMotionPose(pose, position, z, alpha, blur, scaleX, scaleY, scaleCenter, angle, rotateCenter);
}

void ITalkCgImageTaskBase::LoadMotion3D(const std::string& text) {
  int z = 0;
  LoadMotion3D(text, nullptr, &z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ITalkCgImageTaskBase::PlayMotion(bool loop) {
  FinishMotion();
  m_MotionFrame = 0;
  m_bMotionPlay = true;
  m_bMotionLoop = loop;
}

void ITalkCgImageTaskBase::FinishMotion() {
  if (m_bMotionPlay && !m_bMotionLoop) {
    // Frames on which no track begins or ends only repeat what the next such
    // frame overwrites, so the walk jumps between those frames: a long
    // motion finishes in a few steps.
    while (m_bMotionPlay) {
      const long long frame = m_MotionFrame;
      long long next = std::numeric_limits<long long>::max();
      for (const auto& t : m_Tracks) {
        const long long begin = t->startFrame, end = begin + t->counter->GetSteps();
        if (begin >= frame) next = std::min(next, begin);
        if (end >= frame) next = std::min(next, end);
      }
      if (next != std::numeric_limits<long long>::max() && next > frame)
        m_MotionFrame = Base::ClampToInt(next);
      _StepMotion();
    }
  }
  m_bMotionPlay = false;
}

bool ITalkCgImageTaskBase::_ApplyTracks() {
  bool allFinished = true;
  const long long frame = m_MotionFrame;
  for (const auto& t : m_Tracks) {
    const long long begin = t->startFrame;
    if (frame < begin) {
      allFinished = false;
      continue;
    }
    if (frame > begin + t->counter->GetSteps()) continue;
    allFinished = false;
    t->counter->SetPosition(static_cast<int>(frame - begin));
    const int value = t->counter->GetValue();
    const float v = static_cast<float>(value / kScaleUnit);
    switch (t->kind) {
      case CG_MOTION_TRACK::kPosX:
        SetPosition(value, GetPosition().y);
        break;
      case CG_MOTION_TRACK::kPosY:
        SetPosition(GetPosition().x, value);
        break;
      case CG_MOTION_TRACK::kPosZ:
        SetPositionZ(value);
        break;
      case CG_MOTION_TRACK::kScale:
        SetScale(v, v, t->centerX, t->centerY);
        break;
      case CG_MOTION_TRACK::kScaleX:
      case CG_MOTION_TRACK::kScaleY: {
        float sx = 0.0f, sy = 0.0f;
        POINT c{0, 0};
        GetScale(&sx, &sy, &c);
        if (t->kind == CG_MOTION_TRACK::kScaleX)
          SetScale(v, sy, t->centerX, c.y);
        else
          SetScale(sx, v, c.x, t->centerY);
        break;
      }
      case CG_MOTION_TRACK::kRotate:
        SetRotate(value, t->centerX, t->centerY);
        break;
      case CG_MOTION_TRACK::kAlpha:
        SetAlpha(value);
        break;
      case CG_MOTION_TRACK::kBlur:
        SetBlur(value);
        break;
      default:
        break;
    }
  }
  return allFinished;
}

void ITalkCgImageTaskBase::_StepMotion() {
  if (!m_bMotionPlay) return;
  for (int pass = 0; pass < 2; ++pass) {
    const bool allFinished = _ApplyTracks();
    if (m_MotionFrame == std::numeric_limits<int>::max()) {
      // A frame counter at its end: the motion cannot go on.
      m_bMotionPlay = false;
      return;
    }
    ++m_MotionFrame;
    if (!allFinished) return;
    if (!m_bMotionLoop) {
      m_bMotionPlay = false;
      return;
    }
    // A loop shows its first frame right after its last, in the same call.
    const bool again = m_MotionFrame > 1;
    PlayMotion(true);
    if (!again) return;
  }
}

}  // namespace VeskGameSDK4th::GameLibrary
