// CG layer motion scripts: the text a talk script hands LoadMotion3D (keys,
// "relative_" forms, "center", curve words), then the motion played as a loop
// for a few frames and played once to its end.
#include <string>

#include "fuzz_target.h"
#include "talk/cg/talk_cg_image_task_base.h"

namespace {

using VeskGameSDK4th::GameLibrary::ITalkCgImageTaskBase;

// A layer that only keeps what the motion sets.
class FuzzLayer : public ITalkCgImageTaskBase {
 public:
  // The setters store their arguments without clamping, so each getter returns exactly what was
  // last set, even values out of the usual range.
  void SetPosition(int nx, int ny) override { m_Position = {nx, ny}; }
  void SetPositionZ(int nz) override { m_Z = nz; }
  void SetScale(float sx, float sy, int cx, int cy) override {
    m_ScaleX = sx;
    m_ScaleY = sy;
    m_ScaleCenter = {cx, cy};
  }
  void SetRotate(int angle, int cx, int cy) override {
    m_Angle = angle;
    m_RotateCenter = {cx, cy};
  }
  void SetAlpha(int alpha) override { m_Alpha = alpha; }
  void SetBlur(int blur) override { m_Blur = blur; }
  POINT GetPosition() override { return m_Position; }
  int GetPositionZ() override { return m_Z; }
  void GetScale(float* sx, float* sy, POINT* center) override {
    *sx = m_ScaleX;
    *sy = m_ScaleY;
    *center = m_ScaleCenter;
  }
  void GetRotate(int* angle, POINT* center) override {
    *angle = m_Angle;
    *center = m_RotateCenter;
  }
  int GetAlpha() override { return m_Alpha; }
  int GetBlur() override { return m_Blur; }
  // One side is even and one odd, so halving the height in integers loses a half: 101 / 2 gives
  // 50.
  SIZE GetSize() override { return {200, 101}; }
  // Run's loop drives the motion through here, one _StepMotion for each call.
  void Update() override { _StepMotion(); }

 private:
  POINT m_Position{0, 0}, m_ScaleCenter{0, 0}, m_RotateCenter{0, 0};
  int m_Z = 0, m_Alpha = 255, m_Blur = 0, m_Angle = 0;
  float m_ScaleX = 1.0f, m_ScaleY = 1.0f;
};

void Run(const std::uint8_t* data, std::size_t size) {
  // Built from pointer and length, so NUL bytes inside the input stay in the text instead of
  // ending it.
  const std::string text(reinterpret_cast<const char*>(data), size);
  FuzzLayer layer;
  // Places for LoadMotion3D to write to; they start at zero and are not read afterwards, as the
  // run looks only for crashes and traps.
  POINT position{0, 0};
  POINT scaleCenter{0, 0}, rotateCenter{0, 0};
  int z = 0, alpha = 0, blur = 0, angle = 0;
  float scaleX = 0.0f, scaleY = 0.0f;
  layer.LoadMotion3D(text, &position, &z, &alpha, &blur, &scaleX, &scaleY, &scaleCenter, &angle, &rotateCenter);
  layer.PlayMotion(true);
  // The count is fixed because a looping motion has no end to wait for, and a text may name frames
  // as far off as 2147483647.
  for (int i = 0; i < 64; ++i) layer.Update();
  // Started again without the loop, then brought to its end by FinishMotion rather than by
  // stepping, so huge frame numbers cost no extra Update calls.
  layer.PlayMotion(false);
  layer.FinishMotion();
  // The same text goes through the other loader on a layer that has already played a motion, and
  // is then cleared without being played.
  layer.LoadMotion(text);
  layer.ClearMotion();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  // Plain keys, relative forms and "center" with curve words come first; the last two hold extreme
  // frame numbers, a key without values, a word for a number, negative frames and a value too
  // large for 32 bits.
  const char* texts[] = {
      "pos_x 100 0 30\npos_x 300 30 30\n",
      "relative_pos_x 50 0 10\nrelative_pos_y -50 5 10\n",
      "center\nscale_x 2.5 0 20 accel\nrotate 360 0 60 decel\nalpha 0 10 10\n",
      "pos_z 100 0 2147483647\nblur 8 2147483647 1\n",
      "pos_x\n\npos_x abc -1 -5\nrelative_alpha 99999999999 0 0\n",
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  for (const char* t : texts) seeds.push_back(vesk_fuzz::ToBytes(t));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(motion_script, Run, Seeds)
