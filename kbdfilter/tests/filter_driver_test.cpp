// The keyboard filter's logic on the simulated keyboard class: capture on
// and off with its identifier, the queue and its limit, reads, the hotkey
// chord, the capture owner and the closes.
#include "kbdfilter/filter_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "kbdfilter/control_codes.h"
#include "kbdfilter/simulated_keyboard_class.h"

namespace zel::kbd {
namespace {

constexpr uint16_t kCtrl = 0x1D;
constexpr uint16_t kAlt = 0x38;
constexpr uint16_t kOne = 0x02;
constexpr uint16_t kTab = 0x0F;

struct TestEvent final : EventObject {
  explicit TestEvent(int* sets = nullptr) : sets_(sets) {}
  void set() override {
    signalled = true;
    if (sets_ != nullptr) ++*sets_;
  }
  void clear() override { signalled = false; }
  bool signalled = false;
  int* sets_;
};

KeyboardRecord rec(uint16_t make, uint16_t flags = 0) {
  KeyboardRecord r;
  r.makeCode = make;
  r.flags = flags;
  return r;
}

std::vector<uint8_t> bytesOf(const std::vector<KeyboardRecord>& records) {
  std::vector<uint8_t> bytes;
  for (const KeyboardRecord& r : records) {
    const auto b = encodeRecord(r);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

class FilterDriverTest : public ::testing::Test {
 protected:
  static constexpr FilterDriver::Caller kViewer = 1;
  static constexpr FilterDriver::Caller kOther = 2;

  void SetUp() override { driver.open(kViewer); }

  // Capture on for `caller`; the identifier it got.
  std::array<uint8_t, 8> captureOn(FilterDriver::Caller caller = kViewer) {
    const uint8_t handle[4] = {5, 0, 0, 0};
    ControlResult r =
        driver.control(caller, kCaptureOn, handle, 8, std::make_unique<TestEvent>(&viewerSets));
    EXPECT_EQ(r.status, kStatusSuccess);
    std::array<uint8_t, 8> id{};
    if (r.output.size() == 8) std::copy(r.output.begin(), r.output.end(), id.begin());
    return id;
  }

  void loadCtrlAlt1() {
    const std::vector<uint8_t> chord = bytesOf({rec(kOne), rec(kCtrl), rec(kAlt)});
    ASSERT_EQ(driver.control(kViewer, kSetHotkey, chord, 0).status, kStatusSuccess);
  }

  std::vector<KeyboardRecord> readAll(FilterDriver::Caller caller = kViewer) {
    return decodeRecords(driver.read(caller, 1200).output);
  }

  void pressChord() {
    keyboards.key(kCtrl);
    keyboards.key(kAlt);
    keyboards.key(kOne);
  }
  void releaseChord() {
    keyboards.key(kOne, kKeyBreak);
    keyboards.key(kAlt, kKeyBreak);
    keyboards.key(kCtrl, kKeyBreak);
  }

  SimulatedKeyboardClass keyboards;
  TestEvent hotkeyEvent;
  FilterDriver driver{keyboards, hotkeyEvent};
  int viewerSets = 0;
};

TEST_F(FilterDriverTest, CaptureTakesTheKeysFromTheConsoleAndQueuesThemForTheViewer) {
  keyboards.key(kTab);
  EXPECT_EQ(keyboards.console(), std::vector<KeyboardRecord>{rec(kTab)}) << "capture is off";
  keyboards.clearConsole();

  captureOn();
  EXPECT_TRUE(keyboards.intercepting());
  keyboards.key(kAlt);
  keyboards.key(kTab);
  keyboards.key(kTab, kKeyBreak);
  keyboards.key(kAlt, kKeyBreak);
  // Without a hotkey list the releases pass, so the console's state stays right.
  EXPECT_EQ(keyboards.console(),
            (std::vector<KeyboardRecord>{rec(kTab, kKeyBreak), rec(kAlt, kKeyBreak)}));
  EXPECT_EQ(viewerSets, 4);
  EXPECT_EQ(readAll(), (std::vector<KeyboardRecord>{rec(kAlt), rec(kTab), rec(kTab, kKeyBreak),
                                                    rec(kAlt, kKeyBreak)}));
  EXPECT_TRUE(readAll().empty());
}

TEST_F(FilterDriverTest, CaptureOffWithAWrongIdentifierIsRefusedAndCaptureStaysOn) {
  std::array<uint8_t, 8> id = captureOn();
  std::array<uint8_t, 8> wrong = id;
  wrong[0] ^= 1;
  EXPECT_EQ(driver.control(kViewer, kCaptureOff, wrong, 0).status, kStatusInvalidParameter);
  EXPECT_TRUE(driver.captureEnabled());
  EXPECT_TRUE(keyboards.intercepting());

  EXPECT_EQ(driver.control(kViewer, kCaptureOff, id, 0).status, kStatusSuccess);
  EXPECT_FALSE(driver.captureEnabled());
  EXPECT_FALSE(keyboards.intercepting()) << "the keyboards go back to the console";
}

TEST_F(FilterDriverTest, AReadOfTenBytesReturnsNothing) {
  captureOn();
  keyboards.key(kTab);
  ControlResult r = driver.read(kViewer, 10);
  EXPECT_EQ(r.status, kStatusSuccess);
  EXPECT_TRUE(r.output.empty());
  EXPECT_EQ(driver.queued(), 1u) << "the key waits for a read that holds it";
  EXPECT_EQ(driver.read(kViewer, 12).output.size(), 12u);
}

TEST_F(FilterDriverTest, TheThirtyFourthKeyIsLost) {
  captureOn();
  for (uint16_t i = 1; i <= 34; ++i)
    keyboards.key(i);
  const std::vector<KeyboardRecord> got = readAll();
  ASSERT_EQ(got.size(), 33u);
  EXPECT_EQ(got.back().makeCode, 33);
  keyboards.key(35);
  EXPECT_EQ(readAll(), std::vector<KeyboardRecord>{rec(35)}) << "room again once read";
}

TEST_F(FilterDriverTest, TheHotkeyTogglesPassToViewerQueuesItsReleasesAndHidesTheChord) {
  loadCtrlAlt1();
  captureOn();
  pressChord();
  EXPECT_FALSE(driver.passToViewer());
  EXPECT_TRUE(hotkeyEvent.signalled);
  EXPECT_TRUE(keyboards.console().empty()) << "the console sees none of the chord";
  // The viewer got Ctrl and Alt pressed, then the releases of the three keys.
  EXPECT_EQ(readAll(), (std::vector<KeyboardRecord>{rec(kCtrl), rec(kAlt), rec(kOne, kKeyBreak),
                                                    rec(kCtrl, kKeyBreak), rec(kAlt, kKeyBreak)}));

  // The hotkey state clears the event and tells the flag.
  const uint8_t zero[4] = {};
  ControlResult state = driver.control(kViewer, kHotkeyState, zero, 4);
  EXPECT_EQ(state.output, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(hotkeyEvent.signalled);

  // Passing to the console: keys go there and not to the viewer.
  releaseChord();
  keyboards.key(kTab);
  EXPECT_EQ(keyboards.console().size(), 4u);
  EXPECT_TRUE(readAll().empty());
}

TEST_F(FilterDriverTest, AfterTheHotkeyTurnsCaptureBackOnTheChordsReleasesReachTheConsole) {
  loadCtrlAlt1();
  captureOn();
  pressChord();
  releaseChord();
  keyboards.clearConsole();
  readAll();

  // Ctrl and Alt reach the console while it has the keys; the press of 1
  // hits the hotkey again and the whole read is hidden.
  keyboards.key(kCtrl);
  keyboards.key(kAlt);
  keyboards.key(kOne);
  EXPECT_TRUE(driver.passToViewer());
  EXPECT_EQ(keyboards.console(), (std::vector<KeyboardRecord>{rec(kCtrl), rec(kAlt)}));
  keyboards.clearConsole();
  // The viewer gets the chord's releases, not the press of 1 that hit it.
  EXPECT_EQ(readAll(), (std::vector<KeyboardRecord>{rec(kOne, kKeyBreak), rec(kCtrl, kKeyBreak),
                                                    rec(kAlt, kKeyBreak)}));

  releaseChord();
  EXPECT_EQ(keyboards.console(),
            (std::vector<KeyboardRecord>{rec(kOne, kKeyBreak), rec(kAlt, kKeyBreak),
                                         rec(kCtrl, kKeyBreak)}));
  // The mark is used up: a later press and release of Ctrl stays hidden.
  keyboards.clearConsole();
  keyboards.key(kCtrl);
  keyboards.key(kCtrl, kKeyBreak);
  EXPECT_TRUE(keyboards.console().empty());
}

TEST_F(FilterDriverTest, ANewCapturePassesToTheViewerWhateverTheHotkeyLeft) {
  loadCtrlAlt1();
  std::array<uint8_t, 8> id = captureOn();
  pressChord();
  releaseChord();
  ASSERT_FALSE(driver.passToViewer());
  ASSERT_EQ(driver.control(kViewer, kCaptureOff, id, 0).status, kStatusSuccess);
  captureOn();
  EXPECT_TRUE(driver.passToViewer());
  keyboards.clearConsole();
  keyboards.key(kTab);
  EXPECT_TRUE(keyboards.console().empty());
  EXPECT_EQ(readAll(), std::vector<KeyboardRecord>{rec(kTab)});
}

// The keyboards are watched only while capturing: the chord's releases that
// come after the viewer ended the capture are not seen. The next capture
// takes the keys as they are then, so typing the chord's last key twice is
// not taken for the chord.
TEST_F(FilterDriverTest, ANewCaptureTakesTheChordsKeysAsTheyAreThen) {
  loadCtrlAlt1();
  std::array<uint8_t, 8> id = captureOn();
  pressChord();
  ASSERT_FALSE(driver.passToViewer());
  // The viewer ends the capture at the hotkey; the chord is let go after.
  ASSERT_EQ(driver.control(kViewer, kCaptureOff, id, 0).status, kStatusSuccess);
  releaseChord();
  readAll();

  id = captureOn();
  keyboards.key(kOne);
  keyboards.key(kOne, kKeyBreak);
  keyboards.key(kOne);
  EXPECT_TRUE(driver.passToViewer()) << "1 alone is not the chord";
  EXPECT_EQ(readAll(), (std::vector<KeyboardRecord>{rec(kOne), rec(kOne, kKeyBreak), rec(kOne)}));
  keyboards.key(kOne, kKeyBreak);

  // Keys held when the capture begins count as down: Ctrl and Alt pressed
  // before it and 1 during it make the chord.
  ASSERT_EQ(driver.control(kViewer, kCaptureOff, id, 0).status, kStatusSuccess);
  keyboards.key(kCtrl);
  keyboards.key(kAlt);
  captureOn();
  keyboards.key(kOne);
  EXPECT_FALSE(driver.passToViewer()) << "Ctrl+Alt held from before the capture, then 1";
}

TEST_F(FilterDriverTest, KeysHeldWhenTheCaptureBeganAreReleasedOnTheConsoleToo) {
  loadCtrlAlt1();
  // Ctrl and Alt are down on the console when the view's own hotkey starts
  // the capture; their releases come while capturing.
  keyboards.key(kCtrl);
  keyboards.key(kAlt, kKeyE0);
  keyboards.clearConsole();
  captureOn();
  keyboards.key(kCtrl, kKeyBreak);
  keyboards.key(kAlt, kKeyE0 | kKeyBreak);
  EXPECT_EQ(keyboards.console(),
            (std::vector<KeyboardRecord>{rec(kCtrl, kKeyBreak), rec(kAlt, kKeyE0 | kKeyBreak)}))
      << "no modifier stays down on the console";
  // Only once: later presses and releases are the viewer's alone.
  keyboards.clearConsole();
  keyboards.key(kCtrl);
  keyboards.key(kCtrl, kKeyBreak);
  EXPECT_TRUE(keyboards.console().empty());
}

TEST_F(FilterDriverTest, AHeldChordTogglesOnce) {
  loadCtrlAlt1();
  captureOn();
  pressChord();
  keyboards.key(kOne);  // the held key repeats
  keyboards.key(kOne);
  EXPECT_FALSE(driver.passToViewer());
}

TEST_F(FilterDriverTest, MalformedRequestsAreRefusedAndChangeNothing) {
  loadCtrlAlt1();
  const std::array<uint8_t, 8> id = captureOn();
  keyboards.key(kTab);
  const uint8_t handle[4] = {5, 0, 0, 0};
  const std::vector<uint8_t> tooManyKeys(12 * (kMaxChordKeys + 1), 0x10);
  struct Case {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> input;
  };
  const Case cases[] = {
      {"capture off with 7 bytes", kCaptureOff, std::vector<uint8_t>(id.begin(), id.end() - 1)},
      {"capture off with no identifier", kCaptureOff, {}},
      {"capture off with 9 bytes", kCaptureOff, std::vector<uint8_t>(9, 0)},
      {"capture on with 3 bytes", kCaptureOn, {5, 0, 0}},
      {"hotkey of 13 bytes", kSetHotkey, std::vector<uint8_t>(13, 1)},
      {"hotkey of no keys", kSetHotkey, {}},
      {"hotkey of too many keys", kSetHotkey, tooManyKeys},
      {"hotkey state of 2 bytes", kHotkeyState, {0, 0}},
      {"kernel base of 3 bytes", kKernelBase, {0, 0, 0}},
      {"kernel base of 8 bytes", kKernelBase, std::vector<uint8_t>(8, 0)},
      {"unknown code", 0x222018, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver.control(kViewer, c.code, c.input, 8, std::make_unique<TestEvent>()).status,
              kStatusInvalidParameter)
        << c.what;
  }
  // Capture on without an event to reference.
  EXPECT_EQ(driver.control(kViewer, kCaptureOn, handle, 8).status, kStatusInvalidParameter);
  EXPECT_TRUE(driver.captureEnabled());
  EXPECT_EQ(driver.queued(), 1u);
  // The hotkey is still Ctrl+Alt+1.
  pressChord();
  EXPECT_FALSE(driver.passToViewer());
  // The kernel base is accepted and ignored.
  EXPECT_EQ(driver.control(kViewer, kKernelBase, handle, 0).status, kStatusSuccess);
}

TEST_F(FilterDriverTest, OnlyTheCaptureOwnerMayUseTheEndpointWhileCaptureIsOn) {
  driver.open(kOther);
  const std::array<uint8_t, 8> id = captureOn();
  keyboards.key(kTab);
  const uint8_t handle[4] = {};
  const uint8_t zero[4] = {};
  const std::vector<uint8_t> chord = bytesOf({rec(kTab)});
  EXPECT_EQ(driver.control(kOther, kCaptureOff, id, 0).status, kStatusInvalidParameter);
  EXPECT_EQ(driver.control(kOther, kCaptureOn, handle, 8, std::make_unique<TestEvent>()).status,
            kStatusInvalidParameter);
  EXPECT_EQ(driver.control(kOther, kSetHotkey, chord, 0).status, kStatusInvalidParameter);
  EXPECT_EQ(driver.control(kOther, kHotkeyState, zero, 4).status, kStatusInvalidParameter);
  EXPECT_EQ(driver.read(kOther, 1200).status, kStatusInvalidParameter);
  EXPECT_EQ(driver.read(99, 1200).status, kStatusInvalidParameter) << "a handle never opened";
  EXPECT_TRUE(driver.captureEnabled());
  EXPECT_EQ(driver.queued(), 1u);

  // Once the owner's capture is off, the other handle may capture.
  ASSERT_EQ(driver.control(kViewer, kCaptureOff, id, 0).status, kStatusSuccess);
  captureOn(kOther);
  EXPECT_TRUE(driver.captureEnabled());
}

TEST_F(FilterDriverTest, TheOwnersCloseEndsTheCaptureAndTheLastCloseResetsEverything) {
  driver.open(kOther);
  loadCtrlAlt1();
  captureOn();
  pressChord();
  ASSERT_FALSE(driver.passToViewer());
  driver.close(kViewer);
  EXPECT_FALSE(driver.captureEnabled());
  EXPECT_FALSE(keyboards.intercepting()) << "nobody reads: the keyboards go back";
  EXPECT_EQ(driver.queued(), 0u);

  driver.close(kOther);
  EXPECT_TRUE(driver.passToViewer());
  // The hotkey list went with the final close: the chord is an ordinary key
  // for the next capture.
  driver.open(kViewer);
  captureOn();
  pressChord();
  EXPECT_TRUE(driver.passToViewer());
  EXPECT_EQ(readAll().size(), 3u);
}

TEST_F(FilterDriverTest, ExtendedAndPauseKeysKeepTheirPrefixFlags) {
  captureOn();
  keyboards.key(0x4D, kKeyE0);
  keyboards.key(0x45, kKeyE1);
  EXPECT_EQ(readAll(), (std::vector<KeyboardRecord>{rec(0x4D, kKeyE0), rec(0x45, kKeyE1)}));
}

}  // namespace
}  // namespace zel::kbd
