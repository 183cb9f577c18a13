// Lines of text as the agent's desktop draws them: a monospaced font from
// the machine's fonts (through fontconfig and FreeType), drawn in two
// colours into 8-bit pixels for a run-length section.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zel::refagent::scene {

class TextPicture {
 public:
  // Pixel values of the picture.
  static constexpr uint8_t kPaper = 0;
  static constexpr uint8_t kInk = 1;

  // `pixelHeight`: the font's size in pixels.
  explicit TextPicture(int pixelHeight);
  ~TextPicture();
  TextPicture(const TextPicture&) = delete;
  TextPicture& operator=(const TextPicture&) = delete;

  // Whether a font was found (without one, lines are drawn as blocks).
  bool hasFont() const;

  // `text` (Latin-1) from the left edge, baseline near the bottom, with a
  // caret after it; rows top-down, `width` bytes each.
  std::vector<uint8_t> line(std::string_view text, int width, int height) const;

 private:
  struct Font;
  std::unique_ptr<Font> font_;
  int pixelHeight_;
};

}  // namespace zel::refagent::scene
