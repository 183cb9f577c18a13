// Font slots: fonts the agent describes by their logical attributes and
// face name, made from the console's own fonts, for text orders.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "gdi/font.h"

namespace zel::remoteview {

inline constexpr int kFontSlots = 30;

struct FontSlot {
  std::shared_ptr<gdi::Font> font;  // null: empty slot
  gdi::LogFont logFont;
};

struct FontTable {
  std::array<FontSlot, kFontSlots> entries;
  // The console's ANSI code page: face names are read in it, and on 932
  // (Japanese) the face rules of that code page apply.
  int ansiCodePage;
  // The installed font families, read once when the face rules first need
  // them.
  const std::vector<gdi::FontFamily>& families();

  FontTable();
  void release();

 private:
  std::optional<std::vector<gdi::FontFamily>> families_;
};

// The ANSI code page of the console's locale (LC_ALL, LC_CTYPE or LANG):
// 932 Japanese, 936 simplified Chinese, 949 Korean, 950 traditional
// Chinese, else 1252.
int localAnsiCodePage();

}  // namespace zel::remoteview
