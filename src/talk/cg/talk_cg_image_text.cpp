#include "talk/cg/talk_cg_image_text.h"

#include <cstdlib>

#include "base/debug_trace.h"
#include "graphics/texture_text.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {
constexpr int kTextQuality = 2;
// What a screen can show: the tallest screen is 960 rows, and no texture is
// wider than 2048. Text is drawn on a canvas four times as large each way
// first, so a size from a script is bounded before anything is allocated.
constexpr int kMaxFontHeight = 960;
constexpr int kMaxFontWidth = 1280;
constexpr LONG kMaxTextWidth = 2048;
constexpr LONG kMaxTextHeight = 960;
}  // namespace

CTalkCgImageText::~CTalkCgImageText() { ClearMotion(); }

void CTalkCgImageText::Update() {
  m_Image.Update();
  // The contained picture runs no script of its own: a motion loaded on this
  // layer would otherwise never play nor end.
  _StepMotion();
}

bool CTalkCgImageText::_Render(const TextArgs& args, bool create) {
  // A temporary texture of our own: the text pool would share the picture
  // between layers of the same text.
  Base::Graphics::CTextureText text;
  text.SetColor(args.color);
  text.SetEdgeColor(args.shadowColor);
  text.GetFont().SetFaceKind(args.faceKind);
  text.GetFont().m_Width = args.fontWidth;
  text.GetFont().m_Height = args.fontHeight;
  const SIZE extent = text.GetFont().GetTextExtent(args.text);
  if (extent.cx > kMaxTextWidth || extent.cy > kMaxTextHeight) {
    DebugTrace("CTalkCgImageText::SetText() 文字列が画面より大きすぎます (%d x %d、最大 %d x %d)",
               static_cast<int>(extent.cx), static_cast<int>(extent.cy), static_cast<int>(kMaxTextWidth),
               static_cast<int>(kMaxTextHeight));
    return false;
  }
  if (!text.CreateText(args.text, args.type, kTextQuality, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) return false;
  const SIZE size = text.GetSize();
  if (create && !m_Image.Create(size.cx, size.cy, 0xFF000000u)) return false;
  Base::Graphics::ITexture* picture = m_Image.GetTexture();
  if (picture == nullptr) return false;
  picture->CopyFromTexture(&text, 0, 0, 0, 0, size.cx, size.cy);
  return true;
}

bool CTalkCgImageText::SetText(const std::string& text, DWORD color, DWORD shadowColor, int type, int faceKind,
                               int fontWidth, int fontHeight) {
  Release();
  if (std::abs(static_cast<long long>(fontHeight)) > kMaxFontHeight ||
      std::abs(static_cast<long long>(fontWidth)) > kMaxFontWidth) {
    DebugTrace("CTalkCgImageText::SetText() 文字の大きさ %d x %d は範囲外です (最大 %d x %d)", fontWidth, fontHeight,
               kMaxFontWidth, kMaxFontHeight);
    return false;
  }
  m_Image.SetConfig(m_pConfig);
  m_Image.SetManager(m_pManager);
  TextArgs args{text, color, shadowColor, type, faceKind, fontWidth, fontHeight};
  if (!_Render(args, true)) {
    m_Image.Release();
    return false;
  }
  m_Args = std::move(args);
  return true;
}

void CTalkCgImageText::Restore() {
  if (!IsCreated()) return;
  _Render(m_Args, false);
}

}  // namespace VeskGameSDK4th::GameLibrary
