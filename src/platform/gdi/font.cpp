/*
 * Turns GDI font requests into FreeType faces and draws Shift-JIS text with them onto a canvas.
 * CreateFontA maps the face name to a font file through fontconfig, opens the file through a
 * cache, derives pixel sizes and registers the font; measuring and drawing then share one layout
 * step, so their widths agree. Separate locks guard the family lookup, the FreeType state and the
 * list of live fonts. Faces are shared between fonts of different sizes, so size and slant are set
 * anew for each draw under the FreeType lock.
 */
#include "platform/gdi/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win32/shift_jis.h"

namespace platform::gdi {

namespace {

// Atomic because drawing reads it and SystemParametersInfoA writes it without a common lock.
std::atomic<bool> g_font_smoothing{true};

// ---- faces ----

// Everything FreeType is touched under this lock: the library and the cached
// faces (a face's size and transform are per call state).
std::mutex& FreeTypeLock() {
  static std::mutex m;
  return m;
}

// One open face with its metrics in font units; the defaults suit an em of 1000 and OpenFace
// overwrites them.
struct FaceFile {
  FT_Face face = nullptr;
  int units_per_em = 1000;
  // The cell in font units: the horizontal-header ascent and descent, which
  // for the IPA faces add up to the em square, so a cell height of 12 gives
  // 12-pixel full-width characters as on the faces they stand in for.
  int win_ascent = 880;
  int win_descent = 120;
  int avg_width = 500;  // advance of 'x', the average character width GDI reports for these faces
  int underline_position = -75;
  int underline_thickness = 50;
  int strikeout_position = 250;
  int strikeout_size = 50;
};

FT_Library Library() {
  // Tried once; if it fails the library stays null, and OpenFace then yields null for each file.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// Caller holds FreeTypeLock.
FaceFile* OpenFace(const std::string& file) {
  // Entries are not removed while the program runs, so a Font may keep the raw pointer without
  // owning it. A file that fails to open is stored as null and is not tried again.
  static std::map<std::string, std::unique_ptr<FaceFile>> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return it->second.get();
  FT_Library lib = Library();
  std::unique_ptr<FaceFile> f;
  FT_Face face = nullptr;
  if (lib && !file.empty() && FT_New_Face(lib, file.c_str(), 0, &face) == 0 && FT_IS_SCALABLE(face)) {
    f = std::make_unique<FaceFile>();
    f->face = face;
    f->units_per_em = face->units_per_EM ? face->units_per_EM : 1000;
    f->win_ascent = face->ascender;
    // FreeType gives the descender as negative below the baseline; the cell arithmetic wants a
    // positive depth.
    f->win_descent = -face->descender;
    f->underline_position = face->underline_position;
    f->underline_thickness = face->underline_thickness;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      // ComputeSizes divides by this sum, so a header without usable values falls back to the OS/2
      // table.
      if (f->win_ascent + f->win_descent <= 0) {
        f->win_ascent = os2->usWinAscent;
        f->win_descent = os2->usWinDescent;
      }
      f->strikeout_position = os2->yStrikeoutPosition;
      f->strikeout_size = os2->yStrikeoutSize;
    } else {
      // Without an OS/2 table the line sits at three tenths of the ascent: 264 units for an ascent
      // of 880.
      f->strikeout_position = f->win_ascent * 3 / 10;
      f->strikeout_size = f->underline_thickness;
    }
    FT_Fixed adv = 0;
    const FT_UInt x = FT_Get_Char_Index(face, 'x');
    // FT_LOAD_NO_SCALE gives the advance in font units, independent of the size last set on the
    // face.
    if (x && FT_Get_Advance(face, x, FT_LOAD_NO_SCALE, &adv) == 0 && adv > 0) f->avg_width = static_cast<int>(adv);
    else f->avg_width = f->units_per_em / 2;
  } else if (face) {
    // The file opened but is not scalable, so the face is closed and null is cached.
    FT_Done_Face(face);
  }
  FaceFile* raw = f.get();
  cache.emplace(file, std::move(f));
  return raw;
}

// The file fontconfig gives for a family, or "" when it has no such family.
std::string MatchFamily(const char* family, bool require_exact) {
  static std::once_flag init;
  std::call_once(init, [] {
    FcInit();
    // Lets fontconfig free its configuration at exit (it is used only here).
    std::atexit([] { FcFini(); });
  });
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pattern) return {};
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match) {
    FcChar8* matched_family = nullptr;
    FcChar8* matched_file = nullptr;
    bool family_ok = !require_exact;
    // Fontconfig answers with its nearest font even when the family is missing, so the names are
    // compared. A font can carry several family names, and one equal to the request is enough.
    for (int i = 0; !family_ok && FcPatternGetString(match, FC_FAMILY, i, &matched_family) == FcResultMatch; ++i)
      family_ok = std::strcmp(reinterpret_cast<const char*>(matched_family), family) == 0;
    if (family_ok && FcPatternGetString(match, FC_FILE, 0, &matched_file) == FcResultMatch)
      file = reinterpret_cast<const char*>(matched_file);
    // The matched strings belong to this pattern, so the path was copied into the result before it
    // is destroyed.
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// The mutex guards all the other members; files maps a family to its path, which is empty when
// nothing was found.
struct FamilyCache {
  std::mutex m;
  std::map<std::string, std::string> files;
  std::set<std::string> hidden;  // families a test pretends are not installed
  FontWarningSink sink = nullptr;
};
FamilyCache& Families() {
  // Allocated and not freed, so it stays usable while other statics are being destroyed at exit.
  static auto* c = new FamilyCache;
  return *c;
}

// The Debian package that installs a family.
const char* PackageOf(const std::string& family) {
  return family.find("Mincho") != std::string::npos ? "fonts-ipafont-mincho" : "fonts-ipafont-gothic";
}

// Resolved once a family; a family fontconfig does not have is said once,
// with the face that asked for it and the package that installs it.
std::string ResolveFamily(const char* family, const std::string& face_utf8) {
  FamilyCache& c = Families();
  std::string line;
  std::string file;
  FontWarningSink sink = nullptr;
  {
    // Held through the search, so two threads asking for the same new family do not both search
    // and warn.
    std::lock_guard<std::mutex> lock(c.m);
    auto it = c.files.find(family);
    if (it != c.files.end()) return it->second;
    const bool hidden = c.hidden.count(family) != 0;
    file = hidden ? std::string() : MatchFamily(family, true);
    if (file.empty()) {
      std::string fallback;
      // The Gothic face is tried next, unless it is the missing family itself or is hidden.
      if (std::strcmp(family, "IPAGothic") != 0 && !c.hidden.count("IPAGothic")) {
        file = MatchFamily("IPAGothic", true);
        if (!file.empty()) fallback = "IPAGothic";
      }
      if (file.empty()) {
        // The last resort accepts whatever family fontconfig picks, hence no exact match.
        file = MatchFamily("sans-serif:lang=ja", false);
        if (!file.empty()) fallback = "a Japanese sans-serif face";
      }
      line = std::string("vesk: no font for the face \"") + face_utf8 + "\": fontconfig has no " + family +
             " (install the Debian package " + PackageOf(family) + "); " +
             (file.empty() ? std::string("its text stays empty") : "using " + fallback + " instead");
      sink = c.sink;
    }
    // An empty result is stored too, which keeps the search and its warning to one per family.
    c.files.emplace(family, file);
  }
  // Reported after the lock is released, so a sink may itself call back into this unit without
  // deadlocking on the mutex.
  if (!line.empty()) {
    if (sink != nullptr) {
      sink(line.c_str());
    } else {
      line += "\n";
      ssize_t unused = ::write(STDERR_FILENO, line.data(), line.size());
      (void)unused;
    }
  }
  return file;
}

}  // namespace

void SetFontWarningSink(FontWarningSink sink) {
  std::lock_guard<std::mutex> lock(Families().m);
  Families().sink = sink;
}

void HideFontFamiliesForTest(const std::vector<std::string>& families) {
  std::lock_guard<std::mutex> lock(Families().m);
  Families().hidden = std::set<std::string>(families.begin(), families.end());
  // Cached answers would otherwise hide the change. Fonts already created keep the face they
  // opened.
  Families().files.clear();
}

std::string ResolveFaceFile(const std::string& face_name_sjis) {
  // The names below are UTF-8 literals with full-width letters, so the bytes are converted before
  // comparing; a name that matches none of them keeps the Gothic family.
  const std::string face = platform::ShiftJisToUtf8(face_name_sjis);
  const char* family = "IPAGothic";
  if (face == "ＭＳ Ｐゴシック") family = "IPAPGothic";
  else if (face == "ＭＳ 明朝") family = "IPAMincho";
  else if (face == "ＭＳ Ｐ明朝") family = "IPAPMincho";
  return ResolveFamily(family, face);
}

// ---- font objects ----

class Font {
 public:
  static constexpr std::uint32_t kMagic = 0x464F4E54;  // tells a font from other handles
  std::uint32_t magic = kMagic;
  int height = 0, width = 0, escapement = 0, weight = 0;
  bool italic = false, underline = false, strikeout = false;
  DWORD quality = 0;
  std::string face_name;
  FaceFile* file = nullptr;  // null: no font installed; measures 0 and draws nothing

  // Derived sizes in pixels.
  double em_x = 0, em_y = 0;
  // Ascent plus descent equals cell_height, which ComputeSizes ensures by deriving the descent
  // from the other two.
  int cell_height = 0, ascent = 0, descent = 0;
  int bold_extra = 0;  // pixels added to every advance by the simulated bold
};

namespace {

std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::vector<Font*>& Registry() {
  static auto* v = new std::vector<Font*>;
  return *v;
}

// An explicit quality decides by itself; the default, draft and proof qualities follow the process
// switch, read at each draw.
bool UseAntialiasing(const Font& f) {
  if (f.quality == NONANTIALIASED_QUALITY) return false;
  if (f.quality == DEFAULT_QUALITY || f.quality == DRAFT_QUALITY || f.quality == PROOF_QUALITY)
    return g_font_smoothing.load();
  return true;
}

// Converts the requested height and width into pixel sizes. With ascent 880, descent 120 and an em
// of 1000, a height of 24 gives an em of 24, an ascent of 21 (from 21.12) and a descent of 3.
void ComputeSizes(Font& f) {
  const FaceFile* ff = f.file;
  const double cell_units = ff ? ff->win_ascent + ff->win_descent : 1000.0;
  const double upem = ff ? ff->units_per_em : 1000.0;
  const double ascent_units = ff ? ff->win_ascent : 880.0;
  if (f.height > 0) {
    f.cell_height = f.height;
    // A positive height is the whole cell, so the em is scaled by the em's share of ascent plus
    // descent.
    f.em_y = f.height * upem / cell_units;
  } else if (f.height < 0) {
    // A negative height gives the em directly, and the cell is worked out from it.
    f.em_y = -f.height;
    f.cell_height = static_cast<int>(std::lround(cell_units * f.em_y / upem));
  } else {
    f.cell_height = 16;  // GDI's choice for a height of 0
    f.em_y = 16 * upem / cell_units;
  }
  f.ascent = static_cast<int>(std::lround(ascent_units * f.em_y / upem));
  // Keeps the descent below from turning negative.
  f.ascent = std::min(f.ascent, f.cell_height);
  f.descent = f.cell_height - f.ascent;
  f.em_x = f.em_y;
  if (f.width > 0 && ff) {
    // A requested width is the average character width, so the horizontal em is stretched to meet
    // it. An average of 500 units at an em of 24 is 12 pixels, so a width of 6 halves em_x to 12.
    const double avg = ff->avg_width * f.em_y / upem;
    if (avg > 0) f.em_x = f.em_y * f.width / avg;
  }
  // Weights from 600 up are thickened by a 24th of the em, at least one pixel: 1 at an em of 24, 2
  // at 48.
  f.bold_extra = f.weight >= 600 ? std::max(1, static_cast<int>(std::lround(f.em_y / 24.0))) : 0;
}

// Rounds each glyph to whole pixels, so a text's width is the plain sum of its advances: 500 units
// of 1000 at em_x 24 give 12. A glyph without an advance still takes the bold pixels.
int Advance(Font& f, FT_UInt glyph) {
  FT_Fixed adv = 0;
  if (FT_Get_Advance(f.file->face, glyph, FT_LOAD_NO_SCALE, &adv) != 0) return f.bold_extra;
  return static_cast<int>(std::lround(adv * f.em_x / f.file->units_per_em)) + f.bold_extra;
}

struct Glyph {
  FT_UInt index;
  int advance;
};

// Caller holds FreeTypeLock. Glyphs of the Shift-JIS bytes; a byte sequence
// that does not convert takes the font's missing-glyph shape.
std::vector<Glyph> Layout(Font& f, const char* text, int length) {
  std::vector<Glyph> out;
  for (int i = 0; i < length;) {
    char32_t cp = 0;
    // The loop moves on by the number of bytes consumed, so it relies on the decoder returning at
    // least 1.
    i += platform::DecodeShiftJisChar(text + i, length - i, &cp);
    const FT_UInt gi = cp ? FT_Get_Char_Index(f.file->face, cp) : 0;
    out.push_back(Glyph{gi, Advance(f, gi)});
  }
  return out;
}

struct Rgb {
  int r, g, b;
};

// Mixes one pixel towards the colour by a coverage up to 255; positions outside the canvas are
// dropped here, so callers may pass them.
void BlendPixel(const Canvas& c, int x, int y, Rgb color, int coverage) {
  if (x < 0 || y < 0 || x >= c.width || y >= c.height || coverage <= 0) return;
  BYTE* p = c.bits + static_cast<std::ptrdiff_t>(y) * c.pitch;
  // The 127 rounds to nearest in both directions, as integer division cuts towards zero. From 0 to
  // 255 at coverage 128 gives 32767 / 255 = 128; at coverage 255 the result is exactly the source.
  auto mix = [coverage](int dst, int src) { return dst + ((src - dst) * coverage + (src > dst ? 127 : -127)) / 255; };
  if (c.bits_per_pixel == 32 || c.bits_per_pixel == 24) {
    p += x * (c.bits_per_pixel / 8);
    // Bytes lie in the order blue, green, red; at 32 bits the fourth byte is left as it was.
    p[0] = static_cast<BYTE>(mix(p[0], color.b));
    p[1] = static_cast<BYTE>(mix(p[1], color.g));
    p[2] = static_cast<BYTE>(mix(p[2], color.r));
  } else if (c.bits_per_pixel == 16) {
    auto* q = reinterpret_cast<std::uint16_t*>(p) + x;
    // The green mask alone tells the two layouts apart, and any other value, zero included, means
    // 5:6:5.
    const bool is555 = c.green_mask == 0x3E0;
    const int rs = is555 ? 10 : 11, gbits = is555 ? 5 : 6;
    const int gmax = (1 << gbits) - 1;
    int r = (*q >> rs) & 31, g = (*q >> 5) & gmax, b = *q & 31;
    // Channels are widened to 0..255 for mixing and then cut back: 255 returns to 31, while 128
    // becomes 15 because the division truncates.
    r = mix(r * 255 / 31, color.r) * 31 / 255;
    g = mix(g * 255 / gmax, color.g) * gmax / 255;
    b = mix(b * 255 / 31, color.b) * 31 / 255;
    *q = static_cast<std::uint16_t>((r << rs) | (g << 5) | b);
  }
}

// Clamping first keeps the loops on the canvas; a rectangle wholly outside ends up empty and draws
// nothing.
void FillRect(const Canvas& c, int left, int top, int right, int bottom, Rgb color) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, c.width);
  bottom = std::min(bottom, c.height);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) BlendPixel(c, x, y, color, 255);
}

Rgb ToRgb(COLORREF c) { return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)}; }

}  // namespace

Font* FontFromHandle(HGDIOBJ object) {
  if (!object) return nullptr;
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto& r = Registry();
  // Compares addresses only, so a bitmap or other handle can be passed without being read as a
  // font.
  auto it = std::find(r.begin(), r.end(), static_cast<Font*>(object));
  return it == r.end() ? nullptr : *it;
}

bool DeleteFont(HGDIOBJ object) {
  Font* f = nullptr;
  {
    std::lock_guard<std::mutex> lock(RegistryLock());
    auto& r = Registry();
    auto it = std::find(r.begin(), r.end(), static_cast<Font*>(object));
    if (it == r.end()) return false;
    f = *it;
    r.erase(it);
  }
  // The face is left alone, because it belongs to the OpenFace cache and other fonts may share it.
  delete f;
  return true;
}

bool GetFontMetrics(Font* f, TEXTMETRICA* m) {
  if (!f || !m) return false;
  *m = TEXTMETRICA{};
  m->tmHeight = f->cell_height;
  m->tmAscent = f->ascent;
  m->tmDescent = f->descent;
  // The part of the cell beyond the em; a cell of 24 with an em of 24 gives 0.
  m->tmInternalLeading = f->cell_height - static_cast<LONG>(std::lround(f->em_y));
  m->tmWeight = f->weight ? f->weight : FW_NORMAL;
  m->tmOverhang = 0;
  m->tmItalic = f->italic;
  m->tmUnderlined = f->underline;
  m->tmStruckOut = f->strikeout;
  m->tmCharSet = SHIFTJIS_CHARSET;
  // Without a face the two width fields stay 0, while the heights come from the fallback sizes.
  if (f->file) {
    std::lock_guard<std::mutex> lock(FreeTypeLock());
    m->tmAveCharWidth = static_cast<LONG>(std::lround(f->file->avg_width * f->em_x / f->file->units_per_em));
    m->tmMaxCharWidth = static_cast<LONG>(std::lround(f->em_x)) + f->bold_extra;
  }
  return true;
}

SIZE MeasureText(Font* f, const char* text, int length) {
  if (!f) return SIZE{0, 0};
  SIZE s{0, f->cell_height};
  // Empty text, or a font without a face, measures 0 wide but keeps the cell height.
  if (!f->file || !text || length <= 0) return s;
  std::lock_guard<std::mutex> lock(FreeTypeLock());
  for (const Glyph& g : Layout(*f, text, length)) s.cx += g.advance;
  return s;
}

// Lays the text out, fills the background if asked, renders glyph by glyph along a pen position,
// then adds the underline and strikeout. False means unusable arguments; text that cannot be
// rendered for want of a face still answers true.
bool DrawText(Font* f, const Canvas& canvas, int x, int y, const char* text, int length, COLORREF text_color,
              bool opaque, COLORREF background) {
  if (!f || !canvas.bits || !text || length < 0) return false;
  if (canvas.bits_per_pixel != 16 && canvas.bits_per_pixel != 24 && canvas.bits_per_pixel != 32) return false;
  if (!f->file) return true;
  std::lock_guard<std::mutex> lock(FreeTypeLock());
  FT_Face face = f->file->face;
  const std::vector<Glyph> glyphs = Layout(*f, text, length);
  int total = 0;
  for (const Glyph& g : glyphs) total += g.advance;
  // Painted for the whole text before the first glyph, so the fill cannot cover parts of a glyph
  // that reach into its neighbour's cell.
  if (opaque) FillRect(canvas, x, y, x + total, y + f->cell_height, ToRgb(background));

  // Sizes are in 1/64 point, and at 72 dpi a point is a pixel, so an em of 24 is passed as 1536.
  // The face may still hold another font's size, hence the call on each draw.
  if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(f->em_x * 64)),
                       static_cast<FT_F26Dot6>(std::lround(f->em_y * 64)), 72, 72) != 0)
    return true;
  FT_Matrix shear{0x10000, f->italic ? 0x3333 : 0, 0, 0x10000};  // about 11 degrees, like GDI's oblique
  // The shear is applied as each glyph loads: 0x3333 is about 0.2, so a point 20 pixels above the
  // baseline moves 4 to the right.
  FT_Set_Transform(face, &shear, nullptr);
  const bool aa = UseAntialiasing(*f);
  // Embedded bitmaps are skipped because the emboldening needs an outline, and the hinting target
  // has to fit the render mode chosen below.
  const FT_Int32 load = FT_LOAD_NO_BITMAP | (aa ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
  const Rgb color = ToRgb(text_color);
  const int baseline = y + f->ascent;
  int pen = x;
  for (const Glyph& g : glyphs) {
    if (FT_Load_Glyph(face, g.index, load) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      // Thickens only horizontally, in 1/64 pixels, by the same amount that Advance adds to the
      // glyph's width.
      if (f->bold_extra) FT_Outline_EmboldenXY(&face->glyph->outline, f->bold_extra * 64, 0);
      if (FT_Render_Glyph(face->glyph, aa ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int ox = pen + face->glyph->bitmap_left;
        // FreeType counts bitmap_top upwards from the baseline, while canvas rows grow downwards.
        const int oy = baseline - face->glyph->bitmap_top;
        // Only the part of the glyph's bitmap that lies on the canvas.
        const int row0 = std::max(0, -oy), row1 = std::min<int>(static_cast<int>(bm.rows), canvas.height - oy);
        // With ox at -3 and a bitmap 12 wide on a canvas of 100, columns 3 to 11 are drawn.
        const int col0 = std::max(0, -ox), col1 = std::min<int>(static_cast<int>(bm.width), canvas.width - ox);
        const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
        const bool gray = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
        for (int row = row0; row < row1 && (mono || gray); ++row) {
          const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
          for (int col = col0; col < col1; ++col) {
            // Mono bitmaps pack eight pixels to a byte, highest bit first: column 10 is byte 1,
            // mask 0x20. Gray bitmaps hold the coverage itself.
            const int cov = mono ? ((src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0) : src[col];
            if (cov) BlendPixel(canvas, ox + col, oy + row, color, cov);
          }
        }
      }
    }
    // Moves on even when the glyph failed to load or render, so the width still equals the total.
    pen += g.advance;
  }
  // The transform stays on the shared face, so without this reset a slant would carry over to the
  // next user.
  FT_Set_Transform(face, nullptr, nullptr);

  const double scale = f->em_y / f->file->units_per_em;
  if (f->underline) {
    const int thick = std::max(1, static_cast<int>(std::lround(f->file->underline_thickness * scale)));
    // Positions are negative below the baseline, so subtracting moves down: -75 units at an em of
    // 24 over 1000 is -1.8, rounded to -2, two rows below.
    int top = baseline - static_cast<int>(std::lround(f->file->underline_position * scale));
    // Moves the line up where needed, so that it does not run past the bottom of the cell.
    top = std::min(top, y + f->cell_height - thick);
    FillRect(canvas, x, top, x + total, top + thick, color);
  }
  if (f->strikeout) {
    const int thick = std::max(1, static_cast<int>(std::lround(f->file->strikeout_size * scale)));
    // Here a positive position lies above the baseline, so subtracting moves up into the letters.
    const int top = baseline - static_cast<int>(std::lround(f->file->strikeout_position * scale));
    FillRect(canvas, x, top, x + total, top + thick, color);
  }
  return true;
}

}  // namespace platform::gdi

using platform::gdi::Font;

// Returns a handle even when no font file is found; such a font has a null face and default
// proportions.
HFONT CreateFontA(int height, int width, int escapement, int /*orientation*/, int weight, DWORD italic,
                  DWORD underline, DWORD strikeout, DWORD /*charset*/, DWORD /*out_precision*/,
                  DWORD /*clip_precision*/, DWORD quality, DWORD /*pitch_and_family*/, LPCSTR face_name) {
  auto* f = new Font;
  f->height = height;
  f->width = width < 0 ? -width : width;
  f->escapement = escapement;
  f->weight = weight;
  f->italic = italic != 0;
  f->underline = underline != 0;
  f->strikeout = strikeout != 0;
  f->quality = quality;
  // LF_FACESIZE counts the terminator, so at most 31 bytes are read; a null name becomes empty and
  // resolves to the Gothic face.
  f->face_name = face_name ? std::string(face_name, strnlen(face_name, LF_FACESIZE - 1)) : std::string();
  const std::string file = platform::gdi::ResolveFaceFile(f->face_name);
  {
    // Taken after the name is resolved, so a slow fontconfig search does not hold up drawing in
    // other threads.
    std::lock_guard<std::mutex> lock(platform::gdi::FreeTypeLock());
    f->file = platform::gdi::OpenFace(file);
  }
  // Needs the face's metrics, and runs before the font is registered so that a lookup finds it
  // complete.
  platform::gdi::ComputeSizes(*f);
  std::lock_guard<std::mutex> lock(platform::gdi::RegistryLock());
  platform::gdi::Registry().push_back(f);
  return reinterpret_cast<HFONT>(f);
}

BOOL SystemParametersInfoA(UINT action, UINT ui_param, void* param, UINT /*win_ini*/) {
  if (action == SPI_GETFONTSMOOTHING) {
    if (!param) return FALSE;
    *static_cast<BOOL*>(param) = platform::gdi::g_font_smoothing.load() ? TRUE : FALSE;
    return TRUE;
  }
  if (action == SPI_SETFONTSMOOTHING) {
    // Existing fonts that follow the switch change at their next draw, since the choice is not
    // stored in them.
    platform::gdi::g_font_smoothing.store(ui_param != 0);
    return TRUE;
  }
  return FALSE;
}
