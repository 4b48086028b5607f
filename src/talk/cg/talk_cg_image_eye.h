// A character picture that blinks: a base picture with an eye image on top,
// the eye image a grid of cells played in sequences listed by a script, with
// random waits between the sequences.
#pragma once

#include <string>
#include <vector>

#include "base/script_reader.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture.h"
#include "talk/cg/talk_cg_image_layer.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

struct EYE_FRAME {
  int column = 0;
  int row = 0;
  int frames = 0;
};

// What an "#eye_anime_sc" script says.
struct EYE_SCRIPT {
  std::string baseFile;
  std::string eyeFile;
  bool hasBase = false;
  bool hasEye = false;
  int columns = 0;
  int rows = 0;
  int eyeX = 0;
  int eyeY = 0;
  int blankMin = 0;
  int blankMax = 0;
  // Sequences without entries are dropped.
  std::vector<std::vector<EYE_FRAME>> sequences;
};

// False when the first line is not "#eye_anime_sc". Keys match a line whose
// first field begins with them; later "#base" and "#eye" lines replace
// earlier ones.
bool ReadEyeScript(VeskGameSDK4th::Base::CScriptReader& reader, EYE_SCRIPT* script);

class CTalkCgImageEye : public CTalkCgImageLayer {
 public:
  using ITexture = VeskGameSDK4th::Base::Graphics::ITexture;

  CTalkCgImageEye();
  ~CTalkCgImageEye() override;

  void Update() override;
  void Draw() override;

  int GetKind() override { return 16; }
  SIZE GetSize() override;
  bool DrawSmall() override {
    Draw();
    return true;
  }

  // Reads the script; on any failure the layer is released and false comes back.
  virtual bool Load(const std::string& file);
  virtual void Release();
  bool IsLoaded() const { return !m_Sequences.empty(); }

  // The cell drawn now: the last one played while waiting.
  POINT GetCell() const;
  int GetWait() const { return m_Wait; }
  int GetCurrentSequence() const { return m_CurrentSequence; }
  int GetCurrentEntry() const { return m_CurrentEntry; }
  const std::string& GetFileName() const { return m_FileName; }
  // Forgets the generator all eye layers share: the next update builds it
  // again, seeded from the clock.
  static void ResetSharedRandom();

 private:
  D3DMATRIX _Transform(long long x, long long y) const;
  void _ReleaseTextures();

  std::string m_FileName;
  ITexture* m_pBase = nullptr;
  ITexture* m_pEye = nullptr;
  VeskGameSDK4th::GameBase::CDivideTexture m_EyeCells;
  int m_Columns = 0;
  int m_Rows = 0;
  int m_EyeX = 0;
  int m_EyeY = 0;
  int m_BlankMin = 0;
  int m_BlankMax = 0;
  std::vector<std::vector<EYE_FRAME>> m_Sequences;
  int m_Wait = 0;
  int m_CurrentSequence = -1;
  int m_CurrentEntry = -1;
  int m_Count = 0;
  int m_LastSequence = 0;
  int m_LastEntry = 0;
};

class CTalkCgImageManager;
// The manager's creator of type 16: the script file.
ITalkCgImageTaskBase* CreateCgEye(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in);

}  // namespace VeskGameSDK4th::GameLibrary
