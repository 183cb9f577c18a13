#include "refagent/scene/text_picture.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <algorithm>
#include <string>
#include FT_FREETYPE_H

namespace zel::refagent::scene {
namespace {

// The file of the font that fontconfig matches for a monospaced face.
std::string monospacedFontFile() {
  std::string path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono"));
  if (pattern != nullptr) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      path = reinterpret_cast<const char*>(file);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return path;
}

}  // namespace

struct TextPicture::Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Font() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

TextPicture::TextPicture(int pixelHeight) : pixelHeight_(pixelHeight) {
  auto font = std::make_unique<Font>();
  const std::string file = monospacedFontFile();
  if (file.empty() || FT_Init_FreeType(&font->library) != 0) return;
  if (FT_New_Face(font->library, file.c_str(), 0, &font->face) != 0) return;
  if (FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(pixelHeight)) != 0) return;
  font_ = std::move(font);
}

TextPicture::~TextPicture() = default;

bool TextPicture::hasFont() const {
  return font_ != nullptr;
}

std::vector<uint8_t> TextPicture::line(std::string_view text, int width, int height) const {
  std::vector<uint8_t> px(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), kPaper);
  if (width <= 0 || height <= 0) return px;
  const auto put = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      px[size_t(y) * size_t(width) + size_t(x)] = kInk;
  };
  const int baseline = height - std::max(2, height / 4);
  int penX = 2;
  for (const char c : text) {
    if (font_ == nullptr) {
      // No font: a block per character.
      for (int y = baseline - pixelHeight_ / 2; y < baseline; ++y) {
        for (int x = penX + 1; x < penX + pixelHeight_ / 2; ++x)
          put(x, y);
      }
      penX += pixelHeight_ * 6 / 10;
      continue;
    }
    FT_Face face = font_->face;
    if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(c)), FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = penX + face->glyph->bitmap_left;
    const int top = baseline - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const uint8_t coverage = bitmap.buffer[int(row) * bitmap.pitch + int(col)];
        if (coverage >= 128) put(left + int(col), top + int(row));
      }
    }
    penX += int(face->glyph->advance.x >> 6);
  }
  // The caret.
  for (int y = baseline - pixelHeight_ * 3 / 4; y <= baseline; ++y)
    put(penX + 1, y);
  return px;
}

}  // namespace zel::refagent::scene
