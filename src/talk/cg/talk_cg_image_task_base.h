// The interface of every CG layer of a talk scene, and the motion scripts
// that all layers share: short texts of key lines that move a layer's
// position, scale, rotation, alpha and blur over frames. Operations a layer
// has no use for keep the defaults here: setters are ignored, getters answer
// 0, false or the identity matrix, DrawSmall draws normally.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/task.h"
#include "platform/d3d8/d3d8_types.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::GameLibrary {

class CConfigData;
class CTalkCgImageManager;

// One accepted line of a motion script.
struct CG_MOTION_TRACK {
  enum Kind : int {
    kPosX = 0,
    kPosY = 1,
    kPosZ = 2,
    kScale = 3,
    kScaleX = 4,
    kScaleY = 5,
    kRotate = 6,
    kAlpha = 7,
    kBlur = 8,
  };
  int kind = 0;
  std::unique_ptr<VeskGameSDK4th::Base::ICounter> counter;
  int centerX = 0;
  int centerY = 0;
  int startFrame = 0;
};

// Where a motion script leaves the layer.
struct CG_MOTION_POSE {
  POINT position{0, 0};
  int z = 0;
  int alpha = 0;
  int blur = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  POINT scaleCenter{0, 0};
  int angle = 0;
  POINT rotateCenter{0, 0};
};

// Copies a pose into the out-parameters that are given (null ones are skipped).
void WriteMotionPose(const CG_MOTION_POSE& pose, POINT* position, int* z, int* alpha, int* blur, float* scaleX,
                     float* scaleY, POINT* scaleCenter, int* angle, POINT* rotateCenter);

// A number field of a layer script, read as "%d": leading blanks, a sign and
// digits; 0 when nothing reads. Values out of range saturate rather than wrap.
int CgScriptInt(const std::string& field);

class ITalkCgImageTaskBase : public VeskGameSDK4th::GameBase::ITask {
 public:
  // Scale tracks count in steps of 1/65535.
  static constexpr double kScaleUnit = 65535.0;

  ITalkCgImageTaskBase() = default;
  ITalkCgImageTaskBase(const ITalkCgImageTaskBase&) = delete;
  ITalkCgImageTaskBase& operator=(const ITalkCgImageTaskBase&) = delete;
  ~ITalkCgImageTaskBase() override;

  void OnAdd() override {}
  void Update() override {}
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  virtual int GetKind() { return -1; }
  virtual void SetPosition(int /*x*/, int /*y*/) {}
  virtual void SetPositionZ(int /*z*/) {}
  virtual void SetScale(float /*sx*/, float /*sy*/, int /*cx*/, int /*cy*/) {}
  virtual void SetRotate(int /*angle*/, int /*cx*/, int /*cy*/) {}
  virtual void SetMatrix(const D3DMATRIX& /*matrix*/) {}
  virtual void SetAlpha(int /*alpha*/) {}
  virtual void SetBlur(int /*blur*/) {}
  virtual void SetDrawMode(int /*mode*/) {}
  virtual POINT GetPosition() { return {0, 0}; }
  virtual int GetPositionZ() { return 0; }
  virtual void GetScale(float* sx, float* sy, POINT* center);
  virtual void GetRotate(int* angle, POINT* center);
  virtual D3DMATRIX GetMatrix();
  virtual int GetAlpha() { return 0; }
  virtual int GetBlur() { return 0; }
  virtual int GetDrawMode() { return 0; }
  virtual SIZE GetSize() { return {0, 0}; }
  virtual void SetWave(bool /*on*/) {}
  virtual void SetWaveSpeed(int /*speed*/) {}
  virtual void SetWaveFrequency(int /*frequency*/) {}
  virtual void SetWaveAmplitude(int /*amplitude*/) {}
  virtual bool IsWave() { return false; }
  virtual int GetWaveSpeed() { return 0; }
  virtual int GetWaveFrequency() { return 0; }
  virtual int GetWaveAmplitude() { return 0; }
  virtual void SetShakeOffset(int /*x*/, int /*y*/) {}
  virtual POINT GetShakeOffset() { return {0, 0}; }
  virtual void SetFadeInMotion(int /*kind*/, int /*frames*/) {}
  virtual void SetFadeOutMotion(int /*kind*/, int /*frames*/) {}
  virtual void PlayFadeIn() {}
  virtual void FinishFadeIn() {}
  virtual void PlayFadeOut() {}
  virtual void FinishFadeOut() {}

  // Motion scripts.
  virtual void ClearMotion();
  virtual void LoadMotion(const std::string& text, POINT* position, int* alpha, int* blur, float* scaleX,
                          float* scaleY, POINT* scaleCenter, int* angle, POINT* rotateCenter);
  virtual void LoadMotion(const std::string& text);
  virtual void LoadMotion3D(const std::string& text, POINT* position, int* z, int* alpha, int* blur, float* scaleX,
                            float* scaleY, POINT* scaleCenter, int* angle, POINT* rotateCenter);
  virtual void LoadMotion3D(const std::string& text);
  virtual void PlayMotion(bool loop);
  virtual void FinishMotion();
  virtual bool IsPlayMotion() { return m_bMotionPlay; }
  virtual void SetMotionFrame(int frame) { m_MotionFrame = frame; }
  virtual int GetMotionFrame() { return m_MotionFrame; }

  // While the scene shakes, the manager may draw its layers once into a kept
  // picture and move that picture each frame instead. kMoves: the shake only
  // moves this layer, and its pixels hang on nothing but what it appended to
  // the key; kFill: a fill the shake leaves in place, covering the whole
  // screen of width x height pixels; kNo: neither.
  enum class ShakeKeep { kNo, kMoves, kFill };
  virtual ShakeKeep KeepForShake(int /*width*/, int /*height*/, std::string* /*key*/) { return ShakeKeep::kNo; }
  // A kFill layer over the whole of a target of the size.
  virtual void DrawFillOver(int /*width*/, int /*height*/) {}

  // Draws the layer into a save thumbnail.
  virtual bool DrawSmall() {
    Draw();
    return true;
  }

  // Set by the manager's creators.
  void SetConfig(CConfigData* config) { m_pConfig = config; }
  CConfigData* GetConfig() const { return m_pConfig; }
  void SetManager(CTalkCgImageManager* manager) { m_pManager = manager; }
  CTalkCgImageManager* GetManager() const { return m_pManager; }
  void SetBaseAlpha(int alpha) { m_BaseAlpha = alpha; }
  int GetBaseAlpha() const { return m_BaseAlpha; }
  bool IsMotionLoop() const { return m_bMotionLoop; }
  const std::vector<std::unique_ptr<CG_MOTION_TRACK>>& GetMotionTracks() const { return m_Tracks; }

  // The reading common to both forms; the pose where the script ends.
  CG_MOTION_POSE ReadMotion(const std::string& text, bool withZ);

  // One frame of the running motion; layers call it at the end of Update.
  void _StepMotion();

 protected:
  // Effects on (configuration value 1); on without a configuration.
  bool _IsEffectOn() const;
  // The screen width / 1280 (1 without a configuration or a width).
  float _ScreenScale() const;

  CConfigData* m_pConfig = nullptr;
  CTalkCgImageManager* m_pManager = nullptr;
  std::vector<std::unique_ptr<CG_MOTION_TRACK>> m_Tracks;
  bool m_bMotionPlay = false;
  bool m_bMotionLoop = false;
  int m_MotionFrame = 0;
  int m_BaseAlpha = 255;

 private:
  // One pass over the tracks at the current frame; true when all are over.
  bool _ApplyTracks();
};

}  // namespace VeskGameSDK4th::GameLibrary
