// The characters keys give a text-mode agent: the column the modifiers
// choose, the layout's character, tables A and B, and the flags form.
#include <gtest/gtest.h>

#include "remoteview/textmode/key_characters.h"

namespace zel::remoteview::textmode {
namespace {

// keyCharacter takes the key word, the modifier state, the layout's character, the agent type and
// the architecture value; architecture 0 is used throughout this table.
TEST(KeyCharacters, ColumnsAndTables) {
  struct Case {
    const char* name;
    uint16_t keyWord;
    KeyState state;
    uint8_t layout;
    int32_t agentType;
    uint16_t want;
  };
  // KeyState fields in order: shift, ctrl, alt, caps lock, then a fifth flag; only the flags form
  // test sets the fifth.
  const KeyState none{};
  const KeyState shift{true, false, false, false, false};
  const KeyState caps{false, false, false, true, false};
  const KeyState shiftCaps{true, false, false, true, false};
  const KeyState ctrl{false, true, false, false, false};
  const KeyState alt{false, false, true, false, false};
  // With layout 0 the table lookup decides: 0x41 gives 255, while 0xF2 and 0x0C give 0. Ctrl gives
  // control codes, such as 'C' giving 3 and '6' giving 30. Agent type 6 has its own ctrl and alt
  // results. Words with bit 0x8000 come back unchanged.
  const Case cases[] = {
      {"layout character", 0x41, none, 'a', 1, 'a'},
      {"no layout character, table has one", 0x41, none, 0, 1, 255},
      {"not in table A", 0xF2, none, 0, 1, 0},
      {"key without an entry", 0x0C, none, 0, 1, 0},
      {"shifted letter from the layout", 0x41, shift, 'A', 1, 'A'},
      {"caps and shift cancel for letters", 0x41, shiftCaps, 'a', 1, 'a'},
      {"caps lock alone does not shift digits", 0x31, caps, '1', 1, '1'},
      {"ctrl letter", 0x43, ctrl, 0, 1, 3},
      {"ctrl 6", 0x36, ctrl, 0, 1, 30},
      {"ctrl 2", 0x32, ctrl, 0, 1, 0},
      {"ctrl backspace", 0x08, ctrl, 0, 1, 127},
      {"ctrl enter", 0x0D, ctrl, 0, 1, 10},
      {"alt letter", 0x41, alt, 0, 1, 0},
      {"alt keypad", 0x60, alt, 0, 1, 255},
      {"alt over ctrl", 0x20, KeyState{false, true, true, false, false}, 0, 1, 32},
      {"NEC ctrl keypad", 0x6A, ctrl, 0, 6, 42},
      {"NEC alt letter", 0x41, alt, 0, 6, 158},
      {"NEC alt 0", 0x30, alt, 0, 6, 247},
      {"NEC alt tab", 0x09, alt, 0, 6, 25},
      {"release stays", 0x8041, none, 'a', 1, 0x8041},
      {"prefix stays", 0x80FF, none, 0, 1, 0x80FF},
  };
  // Each failure is labelled with the case name.
  for (const Case& c : cases) {
    EXPECT_EQ(keyCharacter(c.keyWord, c.state, c.layout, c.agentType, 0), c.want) << c.name;
  }
  // tableA and tableB are called directly with a key and a second argument; 0x7C with 0 gives 255.
  EXPECT_EQ(tableA(0x30, 1), 41);
  EXPECT_EQ(tableA(0x39, 1), 40);
  EXPECT_EQ(tableA(0xDE, 1), 34);
  EXPECT_EQ(tableA(0x7C, 0), 255);
  EXPECT_EQ(tableB(0x6F, 3), 47);
  EXPECT_EQ(tableB(0xE2, 2), 31);
}

// With architecture 0x8201 and every KeyState flag set, the result is 0x1F and the layout
// character is ignored. With 0x0201 and no flags, the same key gives 0, not 'a'.
TEST(KeyCharacters, FlagsFormForArchitecture0x201) {
  const KeyState all{true, true, true, true, true};
  EXPECT_EQ(keyCharacter(0x41, all, 'a', 1, 0x8201), 0x1F);
  EXPECT_EQ(keyCharacter(0x41, KeyState{}, 'a', 1, 0x0201), 0);
}

}  // namespace
}  // namespace zel::remoteview::textmode
