// A character picture with a burning aura: strips of flame generated on the
// CPU rise behind the picture from places listed in a description file, and
// a glowing outline image pulses over it.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/script_reader.h"
#include "graphics/d3d_texture.h"
#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

// One flame strip: where its texture is drawn and how hot it burns.
struct AURA_STRIP {
  int texture = 0;
  int x = 0;
  int y = 0;
  int right = 0;
  int height = 0;
  int srcLeft = 0;
  int srcTop = 0;
  int srcRight = 0;
  int srcBottom = 0;
  int phase = 0;
  int phaseStep = 1;
  int heat = 1;
};

// The strips of a description file: a title line, "#aura_pos", then
// "height x right" lines up to "##"; lines without a size are skipped. False
// when the marker is missing.
bool ReadAuraDescription(VeskGameSDK4th::Base::CScriptReader& reader, const std::string& name,
                         std::vector<AURA_STRIP>* strips);

class CAura {
 public:
  using CD3DTexture = VeskGameSDK4th::Base::Graphics::CD3DTexture;
  using ITexture = VeskGameSDK4th::Base::Graphics::ITexture;

  static constexpr int kPreheatHeat = 40;
  static constexpr int kMaxHeat = 128;
  // All strips of one aura together hold at most the pixels of one largest
  // texture: the preheat grows with width x height squared, and a broken
  // description of many large lines would stall the load for minutes.
  static constexpr long long kMaxStripPixels = 2048LL * 2048LL;

  CAura() = default;
  virtual ~CAura();
  CAura(const CAura&) = delete;
  CAura& operator=(const CAura&) = delete;

  // Reads "<second line #aura_pos>" and one strip a line up to "##"; false
  // (nothing built) when the file does not open or the marker is missing.
  bool Load(const std::string& file, int colorKind);
  void Release();
  bool Reload();
  // The first call after ClearAdvanced moves every flame on (regenerating
  // the textures every other frame); every call draws the strips.
  void AdvanceAndDraw();
  void SetOffset(int x, int y) {
    m_OffsetX = x;
    m_OffsetY = y;
  }
  void ClearAdvanced() { m_bAdvanced = false; }

  const std::list<AURA_STRIP>& GetStrips() const { return m_Strips; }
  CD3DTexture* GetTexture(int index) const;
  const std::string& GetFileName() const { return m_FileName; }

  // One flame step on a texture (A8R8G8B8 or A4R4G4B4; other formats stay
  // untouched), with a generator seeded from the clock.
  static bool FlameStep(CD3DTexture* texture, int phase, int heat, int colorKind);
  // The toggle all auras of the process share.
  static bool GetSharedToggle();
  static void SetSharedToggle(bool on);

 private:
  std::vector<std::unique_ptr<CD3DTexture>> m_Textures;
  std::list<AURA_STRIP> m_Strips;
  bool m_bAdvanced = false;
  int m_OffsetX = 0;
  int m_OffsetY = 0;
  std::string m_FileName;
  int m_ColorKind = 0;
};

class CAuraOutline {
 public:
  virtual ~CAuraOutline() = default;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Texture;
};

class CTalkCgImageAura : public CTalkCgImage {
 public:
  ~CTalkCgImageAura() override;

  using CTalkCgImage::Load;
  // The picture, then the outline "<base>_ol.<ext>" and, only with it, the
  // aura from "<base>.txt"; fails only when the picture does not load.
  virtual bool Load(const std::string& file, int colorKind);
  void Release() override;

  void Update() override;
  void Draw() override;
  void Restore() override;
  bool DrawSmall() override;
  int GetKind() override { return 4; }

  CAura& GetAura() { return m_Aura; }
  bool HasOutline() const { return m_Outline.m_Texture.IsCreated(); }
  int GetOutlineAlpha() const { return m_OutlineAlpha; }
  int GetPulsePhase() const { return m_PulsePhase; }

 private:
  void _DrawOutline();

  CAura m_Aura;
  CAuraOutline m_Outline;
  int m_PositionX = 0;
  int m_PositionY = 0;
  int m_PulsePhase = 0;
  int m_OutlineAlpha = 0;
  int m_ColorKind = 0;
};

class CTalkCgImageManager;
// The manager's creator of type 11: the file and the colour kind (field 10).
ITalkCgImageTaskBase* CreateCgAura(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in);

}  // namespace VeskGameSDK4th::GameLibrary
