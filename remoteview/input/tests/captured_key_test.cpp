// Keys captured by the keyboard filter: keyboard-input records (set-1 make
// codes with prefix flags) become the agent's key records, with the
// prefix records the filter reported, and still meet the local hotkeys.
#include <gtest/gtest.h>

#include "kbdfilter/keyboard_record.h"
#include "remoteview/input/scan_code_keys.h"
#include "remoteview/input/tests/input_fixture.h"

namespace zel::remoteview::input {
namespace {

using testing::InputFixture;
using testing::key;
using testing::Record;

// Turns on driver capture, so keys are fed through capturedKey as the capture thread would feed
// them.
struct Captured : InputFixture {
  Captured() { keys.setDriverCapture(true); }
  // One record of the filter, as the capture thread hands it on.
  void record(uint16_t make, uint16_t flags) {
    // Num Lock is passed as off, so keypad keys decode as their navigation keys; the keypad-8 case
    // below expects that.
    const std::optional<ScanCodeKey> k =
        keyOfScanCode(make, (flags & kbd::kKeyE0) != 0, (flags & kbd::kKeyE1) != 0, false);
    // An unknown make code fails the test and returns from this helper without a record.
    ASSERT_TRUE(k) << make;
    // The prefix scan code makes the forwarder put the filter's 0xE0 or 0xE1 record first.
    keys.capturedKey((flags & kbd::kKeyBreak) != 0, k->virtualKey, k->scanCode, k->prefixScan);
  }
  void tap(uint16_t make, uint16_t prefix = 0) {
    record(make, prefix);
    // The release repeats the prefix with the break flag added.
    record(make, uint16_t(prefix | kbd::kKeyBreak));
  }
};

TEST(CapturedKeys, RecordsBecomeKeyRecordsWithTheirPrefixes) {
  struct Case {
    const char* what;
    uint16_t make;
    uint16_t prefix;
    std::vector<Record> expected;
  };
  const Case cases[] = {
      {"a letter", 0x1E, 0, {key(0x41, 0x1E), key(0x8041, 0x9E)}},
      {"Right Arrow",
       0x4D,
       kbd::kKeyE0,
       {key(0x27, 0xE0), key(0x27, 0x4D), key(0x8027, 0xE0), key(0x8027, 0xCD)}},
      {"the left Super key",
       0x5B,
       kbd::kKeyE0,
       {key(0x5B, 0xE0), key(0x5B, 0x5B), key(0x805B, 0xE0), key(0x805B, 0xDB)}},
      {"Pause",
       0x45,
       kbd::kKeyE1,
       {key(0x13, 0xE1), key(0x13, 0x45), key(0x8013, 0xE1), key(0x8013, 0xC5)}},
      {"Num Lock", 0x45, 0, {key(0x90, 0x45), key(0x8090, 0xC5)}},
      {"the keypad's 8 without Num Lock", 0x48, 0, {key(0x26, 0x48), key(0x8026, 0xC8)}},
      {"Home, a navigation key, keeps only its own prefix",
       0x47,
       kbd::kKeyE0,
       {key(0x24, 0xE0), key(0x24, 0x47), key(0x8024, 0xE0), key(0x8024, 0xC7)}},
  };
  // A fresh fixture per case keeps key state from leaking between cases.
  for (const Case& c : cases) {
    Captured f;
    f.tap(c.make, c.prefix);
    EXPECT_EQ(f.records(), c.expected) << c.what;
  }
}

TEST(CapturedKeys, AltTabReachesTheAgent) {
  Captured f;
  // Alt is held across a Tab tap, and all four records reach the agent in order.
  f.record(0x38, 0);
  f.tap(0x0F);
  f.record(0x38, kbd::kKeyBreak);
  EXPECT_EQ(f.records(), (std::vector<Record>{key(0x12, 0x38), key(0x09, 0x0F), key(0x8009, 0x8F),
                                              key(0x8012, 0xB8)}));
}

TEST(CapturedKeys, TheLocalHotkeysTakeCapturedChordsToo) {
  Captured f;
  f.record(0x1D, 0);
  f.record(0x38, 0);
  f.record(0x32, 0);  // M
  f.record(0x32, kbd::kKeyBreak);
  // Ctrl+Alt+M matches the enabled default entry and posts its command.
  EXPECT_EQ(f.port.commands, std::vector<uint32_t>{kMsgSuperMaximize});
  EXPECT_EQ(f.records(), (std::vector<Record>{key(0x11, 0x1D), key(0x12, 0x38)}))
      << "neither M's press nor its release reaches the agent";
}

TEST(CapturedKeys, TheFiltersHotkeyIsLoadedAsScanCodes) {
  // The lookup prefers the entry without the extended flag, so Control yields the left key's 0x1D
  // rather than right Ctrl.
  EXPECT_EQ(scanCodeOfVirtualKey('1'), 0x02);
  EXPECT_EQ(scanCodeOfVirtualKey(kVkControl), 0x1D);
  EXPECT_EQ(scanCodeOfVirtualKey(kVkMenu), 0x38);
  EXPECT_EQ(scanCodeOfVirtualKey(kVkDelete), 0x53);
  // A virtual key with no table entry yields 0.
  EXPECT_EQ(scanCodeOfVirtualKey(0xFF), 0);
}

}  // namespace
}  // namespace zel::remoteview::input
