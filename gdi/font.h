// Logical fonts: the record a drawing program describes a font with, matched
// to an installed font through fontconfig and drawn with FreeType.
//
// Matching: the face name when that family is installed (or aliased by the
// font configuration), otherwise the generic family its pitch and family
// byte asks for (fixed pitch: "monospace"; roman: "serif"; modern:
// "monospace"; script: "cursive"; decorative: "fantasy"; others
// "sans-serif"), with the weight, slant and, for the East Asian and other
// non-Latin character sets, the language they need. Weights and slants the
// chosen face lacks are simulated (outlines emboldened by one pixel, slanted
// by a shear).
//
// Sizes, as the platform gives them: a negative height is the character
// (em) height in pixels, a positive one the cell height (ascent plus
// descent, from the face's Windows metrics), 0 a default cell of
// kDefaultCellHeight; a non-zero width scales the face horizontally so that
// its average character width (for fixed-pitch faces, every advance) is that
// many pixels. So a fixed-pitch font asked for with width w and height h has
// cells of exactly w by h pixels, as a terminal font needs. The escapement
// turns the baseline and the glyphs (orientation follows escapement, as in
// the platform's compatible graphics mode). The quality decides
// antialiasing: kNonAntialiasedQuality draws hard-edged glyphs,
// kAntialiasedQuality and the two ClearType qualities greyscale antialiased
// ones, and the default, draft and proof qualities follow
// setDefaultFontSmoothing (off unless set).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zel::gdi {

inline constexpr int32_t kDefaultCellHeight = 16;
// Largest height or width a font may be asked for, in pixels.
inline constexpr int32_t kMaxFontSize = 2048;

inline constexpr uint8_t kDefaultQuality = 0;
inline constexpr uint8_t kDraftQuality = 1;
inline constexpr uint8_t kProofQuality = 2;
inline constexpr uint8_t kNonAntialiasedQuality = 3;
inline constexpr uint8_t kAntialiasedQuality = 4;
inline constexpr uint8_t kClearTypeQuality = 5;
inline constexpr uint8_t kClearTypeNaturalQuality = 6;

// Pitch (low two bits) and family (high four bits) of the pitch-and-family
// byte.
inline constexpr uint8_t kDefaultPitch = 0, kFixedPitch = 1, kVariablePitch = 2;
inline constexpr uint8_t kFamilyDontCare = 0x00, kFamilyRoman = 0x10, kFamilySwiss = 0x20;
inline constexpr uint8_t kFamilyModern = 0x30, kFamilyScript = 0x40, kFamilyDecorative = 0x50;

struct LogFont {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;   // tenths of a degree, counter-clockwise
  int32_t orientation = 0;  // ignored: glyphs turn with the escapement
  int32_t weight = 0;       // 0 normal (400), 700 bold
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::string faceName;  // at most 31 characters are used
};

// Metrics of a created font, in pixels, as the platform reports them.
struct TextMetrics {
  int32_t height = 0, ascent = 0, descent = 0;
  int32_t internalLeading = 0, externalLeading = 0;
  int32_t aveCharWidth = 0, maxCharWidth = 0;
  int32_t weight = 400, overhang = 0;
  uint8_t italic = 0, underlined = 0, struckOut = 0;
  // Bit 0 set for variable pitch, bit 1 vector, bit 2 TrueType; the family
  // in the high nibble.
  uint8_t pitchAndFamily = 0;
  uint8_t charSet = 0;
  char32_t breakChar = U' ', defaultChar = U'?';
};

// A rendered glyph: coverage 0..255 per pixel, placed at (left, top) from
// the pen position (x to the right, y down).
struct Glyph {
  int32_t left = 0, top = 0;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;
  int32_t advance = 0;  // pixels along the baseline
};

// Whether fonts of the default, draft and proof qualities are antialiased
// (process-wide; off by default).
void setDefaultFontSmoothing(bool on);

// An installed font family with a character set it serves, as the
// platform's enumeration of font families lists them: every family with the
// ANSI set, and again with each East Asian set whose language it covers.
struct FontFamily {
  std::string name;
  uint8_t charSet = 0;
};
std::vector<FontFamily> fontFamilies();

// Whether a font family of this name is installed (case-insensitive), in
// a list read once by fontFamilies() or in the current one.
bool fontFamilyInstalled(const std::vector<FontFamily>& families, const std::string& family);
bool fontFamilyInstalled(const std::string& family);

class Font {
 public:
  // Matches and opens a font; null when the sizes are beyond kMaxFontSize
  // or no installed font can be opened.
  static std::shared_ptr<Font> create(const LogFont& logFont);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const LogFont& logFont() const { return logFont_; }
  // The family actually chosen.
  const std::string& faceName() const { return faceName_; }
  const TextMetrics& metrics() const { return metrics_; }
  bool antialiased() const { return antialiased_; }
  // The baseline's angle in radians, counter-clockwise.
  double angle() const { return angle_; }

  // Rows of the underline and strike-out, relative to the baseline (y down):
  // [offset, offset + thickness).
  int32_t underlineOffset() const { return underlineOffset_; }
  int32_t underlineThickness() const { return underlineThickness_; }
  int32_t strikeOutOffset() const { return strikeOffset_; }
  int32_t strikeOutThickness() const { return strikeThickness_; }

  // Glyphs are cached; drawing code holds lock() while it uses them.
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
  // The glyph of a character (the face's missing-glyph picture for
  // characters it lacks). The reference stays valid until the next call.
  const Glyph& glyph(char32_t c);
  // The advance of a character without rendering it.
  int32_t advance(char32_t c);
  // The same for a glyph number of the face.
  const Glyph& glyphByIndex(uint32_t index) { return load(index); }
  int32_t advanceByIndex(uint32_t index) {
    return fixedAdvance_ > 0 ? fixedAdvance_ : load(index).advance;
  }

 private:
  struct Face;
  Font() = default;
  uint32_t glyphIndex(char32_t c) const;
  const Glyph& load(uint32_t index);

  LogFont logFont_;
  std::string faceName_;
  TextMetrics metrics_;
  bool antialiased_ = false;
  double angle_ = 0;
  int32_t underlineOffset_ = 0, underlineThickness_ = 1;
  int32_t strikeOffset_ = 0, strikeThickness_ = 1;
  int32_t fixedAdvance_ = 0;  // every advance, for fixed-pitch faces given a width
  bool emboldened_ = false, slanted_ = false, symbolMap_ = false;
  std::unique_ptr<Face> face_;
  std::mutex mutex_;
  std::unordered_map<uint32_t, Glyph> cache_;
  size_t cachedBytes_ = 0;
};

// Fonts the platform keeps ready for everyone.
enum class StockFont { OemFixed, AnsiFixed, AnsiVariable, System, SystemFixed, DefaultGui };
std::shared_ptr<Font> stockFont(StockFont which);

}  // namespace zel::gdi
