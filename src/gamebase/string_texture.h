// CStringTexture: a Shift-JIS text laid out one character at a time, each
// character a pooled text image carried by two motion textures (one to come
// into view, one to go away). It wraps at a byte count, stops at a number of
// lines, joins runs of dashes into one line, and types the characters in one
// after another (or all at once) and erases them again.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gamebase/motion_texture.h"
#include "gamebase/task.h"
#include "graphics/font.h"
#include "graphics/texture_text.h"
#include "platform/win32/types.h"

namespace VeskGameSDK4th::GameBase {

class CStringTexture : public ITask {
 public:
  using CFont = Base::Graphics::CFont;
  using CTextureText = Base::Graphics::CTextureText;

  // Display states.
  enum State : int { kInactive = 0, kTyping = 1, kShown = 2, kErasing = 3 };

  // Flags of a style override: which values it replaces.
  static constexpr int kStyleFont = 0x1;
  static constexpr int kStyleShowMotion = 0x2;
  static constexpr int kStyleEraseMotion = 0x4;
  static constexpr int kStyleQuality = 0x10;
  static constexpr int kStyleShadowOffset = 0x20;
  static constexpr int kStyleShadowColor = 0x40;
  static constexpr int kStyleShadowBright = 0x80;
  static constexpr int kStyleShowWait = 0x100;
  static constexpr int kStyleEraseWait = 0x200;
  static constexpr int kStyleType = 0x400;

  CStringTexture();
  ~CStringTexture() override;
  CStringTexture(const CStringTexture&) = delete;
  CStringTexture& operator=(const CStringTexture&) = delete;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // Settings, read by the next layout.
  virtual void SetQuality(int quality) { m_Quality = quality; }
  virtual void SetFaceKind(int kind);
  virtual void SetType(int type) { m_Type = type; }
  virtual void SetColor(DWORD color) { m_Font.m_TextColor = color; }
  virtual void SetShadowOffset(int x, int y) { m_ShadowOffset = POINT{x, y}; }
  virtual void SetShadowColor(DWORD color) { m_ShadowColor = color; }
  virtual void SetShadowBright(int bright) { m_ShadowBright = bright; }
  virtual void SetCharInterval(int interval) { m_CharInterval = interval; }
  virtual void SetLineInterval(int interval) { m_LineInterval = interval; }
  virtual void SetMaxCharNum(int bytes) { m_MaxCharNum = bytes; }
  virtual void SetMaxLineNum(int lines) { m_MaxLineNum = lines; }

  virtual void SetShowMotionKind(int kind) { m_ShowMotionKind = kind; }
  virtual void SetEraseMotionKind(int kind) { m_EraseMotionKind = kind; }
  virtual void SetShowMotionTime(int frames) { m_ShowMotionTime = frames; }
  virtual void SetEraseMotionTime(int frames) { m_EraseMotionTime = frames; }
  virtual void SetShowWait(int frames) { m_ShowWait = frames; }
  virtual void SetEraseWait(int frames) { m_EraseWait = frames; }

  virtual int GetQuality() const { return m_Quality; }
  virtual int GetFaceKind() const { return m_FaceKind; }
  virtual int GetType() const { return m_Type; }
  virtual DWORD GetColor() const { return m_Font.m_TextColor; }
  virtual POINT GetShadowOffset() const { return m_ShadowOffset; }
  virtual DWORD GetShadowColor() const { return m_ShadowColor; }
  virtual int GetShadowBright() const { return m_ShadowBright; }
  virtual int GetCharInterval() const { return m_CharInterval; }
  virtual int GetLineInterval() const { return m_LineInterval; }
  virtual int GetMaxCharNum() const { return m_MaxCharNum; }
  virtual int GetMaxLineNum() const { return m_MaxLineNum; }
  // The text the last SetString or AddString left out for want of lines;
  // empty when all of it was laid out.
  const std::string& GetDroppedText() const { return m_Dropped; }

  // What the text effect of the quality adds around a character.
  virtual POINT GetMargin() const;
  // For direct changes (width and height of the message font).
  virtual CFont& GetFont() { return m_Font; }

  virtual void ClearStyle() { m_Styles.clear(); }
  // Overrides for the character at (line, byte column) of the next layout
  // only; a second override of one key adds to the first.
  virtual void SetStyleFont(int line, int column, const CFont& font);
  virtual void SetStyleQuality(int line, int column, int quality);
  virtual void SetStyleType(int line, int column, int type);
  virtual void SetStyleShadowOffset(int line, int column, int x, int y);
  virtual void SetStyleShadowColor(int line, int column, DWORD color);
  virtual void SetStyleShadowBright(int line, int column, int bright);
  virtual void SetStyleShowMotion(int line, int column, int kind, int frames);
  virtual void SetStyleEraseMotion(int line, int column, int kind, int frames);
  virtual void SetStyleShowWait(int line, int column, int frames);
  virtual void SetStyleEraseWait(int line, int column, int frames);

  virtual void SetPosition(int x, int y);
  // Clamped to 0..255.
  virtual void SetAlpha(int alpha);
  virtual POINT GetPosition() const { return POINT{m_X, m_Y}; }
  virtual int GetAlpha() const { return m_Alpha; }
  // Right-most and bottom-most glyph edges, relative to the position.
  virtual SIZE GetSize() const;

  // Clear, every character and style freed, the text forgotten.
  virtual void ClearAll();

  virtual void SetString(const std::string& text);
  // Lays out further text behind what is there.
  virtual void AddString(const std::string& text);

  virtual void Show();
  virtual void Erase();
  virtual void ShowAll();
  virtual void Clear();

  virtual bool IsActive() const { return m_State != kInactive; }
  virtual bool IsMoving() const { return m_State == kTyping || m_State == kErasing; }
  virtual bool IsShowing() const { return m_State == kTyping; }
  virtual bool IsErasing() const { return m_State == kErasing; }

  // Per character, by line and index within the line; zeros (empty) outside.
  virtual POINT GetCharPos(int line, int index) const;
  virtual SIZE GetCharSize(int line, int index) const;
  virtual POINT GetCharOffset(int line, int index) const;
  virtual std::string GetChar(int line, int index) const;
  virtual int GetLineNum() const;
  virtual int GetLineCharNum(int line) const;
  virtual int GetLineBytes(int line) const;

  // Null stands for the own factory. Characters already made go back to the
  // factory that made them.
  virtual void SetMotionTextureFactory(IMotionTextureFactory* factory);
  virtual IMotionTextureFactory* GetMotionTextureFactory() const { return m_pFactory; }

  // The whole text laid out so far.
  const std::string& GetString() const { return m_String; }
  int GetState() const { return m_State; }
  // The type code a character was rendered with (dash runs change it).
  int GetCharType(int line, int index) const;
  // The show and erase motions of a character (null outside).
  CMotionTextureBase* GetCharShowMotion(int line, int index) const;
  CMotionTextureBase* GetCharEraseMotion(int line, int index) const;

 private:
  struct Glyph {
    std::string text;
    int line = 0;
    int x = 0;
    int y = 0;
    int extra = 0;
    int showWait = 0;
    int eraseWait = 0;
    CTextureText* image = nullptr;
    int quality = 0;
    int type = 0;
    int w = 0;
    int h = 0;
    int ox = 0;
    int oy = 0;
    int below = 0;  // ink rows under the cell: drawn, but no part of the line's height
    CMotionTextureBase* show = nullptr;
    CMotionTextureBase* erase = nullptr;
    int state = 0;  // 0 hidden, 1 coming, 2 shown, 3 going
    // What the image was rendered with, to render it again with a dash type.
    CFont font;
    DWORD shadowColor = 0;
    int shadowBright = 0;
    POINT shadowOffset{0, 0};
    IMotionTextureFactory* factory = nullptr;
  };
  struct Style {
    int flags = 0;
    CFont font;
    int showKind = 0;
    int showFrames = 0;
    int eraseKind = 0;
    int eraseFrames = 0;
    int quality = 0;
    int type = 0;
    POINT shadowOffset{0, 0};
    DWORD shadowColor = 0;
    int shadowBright = 0;
    int showWait = 0;
    int eraseWait = 0;
  };

  Style& _StyleAt(int line, int column, int flag);
  void _FreeGlyphs();
  void _FreeGlyph(Glyph& glyph);
  // Renders the glyph's text with its settings; size and offset follow.
  void _Render(Glyph& glyph);
  static void _GiveImage(CMotionTextureBase* motion, CTextureText* image);
  // Lays out text from (line, byte column, column key) into new glyphs.
  void _NoteDropped(const std::string& text, std::size_t from);
  void _Walk(const std::string& text, int line, int column, int key, std::vector<int>& heights);
  void _JoinDashes();
  void _Place(const std::vector<int>& heights);
  const Glyph* _Find(int line, int index) const;
  // One step of typing or erasing (erase = true).
  void _Step(bool erase);
  void _Start(Glyph& glyph, bool erase);

  std::vector<CMotionTextureBase*> m_Active;
  IMotionTextureFactory* m_pFactory;
  CMotionTextureFactory m_OwnFactory;
  std::vector<Glyph> m_Glyphs;
  std::map<std::pair<int, int>, Style> m_Styles;
  int m_PendingBreaks = 0;
  std::string m_String;
  std::string m_Dropped;
  int m_X = 0;
  int m_Y = 0;
  int m_Alpha = 255;
  CFont m_Font;
  int m_FaceKind = 0;
  int m_Quality = 2;
  int m_Type = 2;
  DWORD m_ShadowColor = 0xFF000000u;
  POINT m_ShadowOffset{2, 2};
  int m_ShadowBright = 255;
  int m_CharInterval = 0;
  int m_LineInterval = 4;
  int m_MaxCharNum = 40;
  int m_MaxLineNum = 3;
  int m_ShowMotionKind = 0;
  int m_EraseMotionKind = 0;
  int m_ShowMotionTime = 0;
  int m_EraseMotionTime = 0;
  int m_ShowWait = 1;
  int m_EraseWait = 0;
  int m_State = kInactive;
  int m_NextIndex = 0;
  int m_FrameCounter = 0;
  int m_CurrentWait = 0;
};

}  // namespace VeskGameSDK4th::GameBase
