/*
 * Checks KeyboardForwarder through the fixture. It covers the key records each press and release
 * yields, input that is dropped and the send-buffer limits. It also covers local hotkeys that post
 * commands instead of sending keys, special keys queued until the keyboard types are known, and
 * modifiers released on focus loss. The rest covers the agent's lock lights mirrored into the
 * console keyboard and key remapping between console and agent keyboard types. Each test reads the
 * buffer with records() and empties it with clear() between phases.
 */
#include <gtest/gtest.h>

#include "remoteview/input/tests/input_fixture.h"
#include "remoteview/stream/dispatcher.h"

namespace zel::remoteview::input {
namespace {

using testing::InputFixture;
using testing::key;
using testing::Record;

// The word's release flag; release records also carry the make code with its high bit set, so 0x4D
// becomes 0xCD.
constexpr uint16_t kUp = kKeyReleaseBit;

TEST(KeyRecords, PressAndReleaseOfKeysAsTheAgentExpectsThem) {
  struct Case {
    const char* name;
    uint8_t vk;
    uint8_t scan;
    bool extended;
    std::vector<Record> press;
    std::vector<Record> release;
  };
  // Extended keys are preceded by a record with scan 0xE0 and the same word, on release too.
  const Case cases[] = {
      {"right arrow",
       kVkRight,
       0x4D,
       true,
       {key(0x0027, 0xE0), key(0x0027, 0x4D)},
       {key(0x8027, 0xE0), key(0x8027, 0xCD)}},
      {"letter A", 'A', 0x1E, false, {key('A', 0x1E)}, {key(kUp | 'A', 0x9E)}},
      {"keypad 4 with Num Lock on", 0x64, 0x4B, false, {key(0x64, 0x4B)}, {key(kUp | 0x64, 0xCB)}},
      // Num Lock off: the keypad's arrow goes as the navigation key.
      {"keypad 4 with Num Lock off",
       kVkLeft,
       0x4B,
       false,
       {key(kVkLeft, 0xE0), key(kVkLeft, 0x4B)},
       {key(kUp | kVkLeft, 0xE0), key(kUp | kVkLeft, 0xCB)}},
      {"left Windows key",
       kVkLeftWindows,
       0x5B,
       true,
       {key(0x5B, 0xE0), key(0x5B, 0x5B)},
       {key(kUp | 0x5B, 0xE0), key(kUp | 0x5B, 0xDB)}},
      {"right Ctrl",
       kVkControl,
       0x1D,
       true,
       {key(0x11, 0xE0), key(0x11, 0x1D)},
       {key(kUp | 0x11, 0xE0), key(kUp | 0x11, 0x9D)}},
      {"right Shift", kVkShift, 0x36, false, {key(0x10, 0x36)}, {key(kUp | 0x10, 0xB6)}},
      {"pause", kVkPause, 0x45, false, {key(0x13, 0x45)}, {key(kUp | 0x13, 0xC5)}},
      {"Num Lock",
       kVkNumLock,
       0x45,
       true,
       {key(0x90, 0xE0), key(0x90, 0x45)},
       {key(kUp | 0x90, 0xE0), key(kUp | 0x90, 0xC5)}},
      // Korean Hangul and Hanja keys in the places of right Alt and Ctrl.
      {"hangul",
       kVkKana,
       0x38,
       false,
       {key(0x15, 0xE0), key(0x15, 0x38)},
       {key(kUp | 0x15, 0xE0), key(kUp | 0x15, 0xB8)}},
  };
  // A fresh fixture per case, so held keys and modifiers do not carry over.
  for (const Case& c : cases) {
    InputFixture f;
    f.press(c.vk, c.scan, c.extended);
    EXPECT_EQ(f.records(), c.press) << c.name;
    // Cleared so the release is checked alone.
    f.clear();
    f.release(c.vk, c.scan, c.extended);
    EXPECT_EQ(f.records(), c.release) << c.name;
  }
}

TEST(KeyRecords, AltKeepsTheKeypadDigitsForCharacterCodes) {
  InputFixture f;
  f.press(kVkMenu, 0x38);
  f.press(kVkLeft, 0x4B, false, kModAlt);  // keypad 4, Num Lock off
  // With Alt among the modifiers, the Num-Lock-off keypad key goes as one record, without the 0xE0
  // record it gets otherwise.
  EXPECT_EQ(f.records(), (std::vector<Record>{key(0x12, 0x38), key(0x25, 0x4B)}));
}

TEST(KeyRecords, NothingWithoutAnActiveSessionOrScanCodeOrForOwnInput) {
  InputFixture idle;
  // Idle mode sends nothing.
  idle.session.stream.mode = SessionMode::Idle;
  idle.press('A', 0x1E);
  EXPECT_TRUE(idle.records().empty());

  InputFixture noScan;
  // A scan code of 0 sends nothing.
  noScan.press('A', 0);
  EXPECT_TRUE(noScan.records().empty());

  InputFixture own;
  // The noted Caps Lock press is swallowed once, and the same press again goes.
  own.synthetic.noteKey(kVkCapital, false);
  own.press(kVkCapital, 0x3A);
  EXPECT_TRUE(own.records().empty());
  own.press(kVkCapital, 0x3A);
  EXPECT_EQ(own.records().size(), 1u) << "the note is used once";
}

TEST(KeyRecords, RepeatedPressesGoButTheRepeatReleasesDoNot) {
  InputFixture f;
  f.press('A', 0x1E);
  // The sixth field marks an auto-repeat: a repeated press is sent, but a repeated release is not.
  f.keys.keyMessage(KeyMessage{true, 'A', 0x1E, false, 0, true});
  f.keys.keyMessage(KeyMessage{false, 'A', 0x1E, false, 0, true});
  f.release('A', 0x1E);
  EXPECT_EQ(f.records(),
            (std::vector<Record>{key('A', 0x1E), key('A', 0x1E), key(kUp | 'A', 0x9E)}));
}

TEST(KeyRecords, NeverOverflowTheSendBufferAndNeverLeaveAPrefixAlone) {
  InputFixture f;
  // Each pair adds three records (prefix, Right, A), and the length is checked against a 2024-byte
  // ceiling after every pair.
  for (int i = 0; i < 1000; ++i) {
    f.press(kVkRight, 0x4D, true);
    f.press('A', 0x1E);
    ASSERT_LE(f.session.upstream.length(), 2024u);
  }
  const std::vector<Record> records = f.records();
  ASSERT_FALSE(records.empty());
  // When the buffer fills, a prefix record is never left last or without its Right record behind
  // it.
  EXPECT_NE(records.back()[3], kScanExtendedPrefix);
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i][3] == kScanExtendedPrefix) {
      ASSERT_LT(i + 1, records.size());
      EXPECT_EQ(records[i + 1], key(kVkRight, 0x4D));
    }
  }
  // Key events stop at 2,040 bytes whatever else fills the buffer.
  InputFixture nearlyFull;
  const uint8_t one[] = {UP_BRACKET_END};
  // One-byte records fill the buffer to exactly 2040 bytes, and the press then adds nothing.
  while (nearlyFull.session.upstream.length() < 2040)
    nearlyFull.session.upstream.append(one);
  nearlyFull.press('A', 0x1E);
  EXPECT_EQ(nearlyFull.session.upstream.length(), 2040u);
}

TEST(Hotkeys, CtrlAltMPostsSuperMaximizeAndSendsNothingOfTheKey) {
  InputFixture f;
  f.press(kVkControl, 0x1D);
  f.press(kVkMenu, 0x38, false, kModControl);
  // The Ctrl and Alt down records are cleared, so only M's records, if any, would remain.
  f.clear();
  // 'M' with Ctrl and Alt matches entry 4, which is enabled by default, and both its press and its
  // release stay local.
  f.press('M', 0x32, false, kModControl | kModAlt);
  f.release('M', 0x32, false, kModControl | kModAlt);
  EXPECT_TRUE(f.records().empty());
  EXPECT_EQ(f.port.commands, std::vector<uint32_t>{kMsgSuperMaximize});
}

TEST(Hotkeys, DisabledEntriesAndOtherModifiersPassTheKeyOn) {
  InputFixture f;
  // Entry 0 matches 'R' but is disabled, and 'M' with Ctrl alone matches no entry.
  f.press('R', 0x13, false, kModControl | kModAlt);  // entry 0 is off by default
  f.press('M', 0x32, false, kModControl);
  EXPECT_EQ(f.records(), (std::vector<Record>{key('R', 0x13), key('M', 0x32)}));
  EXPECT_TRUE(f.port.commands.empty());
}

TEST(Hotkeys, TheStopKeyReleasesTheModifiersOnTheAgentFirst) {
  InputFixture f;
  // Entry 3 is redefined to Ctrl+Alt+Q and enabled by set.
  f.hotkeys.set((3u << 16) | ('Q' << 8) | (kModControl | kModAlt));
  f.press('Q', 0x10, false, kModControl | kModAlt);
  // Before kMsgStop the agent gets releases of Ctrl and Alt, then of Shift under both 0x2A and
  // 0x36, each with the high bit set.
  EXPECT_EQ(f.records(), (std::vector<Record>{key(kUp | 0x11, 0x9D), key(kUp | 0x12, 0xB8),
                                              key(kUp | 0x10, 0xAA), key(kUp | 0x10, 0xB6)}));
  EXPECT_EQ(f.port.commands, std::vector<uint32_t>{kMsgStop});
}

TEST(Hotkeys, AnExtendedKeyMatchesAnEntryWithTheAnyBit) {
  InputFixture f;
  // kModAny in the entry's modifiers lets the extended Delete match entry 1.
  f.hotkeys.set((1u << 16) | (kVkDelete << 8) | (kModControl | kModAlt | kModAny));
  f.press(kVkDelete, 0x53, true, kModControl | kModAlt);
  EXPECT_TRUE(f.records().empty()) << "not even the prefix record";
  EXPECT_EQ(f.port.commands, std::vector<uint32_t>{kMsgRefreshAll});
}

TEST(SpecialKeys, AltTabAndCtrlEscAsFourKeyEvents) {
  InputFixture f;
  // Alt down, Tab down, Tab up, Alt up; Ctrl-Esc below follows the same pattern with Ctrl and Esc.
  f.keys.sendAltTab();
  EXPECT_EQ(f.records(), (std::vector<Record>{key(0x12, 0x38), key(0x09, 0x0F),
                                              key(kUp | 0x09, 0x8F), key(kUp | 0x12, 0xB8)}));
  f.clear();
  f.keys.sendCtrlEsc();
  EXPECT_EQ(f.records(), (std::vector<Record>{key(0x11, 0x1D), key(0x1B, 0x01),
                                              key(kUp | 0x1B, 0x81), key(kUp | 0x11, 0x9D)}));
}

TEST(SpecialKeys, PressedWhileTheViewStartsTheyWaitForTheKeyboardTypesAndGoInOrder) {
  InputFixture f;
  // A session whose loop has not begun and whose keyboard types are not set.
  f.session.stream.mode = SessionMode::Idle;
  // A second forwarder on the idle session, built without setKeyboardTypes, so its special keys
  // must queue.
  KeyboardForwarder starting(f.session, f.hotkeys, f.port, f.console, f.synthetic);
  using Special = KeyboardForwarder::SpecialKey;
  starting.sendSpecialKey(Special::CtrlEsc);
  starting.sendSpecialKey(Special::CtrlAltDel);
  starting.sendAltTab();
  // Calls run five past kMaxWaitingSpecialKeys, and the calls beyond the bound are dropped, not
  // queued.
  for (size_t i = 3; i < KeyboardForwarder::kMaxWaitingSpecialKeys + 5; ++i)
    starting.sendSpecialKey(Special::CtrlAltDel);
  EXPECT_TRUE(f.records().empty()) << "nothing goes before the types are known";

  // Setting the types sends the queue in call order, even with the session idle.
  starting.setKeyboardTypes(1, 1, false);
  // Ctrl-Alt-Delete goes as a single UP_CTRL_ALT_DEL byte, not as key records.
  std::vector<Record> expected{key(0x11, 0x1D),
                               key(0x1B, 0x01),
                               key(kUp | 0x1B, 0x81),
                               key(kUp | 0x11, 0x9D),
                               Record{uint8_t(UP_CTRL_ALT_DEL)},
                               key(0x12, 0x38),
                               key(0x09, 0x0F),
                               key(kUp | 0x09, 0x8F),
                               key(kUp | 0x12, 0xB8)};
  // The rest of the bounded queue: the Ctrl-Alt-Delete records that fitted.
  for (size_t i = 3; i < KeyboardForwarder::kMaxWaitingSpecialKeys; ++i)
    expected.push_back(Record{uint8_t(UP_CTRL_ALT_DEL)});
  EXPECT_EQ(f.records(), expected);

  // Once the types are known a special key goes at once.
  f.clear();
  starting.sendCtrlEsc();
  EXPECT_EQ(f.records().size(), 4u);
}

TEST(Focus, LossReleasesEveryModifierOnTheAgent) {
  InputFixture f;
  f.press(kVkMenu, 0x38);
  f.clear();
  f.keys.focusLost();
  // Alt, Ctrl and Shift are each released under several virtual keys, some with an 0xE0 record,
  // although only Alt was held; the local state forgets Alt too.
  EXPECT_EQ(f.records(), (std::vector<Record>{key(kUp | 0x12, 0xB8), key(kUp | 0xA4, 0xB8),
                                              key(kUp | 0x11, 0x9D), key(kUp | 0xA2, 0x9D),
                                              key(kUp | 0xA5, 0xE0), key(kUp | 0xA5, 0xB8),
                                              key(kUp | 0xA3, 0xE0), key(kUp | 0xA3, 0x9D),
                                              key(kUp | 0x10, 0xAA), key(kUp | 0x10, 0xB6)}));
  EXPECT_FALSE(f.keys.localState().altDown());
}

TEST(LockLights, Order151MirrorsTheAgentsLightsLocallyWithoutKeyRecords) {
  InputFixture f;
  f.keys.focusGained();
  const uint8_t order[] = {151, 0x60};  // Caps Lock and Num Lock on
  // dispatchBatch hands order 151 to the keyboard forwarder: Caps Lock and Num Lock are set on the
  // console, making two changes, and nothing is sent to the agent.
  dispatchBatch(f.session, order, false);
  EXPECT_TRUE(f.console.locks.capsLock);
  EXPECT_TRUE(f.console.locks.numLock);
  EXPECT_FALSE(f.console.locks.scrollLock);
  EXPECT_EQ(f.console.changes, 2);
  EXPECT_TRUE(f.records().empty());
}

TEST(LockLights, StoredWhileInactiveAndMirroredOnFocus) {
  InputFixture f;
  // With the view inactive, the lights are only stored.
  f.session.screen.viewActive = false;
  f.keys.agentLocks(0x50);  // Caps Lock and Scroll Lock
  EXPECT_EQ(f.console.changes, 0);
  f.console.locks.capsLock = true;  // already on here
  f.session.screen.viewActive = true;
  // On focus the stored lights are applied; Caps Lock already matches, so only Scroll Lock
  // changes, making one change.
  f.keys.focusGained();
  EXPECT_TRUE(f.console.locks.scrollLock);
  EXPECT_EQ(f.console.changes, 1);
}

TEST(LockLights, TextModeLightsWaitWhileALockKeyIsHeldOrder151DoesNot) {
  for (const bool textMode : {true, false}) {
    SCOPED_TRACE(textMode ? "text-mode reply" : "order 151");
    InputFixture f;
    f.keys.focusGained();
    f.press(kVkNumLock, 0x45);
    // While Num Lock is held, a text-mode reply leaves the lights alone, but order 151 applies at
    // once.
    f.keys.agentLocks(0x40, textMode);  // Caps Lock on
    EXPECT_EQ(f.console.locks.capsLock, !textMode);
    if (!textMode) continue;
    f.release(kVkNumLock, 0x45);
    // With Num Lock released, the same reply applies.
    f.keys.agentLocks(0x40, true);
    EXPECT_TRUE(f.console.locks.capsLock);
  }
}

TEST(KeyboardTypes, JapaneseConsoleOnA101KeyAgent) {
  InputFixture f;
  f.keys.setKeyboardTypes(3, 1, false);
  // Shift+2 types '"': the agent's quote key with Shift kept.
  f.press(kVkShift, 0x2A);
  f.press('2', 0x03, false, kModShift);
  f.release('2', 0x03, false, kModShift);
  // Shift+7 types an apostrophe: Shift is lifted around the agent's key.
  f.press('7', 0x08, false, kModShift);
  f.release('7', 0x08, false, kModShift);
  f.release(kVkShift, 0x2A);
  // '@' (unshifted) needs Shift on the agent.
  f.press(kVkOem3, 0x1A);
  f.release(kVkOem3, 0x1A);
  // In order: Shift down; '2' as scan 0x28 with Shift kept; Shift up, '7' as 0x28, then Shift down
  // again; the real Shift release; then '@' as 0x03, wrapped in a Shift press and release.
  EXPECT_EQ(f.records(), (std::vector<Record>{
                             key(0x10, 0x2A), key('2', 0x28), key(kUp | '2', 0xA8),
                             key(kUp | 0x10, 0xAA), key('7', 0x28), key(kUp | '7', 0xA8),
                             key(0x10, 0x2A), key(kUp | 0x10, 0xAA), key(0x10, 0x2A),
                             key(kVkOem3, 0x03), key(kUp | kVkOem3, 0x83), key(kUp | 0x10, 0xAA)}));
}

TEST(KeyboardTypes, KeysWithoutCounterpartAreDroppedAndEqualTypesPassUnchanged) {
  InputFixture f;
  f.keys.setKeyboardTypes(3, 1, false);
  // kVkConvert has no key on a type-1 agent, so it is dropped on both press and release.
  f.press(kVkConvert, 0x79);
  f.release(kVkConvert, 0x79);
  EXPECT_TRUE(f.records().empty());
  // With equal types, the key passes with its own scan code.
  f.keys.setKeyboardTypes(3, 3, false);
  f.press(kVkOem3, 0x1A);
  EXPECT_EQ(f.records(), std::vector<Record>{key(kVkOem3, 0x1A)});
}

TEST(KeyboardTypes, Order180SetsTheAgentTypeOnlyWhereTheCodePageLetsIt) {
  InputFixture f;
  f.keys.setKeyboardTypes(1, 1, false);
  // Under setKeyboardTypes(1, 1, false), an order naming type 3 leaves the agent type at 1.
  const uint8_t info[] = {180, 3, 0, 0, 0, 0, 0};
  dispatchBatch(f.session, info, false);
  EXPECT_EQ(f.keys.agentType(), 1);
  f.keys.setKeyboardTypes(3, 3, true);
  // After setKeyboardTypes(3, 3, true), an order naming type 6 is taken.
  const uint8_t nec[] = {180, 6, 0, 0, 0, 1, 0x0D};
  dispatchBatch(f.session, nec, false);
  EXPECT_EQ(f.keys.agentType(), 6);
  // The bytes 0x02, 0x82 are read low byte first as architecture 0x8202, and the type stays 6.
  const uint8_t architecture[] = {180, 0x02, 0x82, 0, 0, 0, 0};
  dispatchBatch(f.session, architecture, false);
  EXPECT_EQ(f.keys.agentType(), 6);
  EXPECT_EQ(f.keys.agentArchitecture(), 0x8202);
}

TEST(KeyboardTypes, NecCapsLockLocksOnTheAgent) {
  InputFixture f;
  f.keys.setKeyboardTypes(6, 6, false);
  // Two taps on a type-6 agent give one press record and one release record in all.
  for (int i = 0; i < 2; ++i) {
    f.press(kVkCapital, 0x3A);
    f.release(kVkCapital, 0x3A);
  }
  EXPECT_EQ(f.records(), (std::vector<Record>{key(0x14, 0x3A), key(kUp | 0x14, 0xBA)}));
}

TEST(KeyboardTypes, SubtypesGiveTypes) {
  // A subtype of -1, 0, 4 or 0x0D06 gives type 1; 3 gives 4; 0x0D01 and 0x0D04 give 6; and 0x0D05
  // gives 7.
  const std::pair<int32_t, int32_t> cases[] = {{-1, 1},     {0, 1},      {3, 4},      {4, 1},
                                               {0x0D01, 6}, {0x0D04, 6}, {0x0D05, 7}, {0x0D06, 1}};
  for (auto [subtype, type] : cases)
    EXPECT_EQ(keyboardTypeFromSubtype(subtype), type) << subtype;
}

}  // namespace
}  // namespace zel::remoteview::input
