#include "talk/cg/talk_cg_image_task_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/clamp.h"
#include "base/matrix.h"
#include "base/script_reader.h"
#include "gamebase/design_size.h"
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

// ---- Motion scripts ------------------------------------------------------------

// One line of a motion script as its key's reader sees it: the fields, the
// pose so far (which the line moves on), and the track it fills.
struct MotionLine {
  const std::string* f;
  bool relative;
  CG_MOTION_POSE& cur;
  SIZE size;
  float screenScale;
  CG_MOTION_TRACK& track;
  int from = 0, to = 0;
};

// A centre field: "center" is half the extent.
int Centre(const std::string& field, LONG extent) {
  return field == "center" ? static_cast<int>(extent / 2) : CgScriptInt(field);
}

// Each reader sets the track's values and centres, moves the pose on and
// answers the field of the start frame (the frame count and curve follow it).

// value start frames curve: one number of the pose.
int ReadPlainKey(MotionLine& m, int& current) {
  const int value = CgScriptInt(m.f[1]);
  m.from = current;
  m.to = m.relative ? SaturatedSum(current, value) : value;
  current = m.to;
  return 2;
}

// value start frames curve; a relative depth is in screen units.
int ReadDepthKey(MotionLine& m) {
  int value = CgScriptInt(m.f[1]);
  if (m.relative) value = static_cast<int>(std::trunc(value * static_cast<double>(m.screenScale)));
  m.from = m.cur.z;
  m.to = m.relative ? SaturatedSum(m.cur.z, value) : value;
  m.cur.z = m.to;
  return 2;
}

// angle centreX centreY start frames curve.
int ReadRotateKey(MotionLine& m) {
  const int value = CgScriptInt(m.f[1]);
  m.from = m.cur.angle;
  m.to = m.relative ? SaturatedSum(m.cur.angle, value) : value;
  m.track.centerX = Centre(m.f[2], m.size.cx);
  m.track.centerY = Centre(m.f[3], m.size.cy);
  m.cur.angle = m.to;
  m.cur.rotateCenter = {m.track.centerX, m.track.centerY};
  return 4;
}

// factor centreX centreY start frames curve: both axes.
int ReadScaleKey(MotionLine& m) {
  const float factor = m.relative ? m.cur.scaleX + ReadFloat(m.f[1]) : ReadFloat(m.f[1]);
  m.from = ScaleUnits(m.cur.scaleX);
  m.to = ScaleUnits(factor);
  m.track.centerX = Centre(m.f[2], m.size.cx);
  m.track.centerY = Centre(m.f[3], m.size.cy);
  m.cur.scaleX = m.cur.scaleY = factor;
  m.cur.scaleCenter = {m.track.centerX, m.track.centerY};
  return 4;
}

// factor centre start frames curve: one axis, whose centre it sets.
int ReadScaleAxisKey(MotionLine& m, bool x) {
  float& current = x ? m.cur.scaleX : m.cur.scaleY;
  const float factor = m.relative ? current + ReadFloat(m.f[1]) : ReadFloat(m.f[1]);
  m.from = ScaleUnits(current);
  m.to = ScaleUnits(factor);
  m.track.centerX = m.cur.scaleCenter.x;
  m.track.centerY = m.cur.scaleCenter.y;
  if (x)
    m.track.centerX = m.cur.scaleCenter.x = Centre(m.f[2], m.size.cx);
  else
    m.track.centerY = m.cur.scaleCenter.y = Centre(m.f[2], m.size.cy);
  current = factor;
  return 3;
}

// The keys of a motion script ("relative_" before one moves by its value).
struct MotionKey {
  const char* name;
  int kind;
  bool depth;  // read only by the readings with z
  int (*read)(MotionLine&);
};

constexpr MotionKey kMotionKeys[] = {
    {"pos_x", CG_MOTION_TRACK::kPosX, false, [](MotionLine& m) { return ReadPlainKey(m, m.cur.position.x); }},
    {"pos_y", CG_MOTION_TRACK::kPosY, false, [](MotionLine& m) { return ReadPlainKey(m, m.cur.position.y); }},
    {"pos_z", CG_MOTION_TRACK::kPosZ, true, ReadDepthKey},
    {"bright", CG_MOTION_TRACK::kAlpha, false, [](MotionLine& m) { return ReadPlainKey(m, m.cur.alpha); }},
    {"blur", CG_MOTION_TRACK::kBlur, false, [](MotionLine& m) { return ReadPlainKey(m, m.cur.blur); }},
    {"rotate", CG_MOTION_TRACK::kRotate, false, ReadRotateKey},
    {"scale", CG_MOTION_TRACK::kScale, false, ReadScaleKey},
    {"scale_x", CG_MOTION_TRACK::kScaleX, false, [](MotionLine& m) { return ReadScaleAxisKey(m, true); }},
    {"scale_y", CG_MOTION_TRACK::kScaleY, false, [](MotionLine& m) { return ReadScaleAxisKey(m, false); }},
};

// The row of a key; null for a key the reading ignores.
const MotionKey* FindMotionKey(const std::string& key, bool withZ) {
  for (const MotionKey& k : kMotionKeys)
    if (key == k.name) return k.depth && !withZ ? nullptr : &k;
  return nullptr;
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
  return static_cast<float>(m_pConfig->m_ScreenWidth / static_cast<double>(GameBase::kDesignWidth));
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
  const float screenScale = _ScreenScale();
  Base::CScriptReader reader;
  if (!text.empty()) reader.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  std::string f[kFieldCount];
  while (!text.empty() && reader.ReadLine(f, kFieldCount)) {
    std::string key = f[0];
    const bool relative = key.rfind("relative_", 0) == 0;
    if (relative) key = key.substr(9);
    const MotionKey* k = FindMotionKey(key, withZ);
    if (k == nullptr) continue;

    auto track = std::make_unique<CG_MOTION_TRACK>();
    track->kind = k->kind;
    MotionLine line{f, relative, cur, size, screenScale, *track};
    const int timing = k->read(line);
    track->counter = MakeCounter(f[timing + 2]);
    track->counter->Set(line.from, line.to, CgScriptInt(f[timing + 1]));
    track->startFrame = CgScriptInt(f[timing]);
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
