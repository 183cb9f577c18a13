/*
 * Creates scalable fonts for logical font requests by matching them through fontconfig and opening
 * the matched file with FreeType. Each font's cell metrics, decoration positions, simulated bold
 * and italic, and rotation are derived from the face's tables. It also lists installed families,
 * and renders glyphs into a per-font cache of 8-bit coverage. All FreeType use shares one
 * process-wide Library whose mutex guards opening and closing faces. glyph and advance resolve a
 * character through glyphIndex and then load, which renders on a cache miss. Font::create is the
 * only path shown that sets up a face and its metrics before those calls.
 */
#include "gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "gdi/charset.h"

namespace zel::gdi {
namespace {

// Most glyphs, and most bytes of coverage, one font keeps rendered; the
// cache starts afresh beyond either.
constexpr size_t kMaxCachedGlyphs = 4096;
// That is 8 MiB of coverage bytes.
constexpr size_t kMaxCachedBytes = size_t(8) << 20;

// This is the process-wide antialiasing default, used only when a request's quality names no mode.
// Being atomic, it can be set and read across threads without a lock.
std::atomic<bool> gSmoothing{false};

// The FreeType library of the process. Opening and closing faces goes
// through its lock; a face is then used by one font under that font's lock.
// Every face holds the library, so the library ends after the last face
// however long fonts live (a font in a static object ends after the
// function-local statics); it also releases fontconfig's configuration
// then.
struct Library {
  std::mutex mutex;
  FT_Library ft = nullptr;
  Library() {
    // If initialisation fails ft stays null, and Font::create then returns null for every request.
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    FcInit();
  }
  ~Library() {
    if (ft) FT_Done_FreeType(ft);
    FcFini();
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

const std::shared_ptr<Library>& library() {
  // This is built on first call. Each Face copies the pointer, which keeps the library alive after
  // this static is destroyed.
  static const std::shared_ptr<Library> lib = std::make_shared<Library>();
  return lib;
}

const char* genericFamily(uint8_t pitchAndFamily) {
  // Fixed pitch in the low two bits chooses monospace before the family bits are looked at.
  // Unknown families fall back to sans-serif.
  if ((pitchAndFamily & 0x03) == kFixedPitch) return "monospace";
  switch (pitchAndFamily & 0xF0) {
    case kFamilyRoman:
      return "serif";
    case kFamilyModern:
      return "monospace";
    case kFamilyScript:
      return "cursive";
    case kFamilyDecorative:
      return "fantasy";
    default:
      return "sans-serif";
  }
}

struct Match {
  // file is the matched font's path, family is its family name, and index is the face number
  // within the file.
  std::string file, family;
  int index = 0;
};

bool matchFont(const LogFont& lf, Match* out) {
  FcPattern* p = FcPatternCreate();
  if (!p) return false;
  // Names are cut to 31 characters, the same cut Font::create stores.
  const std::string face = lf.faceName.substr(0, 31);
  if (!face.empty()) {
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  }
  // The generic family is added after the requested name, so it acts as the fallback.
  FcPatternAddString(p, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(genericFamily(lf.pitchAndFamily)));
  // A weight of zero or less means 400. Other weights are clamped to 1-1000 and converted from the
  // OpenType scale to fontconfig's.
  const int weight = lf.weight <= 0 ? 400 : std::clamp(lf.weight, 1, 1000);
  FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(p, FC_SLANT, lf.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  const std::string lang = languageOf(lf.charSet);
  // A character set with no language adds no language constraint.
  if (!lang.empty()) {
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang.c_str()));
    FcPatternAddLangSet(p, FC_LANG, langs);
    FcLangSetDestroy(langs);
  }
  // The configuration and default substitutions fill in the pattern before matching.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, p, &result);
  FcPatternDestroy(p);
  if (!m) return false;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0;
  // A file is required. The family and index are kept only when present, and index stays 0
  // otherwise.
  const bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(m, FC_FAMILY, 0, &family) == FcResultMatch) {
      out->family = reinterpret_cast<const char*>(family);
    }
    if (FcPatternGetInteger(m, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
  }
  FcPatternDestroy(m);
  return ok;
}

int32_t roundPx(double v) {
  // std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
  return int32_t(std::lround(v));
}

}  // namespace

struct Font::Face {
  // Holding the library here means the library ends only after the face is closed.
  std::shared_ptr<Library> lib = library();
  FT_Face ft = nullptr;
  ~Face() {
    if (!ft) return;
    const std::lock_guard<std::mutex> lock(lib->mutex);
    FT_Done_Face(ft);
  }
};

void setDefaultFontSmoothing(bool on) {
  gSmoothing = on;
}

std::vector<FontFamily> fontFamilies() {
  // This ensures FcInit has run before fontconfig is queried.
  library();
  static constexpr uint8_t kEastAsianSets[] = {128, 129, 134, 136};
  FcPattern* p = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, p, os);
  std::vector<FontFamily> out;
  // Duplicates are dropped by name and character set through a linear scan.
  auto add = [&out](const char* name, uint8_t charSet) {
    for (const FontFamily& f : out) {
      if (f.charSet == charSet && f.name == name) return;
    }
    out.push_back(FontFamily{name, charSet});
  };
  for (int i = 0; set && i < set->nfont; ++i) {
    FcLangSet* langs = nullptr;
    const bool hasLangs = FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) == FcResultMatch;
    FcChar8* name = nullptr;
    for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k) {
      const char* family = reinterpret_cast<const char*>(name);
      // Every family is listed under ANSI. It is also listed under each of the east-asian sets
      // whose language the font reports as an exact match.
      add(family, kAnsiCharSet);
      for (uint8_t charSet : kEastAsianSets) {
        const std::string lang = languageOf(charSet);
        if (hasLangs && FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang.c_str())) ==
                            FcLangEqual) {
          add(family, charSet);
        }
      }
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  return out;
}

bool fontFamilyInstalled(const std::vector<FontFamily>& families, const std::string& family) {
  // The comparison ignores case and the character set.
  return std::any_of(families.begin(), families.end(), [&family](const FontFamily& f) {
    return strcasecmp(f.name.c_str(), family.c_str()) == 0;
  });
}

bool fontFamilyInstalled(const std::string& family) {
  // This queries fontconfig afresh on every call.
  return fontFamilyInstalled(fontFamilies(), family);
}

Font::~Font() = default;

std::shared_ptr<Font> Font::create(const LogFont& lf) {
  if (lf.height < -kMaxFontSize || lf.height > kMaxFontSize || lf.width < -kMaxFontSize ||
      lf.width > kMaxFontSize) {
    return nullptr;
  }
  const std::shared_ptr<Library> lib = library();
  if (!lib->ft) return nullptr;
  Match match;
  if (!matchFont(lf, &match)) return nullptr;
  std::shared_ptr<Font> font(new Font());
  // The face holder exists before opening, so any early return below closes an opened face through
  // its destructor.
  font->face_ = std::make_unique<Face>();
  {
    const std::lock_guard<std::mutex> lock(lib->mutex);
    if (FT_New_Face(lib->ft, match.file.c_str(), match.index, &font->face_->ft) != 0) {
      // Resetting to null keeps the destructor from closing a face that failed to open.
      font->face_->ft = nullptr;
      return nullptr;
    }
  }
  FT_Face face = font->face_->ft;
  // Returning here drops the font, and its Face destructor closes the face under the library lock.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    // Faces without a Unicode map fall back to the symbol map, which glyphIndex then handles.
    if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0) return nullptr;
    font->symbolMap_ = true;
  }
  font->logFont_ = lf;
  font->logFont_.faceName = lf.faceName.substr(0, 31);
  font->faceName_ = match.family;

  // Vertical metrics from the face's Windows metrics where it has them.
  const double upem = face->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  double winAscent = face->ascender, winDescent = -face->descender;
  // The Windows ascent and descent replace the face's ascender and descender only when the OS/2
  // table is present, its version is not 0xFFFF and the two sum above zero.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  if (winAscent + winDescent <= 0) return nullptr;
  const bool fixedFace = FT_IS_FIXED_WIDTH(face);
  // Fixed-width faces, and faces without a positive OS/2 average, use the maximum advance as their
  // average width.
  const double avgUnits = fixedFace || !os2 || os2->xAvgCharWidth <= 0
                              ? double(face->max_advance_width)
                              : double(os2->xAvgCharWidth);
  double emY = 0;
  // A negative height asks for that em size in pixels. A positive height is a cell height, and the
  // em is scaled so the cell spans the win extents. Zero uses the default cell. For example, with
  // upem 2048 and extents 1854 + 434 = 2288, height 16 gives emY ≈ 14.32.
  if (lf.height < 0) {
    emY = -double(lf.height);
  } else {
    const int32_t cell = lf.height > 0 ? lf.height : kDefaultCellHeight;
    emY = cell * upem / (winAscent + winDescent);
  }
  const int32_t width = std::abs(lf.width);
  // A requested width scales the em horizontally so the average width matches. For example, width
  // 8 with avgUnits 1024 and upem 2048 gives emX 16. Without a width the em stays square.
  const double emX = width > 0 && avgUnits > 0 ? width * upem / avgUnits : emY;
  // An em below 1/64 pixel would round to zero in 26.6 fixed point.
  if (emY < 1.0 / 64 || emX < 1.0 / 64) return nullptr;
  // At 72 dpi one point is one pixel, so the sizes are pixels in 26.6 fixed point.
  if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(emX * 64)), FT_F26Dot6(std::lround(emY * 64)),
                       72, 72) != 0) {
    return nullptr;
  }
  const double sy = emY / upem, sx = emX / upem;
  TextMetrics& m = font->metrics_;
  m.descent = roundPx(winDescent * sy);
  // A positive height forces ascent + descent to equal it exactly. In the example above, descent =
  // round(434 × 14.32 / 2048) = 3 and ascent = 13.
  m.ascent = lf.height > 0 ? lf.height - m.descent : roundPx(winAscent * sy);
  if (lf.height == 0) m.ascent = kDefaultCellHeight - m.descent;
  m.height = m.ascent + m.descent;
  // Internal leading is the cell minus the em, never negative. In the example it is 16 - 14 = 2.
  m.internalLeading = std::max(0, m.height - roundPx(emY));
  if (hhea) {
    // External leading is the extra the hhea line spacing gives beyond the win extents, clamped at
    // zero.
    const double lineGap =
        double(hhea->Ascender) - hhea->Descender + hhea->Line_Gap - winAscent - winDescent;
    m.externalLeading = std::max(0, roundPx(lineGap * sy));
  }
  m.aveCharWidth = width > 0 ? width : roundPx(avgUnits * sx);
  m.maxCharWidth = std::max(m.aveCharWidth, roundPx(face->max_advance_width * sx));
  // A fixed-width face with a requested width advances every glyph by exactly that width.
  if (fixedFace && width > 0) {
    font->fixedAdvance_ = width;
    m.maxCharWidth = width;
  }
  m.weight = lf.weight <= 0 ? 400 : std::clamp(lf.weight, 1, 1000);
  m.italic = lf.italic ? 1 : 0;
  m.underlined = lf.underline ? 1 : 0;
  m.struckOut = lf.strikeOut ? 1 : 0;
  uint8_t family = uint8_t(lf.pitchAndFamily & 0xF0);
  if (family == kFamilyDontCare) family = fixedFace ? kFamilyModern : kFamilySwiss;
  // The low bit is set only for faces that are not fixed width, 2 is always set, and 4 is set for
  // SFNT faces.
  m.pitchAndFamily = uint8_t(family | (fixedFace ? 0 : 1) | 2 | (FT_IS_SFNT(face) ? 4 : 0));
  m.charSet = lf.charSet == kDefaultCharSet ? kAnsiCharSet : lf.charSet;

  // Simulated weight and slant where the face has neither.
  const bool boldFace = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
                        (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
  // Simulated bold is used only when a weight of 600 or more is asked for and the face is not
  // already bold. It adds one pixel of overhang here and one pixel of advance in load.
  font->emboldened_ = m.weight >= 600 && !boldFace;
  font->slanted_ = lf.italic && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
  if (font->emboldened_) m.overhang = 1;

  // Decorations.
  double uPos = -0.1 * upem, uThick = upem / 20;
  if (post && post->underlineThickness > 0) {
    uPos = post->underlinePosition;
    uThick = post->underlineThickness;
  }
  font->underlineThickness_ = std::max(1, roundPx(uThick * sy));
  // The position is negated, so the offset grows downward and is at least 1.
  font->underlineOffset_ = std::max(1, roundPx(-uPos * sy));
  // The strikeout defaults to a quarter em above the baseline with the underline's thickness. Its
  // offset is negative, meaning above the baseline.
  double sPos = 0.25 * upem, sThick = uThick;
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    sPos = os2->yStrikeoutPosition;
    sThick = os2->yStrikeoutSize;
  }
  font->strikeThickness_ = std::max(1, roundPx(sThick * sy));
  font->strikeOffset_ = -roundPx(sPos * sy);

  const uint8_t q = lf.quality;
  // Antialiased and ClearType qualities turn smoothing on and non-antialiased turns it off. Any
  // other quality follows the process default.
  font->antialiased_ = q == kAntialiasedQuality || q == kClearTypeQuality ||
                       q == kClearTypeNaturalQuality ||
                       (q != kNonAntialiasedQuality && gSmoothing.load());
  // Escapement is in tenths of a degree, so 900 gives π/2. The % operator keeps the sign of
  // negative values.
  font->angle_ = double(lf.escapement % 3600) / 10.0 * std::numbers::pi / 180.0;
  if (font->angle_ != 0) {
    const double c = std::cos(font->angle_), s = std::sin(font->angle_);
    // This is a rotation in 16.16 fixed point. FT_Set_Transform makes it apply to every later
    // glyph load of this face.
    FT_Matrix rot{FT_Fixed(std::lround(c * 65536)), FT_Fixed(std::lround(-s * 65536)),
                  FT_Fixed(std::lround(s * 65536)), FT_Fixed(std::lround(c * 65536))};
    FT_Set_Transform(face, &rot, nullptr);
  }
  return font;
}

uint32_t Font::glyphIndex(char32_t c) const {
  FT_Face face = face_->ft;
  if (symbolMap_) {
    // On symbol faces a character's low byte is first tried in the 0xF000 range. If that gives no
    // glyph, the code itself is tried.
    if (const FT_UInt i = FT_Get_Char_Index(face, 0xF000 + (c & 0xFF)); i != 0) return i;
  }
  return FT_Get_Char_Index(face, FT_ULong(c));
}

const Glyph& Font::glyph(char32_t c) {
  return load(glyphIndex(c));
}

int32_t Font::advance(char32_t c) {
  // Fixed advances skip loading and rendering the glyph.
  if (fixedAdvance_ > 0) return fixedAdvance_;
  return load(glyphIndex(c)).advance;
}

const Glyph& Font::load(uint32_t index) {
  // The returned reference lasts only until a later miss clears the cache.
  if (auto it = cache_.find(index); it != cache_.end()) return it->second;
  if (cache_.size() >= kMaxCachedGlyphs || cachedBytes_ >= kMaxCachedBytes) {
    cache_.clear();
    cachedBytes_ = 0;
  }
  // The entry is created before loading, so a glyph that fails to load or render stays cached as
  // empty and is not retried.
  Glyph& g = cache_[index];
  FT_Face face = face_->ft;
  const FT_Int32 target = antialiased_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | target) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  // Advances are 26.6 fixed point, rounded to pixels. For example, 600 gives (600 + 32) >> 6 = 9.
  g.advance = int32_t((slot->metrics.horiAdvance + 32) >> 6) + (emboldened_ ? 1 : 0);
  if (fixedAdvance_ > 0) g.advance = fixedAdvance_;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (slanted_) {
      // A shear of about 11 degrees along the baseline: on an outline already
      // turned by R, R * S * R^-1 with S = (1 k; 0 1).
      const double c = std::cos(angle_), s = std::sin(angle_), k = 0.2;
      FT_Matrix shear{FT_Fixed(std::lround((1 - k * c * s) * 65536)),
                      FT_Fixed(std::lround(k * c * c * 65536)),
                      FT_Fixed(std::lround(-k * s * s * 65536)),
                      FT_Fixed(std::lround((1 + k * s * c) * 65536))};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    // Emboldening is horizontal only: 64 is one pixel in 26.6.
    if (emboldened_) FT_Outline_EmboldenXY(&slot->outline, 64, 0);
  }
  if (FT_Render_Glyph(slot, antialiased_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
    return g;
  }
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  // bitmap_top counts upward from the baseline, so it is negated into a y-down offset.
  g.top = -slot->bitmap_top;
  g.width = int32_t(bm.width);
  g.height = int32_t(bm.rows);
  g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
  cachedBytes_ += g.coverage.size();
  for (int32_t y = 0; y < g.height; ++y) {
    const uint8_t* row = bm.buffer + int64_t(y) * bm.pitch;
    uint8_t* out = g.coverage.data() + size_t(y) * size_t(g.width);
    for (int32_t x = 0; x < g.width; ++x) {
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Mono bitmaps pack eight pixels per byte, with the most significant bit first.
        out[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // Gray levels are stretched to 0-255, so with 256 grays they stay unchanged. Other pixel
        // modes leave the coverage zero.
        out[x] = uint8_t(uint32_t(row[x]) * 255 / std::max(1u, uint32_t(bm.num_grays - 1)));
      }
    }
  }
  return g;
}

// Named faces go through fontconfig matching like any request, and the result is null whenever
// Font::create fails.
std::shared_ptr<Font> stockFont(StockFont which) {
  LogFont lf;
  switch (which) {
    case StockFont::OemFixed:
      lf.height = 12;
      lf.width = 8;
      lf.charSet = kOemCharSet;
      lf.pitchAndFamily = kFixedPitch | kFamilyModern;
      lf.faceName = "Terminal";
      break;
    case StockFont::AnsiFixed:
      lf.height = 13;
      lf.width = 8;
      lf.pitchAndFamily = kFixedPitch | kFamilyModern;
      lf.faceName = "Courier";
      break;
    case StockFont::AnsiVariable:
      lf.height = 13;
      lf.pitchAndFamily = kVariablePitch | kFamilySwiss;
      lf.faceName = "MS Sans Serif";
      break;
    case StockFont::System:
      lf.height = 16;
      lf.weight = 700;
      lf.pitchAndFamily = kVariablePitch | kFamilySwiss;
      lf.faceName = "System";
      break;
    case StockFont::SystemFixed:
      lf.height = 15;
      lf.width = 8;
      lf.pitchAndFamily = kFixedPitch | kFamilyModern;
      lf.faceName = "Fixedsys";
      break;
    case StockFont::DefaultGui:
      lf.height = -11;
      lf.pitchAndFamily = kVariablePitch | kFamilySwiss;
      lf.faceName = "MS Shell Dlg";
      break;
  }
  return Font::create(lf);
}

}  // namespace zel::gdi
