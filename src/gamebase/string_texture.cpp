/*
 * Lays out Shift-JIS text as one picture per character and plays each character in and out through
 * its own pair of motions. SetString or AddString cuts the bytes into glyphs with _Walk, joins
 * neighbouring dashes, places the glyphs and then empties the styles, so styles must be set before
 * the text they are for. Show and Erase start a run, and Update advances it step by step until
 * ShowAll or Clear ends it. Draw goes through m_Active alone, whose motion pointers belong to the
 * glyphs, so that list must be emptied before the motions are destroyed.
 */
#include "gamebase/string_texture.h"

#include <algorithm>

#include "base/string_util.h"
#include "graphics/texture_text_pool.h"

namespace VeskGameSDK4th::GameBase {

using Base::Graphics::CTextureTextPool;

namespace {

// "─" and "―" in Shift-JIS.
bool IsDash(const std::string& text) { return text == "\x84\x9F" || text == "\x81\x5C"; }

}  // namespace

CStringTexture::CStringTexture() : m_pFactory(&m_OwnFactory) {
  m_Font.SetFaceKind(0);
  m_Font.m_TextColor = 0xFFFFFFFFu;
}

// Returns the images to the pool and the motions to their factories, so both must still be alive
// here. The own factory is a member and outlives this body.
CStringTexture::~CStringTexture() { CStringTexture::ClearAll(); }

// Reaches only text laid out later: each glyph took its own copy of the font in _Walk.
void CStringTexture::SetFaceKind(int kind) {
  m_FaceKind = kind;
  m_Font.SetFaceKind(kind);
}

// The integer division groups the qualities in threes: 3 to 5 answer the shadow offset, 6 to 8 a
// fixed 2 by 2, and the rest no margin.
POINT CStringTexture::GetMargin() const {
  switch (m_Quality / 3) {
    case 1: return m_ShadowOffset;
    case 2: return POINT{2, 2};
    default: return POINT{0, 0};
  }
}

// ------------------------------------------------------------------ styles

CStringTexture::Style& CStringTexture::_StyleAt(int line, int column, int flag) {
  // The first touch of a position creates its entry. The flags record which fields were really
  // set, and _Walk takes the text's defaults for the others. The column counts bytes within the
  // laid-out line, so after two double-byte characters the third is at column 4.
  Style& style = m_Styles[{line, column}];
  style.flags |= flag;
  return style;
}

void CStringTexture::SetStyleFont(int line, int column, const CFont& font) {
  _StyleAt(line, column, kStyleFont).font = font;
}
void CStringTexture::SetStyleQuality(int line, int column, int quality) {
  _StyleAt(line, column, kStyleQuality).quality = quality;
}
void CStringTexture::SetStyleType(int line, int column, int type) { _StyleAt(line, column, kStyleType).type = type; }
void CStringTexture::SetStyleShadowOffset(int line, int column, int x, int y) {
  _StyleAt(line, column, kStyleShadowOffset).shadowOffset = POINT{x, y};
}
void CStringTexture::SetStyleShadowColor(int line, int column, DWORD color) {
  _StyleAt(line, column, kStyleShadowColor).shadowColor = color;
}
void CStringTexture::SetStyleShadowBright(int line, int column, int bright) {
  _StyleAt(line, column, kStyleShadowBright).shadowBright = bright;
}
void CStringTexture::SetStyleShowMotion(int line, int column, int kind, int frames) {
  // Kind and frames share one flag, so they replace the default kind and time together.
  Style& style = _StyleAt(line, column, kStyleShowMotion);
  style.showKind = kind;
  style.showFrames = frames;
}
void CStringTexture::SetStyleEraseMotion(int line, int column, int kind, int frames) {
  Style& style = _StyleAt(line, column, kStyleEraseMotion);
  style.eraseKind = kind;
  style.eraseFrames = frames;
}
void CStringTexture::SetStyleShowWait(int line, int column, int frames) {
  _StyleAt(line, column, kStyleShowWait).showWait = frames;
}
void CStringTexture::SetStyleEraseWait(int line, int column, int frames) {
  _StyleAt(line, column, kStyleEraseWait).eraseWait = frames;
}

// --------------------------------------------------------------- placement

void CStringTexture::SetPosition(int x, int y) {
  m_X = x;
  m_Y = y;
  // Glyph positions are relative to the text, motion positions absolute, so a move has to be
  // handed to both motions of each glyph.
  for (Glyph& g : m_Glyphs) {
    if (g.show) g.show->SetPosition(m_X + g.x, m_Y + g.y);
    if (g.erase) g.erase->SetPosition(m_X + g.x, m_Y + g.y);
  }
}

void CStringTexture::SetAlpha(int alpha) {
  m_Alpha = std::clamp(alpha, 0, 255);
  for (Glyph& g : m_Glyphs) {
    if (g.show) g.show->SetAlpha(m_Alpha);
    if (g.erase) g.erase->SetAlpha(m_Alpha);
  }
}

// The extent is measured from the text's origin to the farthest right and bottom picture edges,
// margins included. It is 0 by 0 without glyphs.
SIZE CStringTexture::GetSize() const {
  SIZE size{0, 0};
  for (const Glyph& g : m_Glyphs) {
    size.cx = std::max<LONG>(size.cx, g.x + g.w);
    size.cy = std::max<LONG>(size.cy, g.y + g.h);
  }
  return size;
}

void CStringTexture::SetMotionTextureFactory(IMotionTextureFactory* factory) {
  // Null goes back to the own factory. Glyphs already laid out keep the factory that made them, so
  // a replaced factory must live until they are freed.
  m_pFactory = factory ? factory : &m_OwnFactory;
}

// ----------------------------------------------------------------- glyphs

void CStringTexture::_FreeGlyph(Glyph& glyph) {
  if (glyph.image) CTextureTextPool::GetInstance()->ReleaseTexture(glyph.image);
  glyph.image = nullptr;
  // A motion goes back to the factory that created it, which need not be the current m_pFactory.
  if (glyph.show) glyph.factory->Destroy(glyph.show);
  if (glyph.erase) glyph.factory->Destroy(glyph.erase);
  glyph.show = glyph.erase = nullptr;
}

void CStringTexture::_FreeGlyphs() {
  // m_Active points at motions destroyed in the next step, so it is emptied first.
  m_Active.clear();
  for (Glyph& g : m_Glyphs) _FreeGlyph(g);
  m_Glyphs.clear();
}

void CStringTexture::ClearAll() {
  Clear();
  _FreeGlyphs();
  ClearStyle();
  m_PendingBreaks = 0;
  m_String.clear();
}

// Fetches the picture for the glyph's present settings and takes over its measures. It runs once
// from _Walk and again from _JoinDashes when the type changes; a replaced image is released here,
// the last one in _FreeGlyph.
void CStringTexture::_Render(Glyph& glyph) {
  CTextureTextPool* pool = CTextureTextPool::GetInstance();
  CTextureText* image = pool->GetTexture(glyph.text, glyph.font, glyph.type, glyph.quality, glyph.font.m_TextColor,
                                         glyph.shadowColor, glyph.shadowBright, glyph.shadowOffset.x,
                                         glyph.shadowOffset.y);
  if (glyph.image) pool->ReleaseTexture(glyph.image);
  glyph.image = image;
  // A character that cannot be rendered keeps its place with no size.
  const SIZE size = image ? image->GetSize() : SIZE{0, 0};
  const SIZE margin = image ? image->GetMargin() : SIZE{0, 0};
  glyph.w = size.cx;
  glyph.h = size.cy;
  glyph.ox = margin.cx;
  glyph.oy = margin.cy;
  glyph.below = image ? image->GetInkBelow() : 0;
  _GiveImage(glyph.show, image);
  _GiveImage(glyph.erase, image);
}

// A new picture for a motion that may already be on screen (a dash joined by
// added text): the motion keeps its pose.
void CStringTexture::_GiveImage(CMotionTextureBase* motion, CTextureText* image) {
  if (motion == nullptr) return;
  // The state is read before the texture changes, so restoring it does not depend on what
  // SetTexture does to it.
  const int state = motion->GetState();
  motion->SetTexture(image);
  if (state == CMotionTextureBase::kPlay) {
    motion->Play();
  } else if (state == CMotionTextureBase::kEnd) {
    motion->SetEnd();
  } else if (state == CMotionTextureBase::kPlayReverse) {
    // Playing backwards starts from the end pose, the same order Erase uses.
    motion->SetEnd();
    motion->PlayReverse();
  }
}

// ----------------------------------------------------------------- layout

void CStringTexture::SetString(const std::string& text) {
  Clear();
  _FreeGlyphs();
  // m_Dropped describes the latest call only, while m_String keeps the whole text, including what
  // did not fit.
  m_Dropped.clear();
  if (m_MaxLineNum <= 0) return;
  m_String = text;
  m_PendingBreaks = 0;
  std::vector<int> heights(static_cast<std::size_t>(m_MaxLineNum), 0);
  _Walk(text, 0, 0, 0, heights);
  // Joining may render a dash again with another width, so it has to come before _Place.
  _JoinDashes();
  _Place(heights);
  ClearStyle();
}

void CStringTexture::AddString(const std::string& text) {
  m_Dropped.clear();
  if (m_MaxLineNum <= 0) return;
  const int lines = GetLineNum();
  // The per-line heights cover every line that holds a character, also when
  // the maximum was lowered after they were laid out.
  std::vector<int> heights(static_cast<std::size_t>(std::max(m_MaxLineNum, lines)), 0);
  // Rebuilds the heights of the existing lines, because a taller added character moves the whole
  // line's baseline and _Place lays out every glyph again.
  for (const Glyph& g : m_Glyphs)
    heights[static_cast<std::size_t>(g.line)] =
        std::max(heights[static_cast<std::size_t>(g.line)], g.h - g.oy - g.below);
  m_String += text;
  // Nothing laid out yet starts at line 0; a start at or past the last line
  // lays out nothing, as the walk itself stops there.
  const int line = std::max(0, lines + m_PendingBreaks - 1);
  if (line < m_MaxLineNum) {
    if (m_PendingBreaks > 0)
      _Walk(text, line, 0, 0, heights);
    else
      _Walk(text, line, GetLineBytes(line), GetLineCharNum(line), heights);
  } else {
    _NoteDropped(text, 0);
  }
  _JoinDashes();
  _Place(heights);
  ClearStyle();
}

void CStringTexture::_NoteDropped(const std::string& text, std::size_t from) {
  // Line feeds past the last line drop nothing that shows.
  if (text.find_first_not_of('\n', from) != std::string::npos) m_Dropped = text.substr(from);
}

// Column counts bytes against m_MaxCharNum, and key is the column under which styles are looked
// up. Both start at 0 on a new line and advance by 2 for a double-byte character; only a continued
// line starts them apart, column at its bytes and key at its characters.
void CStringTexture::_Walk(const std::string& text, int line, int column, int key, std::vector<int>& heights) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i, ++column, ++key) {
    bool wrapped = false;
    // The limit is tested before a character, so a double-byte one may begin in the last column
    // and end one byte past it. With a limit of 5, three of them start at 0, 2 and 4, and the
    // fourth wraps.
    if (column >= m_MaxCharNum) {
      ++line;
      column = 0;
      key = 0;
      if (line >= m_MaxLineNum) {
        _NoteDropped(text, i);
        return;
      }
      wrapped = true;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool lead = Base::IsSjisLeadByte(byte);
    if (!lead && byte == '\n') {
      // The loop's increment turns -1 into 0 for the next character.
      column = -1;
      key = -1;
      // A break right after a wrap would leave an empty line.
      if (!wrapped) {
        ++line;
        if (line >= m_MaxLineNum) {
          _NoteDropped(text, i + 1);
          return;
        }
      }
      // Counts the breaks since the last character. No glyph records them, so AddString needs this
      // to find its starting line.
      ++m_PendingBreaks;
      continue;
    }
    m_PendingBreaks = 0;
    const auto it = m_Styles.find({line, key});
    const Style* style = it != m_Styles.end() ? &it->second : nullptr;
    auto has = [style](int flag) { return style != nullptr && (style->flags & flag) != 0; };
    Glyph g;
    if (lead) {
      // A lead byte without its second byte ends the walk and makes no glyph.
      if (i + 1 >= n) return;
      g.text = text.substr(i, 2);
    } else {
      g.text = text.substr(i, 1);
    }
    g.line = line;
    g.font = has(kStyleFont) ? style->font : m_Font;
    g.shadowOffset = has(kStyleShadowOffset) ? style->shadowOffset : m_ShadowOffset;
    g.shadowColor = has(kStyleShadowColor) ? style->shadowColor : m_ShadowColor;
    g.shadowBright = has(kStyleShadowBright) ? style->shadowBright : m_ShadowBright;
    g.quality = has(kStyleQuality) ? style->quality : m_Quality;
    g.type = has(kStyleType) ? style->type : m_Type;
    g.showWait = has(kStyleShowWait) ? style->showWait : m_ShowWait;
    g.eraseWait = has(kStyleEraseWait) ? style->eraseWait : m_EraseWait;
    // Kept with the glyph so that _FreeGlyph can hand the motions back to their maker.
    g.factory = m_pFactory;
    g.show = m_pFactory->Create(has(kStyleShowMotion) ? style->showKind : m_ShowMotionKind);
    g.erase = m_pFactory->Create(has(kStyleEraseMotion) ? style->eraseKind : m_EraseMotionKind);
    _Render(g);
    if (g.show) {
      g.show->SetMotionTime(has(kStyleShowMotion) ? style->showFrames : m_ShowMotionTime);
      g.show->SetAlpha(m_Alpha);
    }
    if (g.erase) {
      g.erase->SetMotionTime(has(kStyleEraseMotion) ? style->eraseFrames : m_EraseMotionTime);
      g.erase->SetAlpha(m_Alpha);
    }
    int& height = heights[static_cast<std::size_t>(line)];
    // The line's height leaves out the top margin and the ink below the baseline; _Place adds both
    // back around it.
    height = std::max(height, g.h - g.oy - g.below);
    // Growing the vector may move the glyphs, which does not disturb m_Active, as it holds motion
    // pointers and not glyph pointers.
    m_Glyphs.push_back(std::move(g));
    if (lead) {
      // Steps over the second byte, so it is never tested as a line feed or a lead byte.
      ++i;
      ++column;
      ++key;
    }
  }
}

// Gives dashes that touch on one line the types of a joined stroke: three of type 2 become 4, 7
// and 3. Only type 2 is rewritten, so types from a style or an earlier pass stay. Neighbours on
// another line do not count.
void CStringTexture::_JoinDashes() {
  const std::size_t n = m_Glyphs.size();
  for (std::size_t i = 0; i < n; ++i) {
    Glyph& p = m_Glyphs[i];
    if (!IsDash(p.text)) continue;
    const Glyph* pp = i > 0 && IsDash(m_Glyphs[i - 1].text) ? &m_Glyphs[i - 1] : nullptr;
    const Glyph* c = i + 1 < n && IsDash(m_Glyphs[i + 1].text) ? &m_Glyphs[i + 1] : nullptr;
    const bool ppOnLine = pp != nullptr && pp->line == p.line;
    const bool cOnLine = c != nullptr && c->line == p.line;
    int type = p.type;
    if (ppOnLine && cOnLine) {
      if (type == 2) type = 7;  // inside a run
    } else if (ppOnLine) {
      if (type == 2) type = 3;  // the last of a run
    } else if (cOnLine) {
      if (type == 2) type = 4;  // the first of a run
      // Moves the next dash one pixel further right in _Place, whatever the type.
      p.extra = 1;
    } else {
      continue;
    }
    // The same type renders the same image again: only a change is rendered.
    if (type != p.type) {
      p.type = type;
      _Render(p);
    }
  }
}

void CStringTexture::_Place(const std::vector<int>& heights) {
  int x = 0;
  int top = 0;
  int current = 0;
  for (Glyph& g : m_Glyphs) {
    if (g.line != current) {
      // Adds the height of the last line that held a glyph. Empty lines in between add neither
      // height nor interval.
      top += heights[static_cast<std::size_t>(current)] + m_LineInterval;
      x = 0;
    }
    current = g.line;
    g.x = x;
    // Puts the baselines of a line at one level. With height 30, margin 2 and 4 below, the glyph
    // counts 24; alone on its line it gets y = top + 24 - 26, so its margin rises 2 above the
    // line.
    g.y = top + heights[static_cast<std::size_t>(g.line)] - (g.h - g.below);
    if (g.show) g.show->SetPosition(m_X + g.x, m_Y + g.y);
    if (g.erase) g.erase->SetPosition(m_X + g.x, m_Y + g.y);
    // The next picture overlaps this one by the margin: width 28 with margin 2 advances 26.
    x += g.extra + g.w - g.ox;
  }
}

// ---------------------------------------------------------------- display

void CStringTexture::Show() {
  if (m_State == kTyping) return;
  // An unfinished erase is dropped and the whole text typed from the start.
  if (m_State == kErasing) Clear();
  m_State = kTyping;
  m_NextIndex = 0;
  m_FrameCounter = 0;
  m_CurrentWait = 0;
  int first = -1;
  const int n = static_cast<int>(m_Glyphs.size());
  for (int i = 0; i < n; ++i) {
    Glyph& g = m_Glyphs[static_cast<std::size_t>(i)];
    if (g.state == 1 || g.state == 2) continue;
    if (first < 0) first = i;
    if (g.show) {
      g.show->Reset();
      g.show->SetAlpha(m_Alpha);
    }
    // Glyphs without a wait start together at once; _Step passes over them later.
    if (g.showWait == 0) _Start(g, false);
  }
  m_NextIndex = first < 0 ? n : first;
  if (first == 0) {
    for (int i = 0; i < n; ++i)
      if (m_Glyphs[static_cast<std::size_t>(i)].showWait != 0) {
        m_NextIndex = i;
        break;
      }
  }
  // Takes the first step now, so the first waiting character does not lose a frame.
  Update();
}

void CStringTexture::Erase() {
  if (m_State == kInactive || m_State == kErasing) return;
  // Brings half-typed text to its full display first, so erasing starts from the complete text.
  if (m_State == kTyping) ShowAll();
  m_State = kErasing;
  m_Active.clear();
  m_NextIndex = 0;
  m_FrameCounter = 0;
  m_CurrentWait = 0;
  int first = -1;
  const int n = static_cast<int>(m_Glyphs.size());
  for (int i = 0; i < n; ++i) {
    Glyph& g = m_Glyphs[static_cast<std::size_t>(i)];
    if (g.erase) {
      // Each erase motion stands at its end pose and keeps its character visible until its turn to
      // play backwards. A glyph without one vanishes here, since m_Active no longer holds its show
      // motion.
      g.erase->SetEnd();
      g.erase->SetAlpha(m_Alpha);
      m_Active.push_back(g.erase);
    }
    if (g.eraseWait == 0) {
      if (g.erase) g.erase->PlayReverse();
      g.state = 3;
    } else if (first < 0) {
      first = i;
    }
  }
  m_NextIndex = first < 0 ? n : first;
}

void CStringTexture::ShowAll() {
  m_State = kShown;
  m_Active.clear();
  for (Glyph& g : m_Glyphs) {
    if (g.show) {
      g.show->SetAlpha(m_Alpha);
      g.show->SetEnd();
      m_Active.push_back(g.show);
    }
    // State 0 is waiting, 1 being shown, 2 shown and 3 being erased.
    g.state = 2;
  }
}

// Hides the text but keeps the glyphs and their layout, so Show can type it again.
void CStringTexture::Clear() {
  m_State = kInactive;
  m_NextIndex = 0;
  m_FrameCounter = 0;
  m_CurrentWait = 0;
  m_Active.clear();
  for (Glyph& g : m_Glyphs) g.state = 0;
}

void CStringTexture::_Start(Glyph& glyph, bool erase) {
  if (erase) {
    // The erase motion is in the active list since erasing began.
    if (glyph.erase) glyph.erase->PlayReverse();
    glyph.state = 3;
  } else {
    if (glyph.show) {
      m_Active.push_back(glyph.show);
      glyph.show->Play();
    }
    glyph.state = 1;
  }
}

// One frame of typing or erasing. m_FrameCounter is 0 when the next glyph may start, positive
// while its wait runs, and -1 once no glyph is left to start.
void CStringTexture::_Step(bool erase) {
  const int n = static_cast<int>(m_Glyphs.size());
  if (m_FrameCounter == -1) {
    for (const Glyph& g : m_Glyphs) {
      CMotionTextureBase* motion = erase ? g.erase : g.show;
      // A single motion still playing holds back the end of the run; glyphs without a motion do
      // not.
      if (motion && (erase ? motion->IsPlayReverse() : motion->IsPlay())) return;
    }
    if (erase)
      Clear();
    else
      ShowAll();
    return;
  }
  if (m_FrameCounter > 0) {
    // The starting frame already counted as 1, so a wait of 3 starts a glyph every third update:
    // 1, 2, then 3 turns back to 0.
    if (++m_FrameCounter >= m_CurrentWait) m_FrameCounter = 0;
    return;
  }
  for (; m_NextIndex < n; ++m_NextIndex) {
    Glyph& g = m_Glyphs[static_cast<std::size_t>(m_NextIndex)];
    const int wait = erase ? g.eraseWait : g.showWait;
    const bool started = erase ? g.state == 3 : (g.state == 1 || g.state == 2);
    if (wait == 0 || started) continue;
    _Start(g, erase);
    m_CurrentWait = wait;
    ++m_NextIndex;
    break;
  }
  if (m_NextIndex >= n) {
    // The wait of the last glyph is not served; only its motion is waited for.
    m_FrameCounter = -1;
  } else if (++m_FrameCounter >= m_CurrentWait) {
    m_FrameCounter = 0;
  }
}

void CStringTexture::Update() {
  if (m_State == kTyping)
    _Step(false);
  else if (m_State == kErasing)
    _Step(true);
  // Runs after the step, so a motion started in this call also gets its first update in it.
  for (CMotionTextureBase* motion : m_Active) motion->Update();
}

void CStringTexture::Draw() {
  for (CMotionTextureBase* motion : m_Active) motion->Draw();
}

// ---------------------------------------------------------------- queries

const CStringTexture::Glyph* CStringTexture::_Find(int line, int index) const {
  if (index < 0) return nullptr;
  int seen = 0;
  for (const Glyph& g : m_Glyphs)
    if (g.line == line && seen++ == index) return &g;
  return nullptr;
}

POINT CStringTexture::GetCharPos(int line, int index) const {
  const Glyph* g = _Find(line, index);
  return g ? POINT{m_X + g->x, m_Y + g->y} : POINT{0, 0};
}

// A size of 0 by 0 means no such character or one that could not be rendered.
SIZE CStringTexture::GetCharSize(int line, int index) const {
  const Glyph* g = _Find(line, index);
  return g ? SIZE{g->w, g->h} : SIZE{0, 0};
}

POINT CStringTexture::GetCharOffset(int line, int index) const {
  const Glyph* g = _Find(line, index);
  return g ? POINT{g->ox, g->oy} : POINT{0, 0};
}

std::string CStringTexture::GetChar(int line, int index) const {
  const Glyph* g = _Find(line, index);
  return g ? g->text : std::string();
}

// For a joined dash this is the type given by _JoinDashes, not the one it was laid out with.
int CStringTexture::GetCharType(int line, int index) const {
  const Glyph* g = _Find(line, index);
  return g ? g->type : 0;
}

// The motion still belongs to the glyph; the pointer ends with the next SetString or ClearAll.
CMotionTextureBase* CStringTexture::GetCharShowMotion(int line, int index) const {
  const Glyph* g = _Find(line, index);
  return g ? g->show : nullptr;
}

CMotionTextureBase* CStringTexture::GetCharEraseMotion(int line, int index) const {
  const Glyph* g = _Find(line, index);
  return g ? g->erase : nullptr;
}

// Empty lines before the last character count; breaks after it do not and stay in m_PendingBreaks.
int CStringTexture::GetLineNum() const {
  int lines = 0;
  for (const Glyph& g : m_Glyphs) lines = std::max(lines, g.line + 1);
  return lines;
}

int CStringTexture::GetLineCharNum(int line) const {
  int count = 0;
  for (const Glyph& g : m_Glyphs)
    if (g.line == line) ++count;
  return count;
}

// The same unit as m_MaxCharNum, so AddString can go on from this column.
int CStringTexture::GetLineBytes(int line) const {
  int bytes = 0;
  for (const Glyph& g : m_Glyphs)
    if (g.line == line) bytes += static_cast<int>(g.text.size());
  return bytes;
}

}  // namespace VeskGameSDK4th::GameBase
