// The pieces of the datagram link without sockets: the header check, the
// cutting into fragments, the send window with its acknowledgement screen,
// the receive records with the duplicate-acknowledgement rule, and the
// reassembly.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "proxy/datagram/datagram_header.h"
#include "proxy/datagram/fragmenter.h"
#include "proxy/datagram/reassembly.h"
#include "proxy/datagram/receive_window.h"
#include "proxy/datagram/round_trip.h"
#include "proxy/datagram/send_window.h"

namespace zel::proxy::datagram {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes dataDatagram(uint8_t sequence, uint8_t ack = kNoSequence, uint8_t flags = flag::kFirst,
                   size_t fragment = 3) {
  Bytes bytes = {type::kData, sequence, ack, flags};
  for (size_t i = 0; i < fragment; ++i)
    bytes.push_back(static_cast<uint8_t>(sequence + i));
  return bytes;
}

TEST(DatagramHeader, AcceptsTheTwelveTypesAtTheirLengths) {
  struct Case {
    Bytes bytes;
    Refusal refusal;
  };
  const Case cases[] = {
      {{}, Refusal::kShort},
      {{7, 0, 1}, Refusal::kShort},
      {{0, 0, 0, 0}, Refusal::kUnknownType},
      {{13, 0, 0, 0}, Refusal::kUnknownType},
      {{255, 0, 0, 0}, Refusal::kUnknownType},
      {{7, 0, 5, 0}, Refusal::kNone},
      {{12, 0, 0, 0}, Refusal::kNone},
      {{7, 0, 5, 0, 9}, Refusal::kBadLength},  // control datagrams are four bytes
      {{6, 1, 0, 2}, Refusal::kNone},          // data with an empty fragment
      {Bytes(512, 6), Refusal::kNone},
      {Bytes(513, 6), Refusal::kLong},
  };
  for (const Case& c : cases) {
    Refusal refusal = Refusal::kNone;
    std::optional<Datagram> datagram = decodeDatagram(c.bytes, &refusal);
    EXPECT_EQ(refusal, c.refusal) << c.bytes.size();
    EXPECT_EQ(datagram.has_value(), c.refusal == Refusal::kNone);
  }
  const Bytes bytes = {6, 9, 4, 3, 'a', 'b'};
  std::optional<Datagram> data = decodeDatagram(bytes);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->header.sequence, 9);
  EXPECT_EQ(data->header.ack, 4);
  EXPECT_EQ(data->header.flags, 3);
  EXPECT_EQ(Bytes(data->fragment.begin(), data->fragment.end()), (Bytes{'a', 'b'}));
}

TEST(DatagramHeader, ControlDatagramsCarryTheAcknowledgementOnlyForTypesSevenToTen) {
  for (uint8_t kind = type::kConnect; kind <= type::kResetAcknowledged; ++kind) {
    const auto bytes = controlDatagram(kind, 0x42);
    const bool carries = kind >= type::kAck && kind <= type::kProbeAnswer;
    EXPECT_EQ(bytes[0], kind);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], carries ? 0x42 : 0);
    EXPECT_EQ(bytes[3], 0);
  }
}

TEST(Fragmenter, CutsAt508Or492WithFirstAndMoreFlags) {
  struct Case {
    size_t length;
    bool sealed;
    std::vector<std::pair<size_t, uint8_t>> fragments;  // length, flags
  };
  const Case cases[] = {
      {1, false, {{1, 0x02}}},
      {508, false, {{508, 0x02}}},
      {1016, false, {{508, 0x03}, {508, 0x00}}},
      {1017, false, {{508, 0x03}, {508, 0x01}, {1, 0x00}}},
      {1016, true, {{492, 0x03}, {492, 0x01}, {32, 0x00}}},
      {0, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<FragmentPlan> plans = planFragments(c.length, c.sealed);
    ASSERT_EQ(plans.size(), c.fragments.size()) << c.length;
    size_t offset = 0;
    for (size_t i = 0; i < plans.size(); ++i) {
      EXPECT_EQ(plans[i].offset, offset);
      EXPECT_EQ(plans[i].length, c.fragments[i].first);
      EXPECT_EQ(plans[i].flags, c.fragments[i].second);
      offset += plans[i].length;
    }
  }
}

// Fills `count` slots of the window; their indices.
std::vector<size_t> fillSlots(SendWindow& window, int count) {
  std::vector<size_t> slots;
  const Bytes fragment = {1, 2, 3};
  for (int i = 0; i < count; ++i) {
    std::optional<size_t> slot = window.take();
    EXPECT_TRUE(slot);
    if (!slot) break;
    EXPECT_FALSE(window.fill(*slot, kNoSequence, flag::kFirst, fragment).empty());
    slots.push_back(*slot);
  }
  return slots;
}

TEST(SendWindow, AtMostFourInFlightAndOneSlotStaysFree) {
  SendWindow window;
  window.restart();
  fillSlots(window, 4);
  EXPECT_EQ(window.unacknowledged(), 4u);
  EXPECT_EQ(window.freeSlots(), 1u);
  EXPECT_FALSE(window.take()) << "the fifth waits";
  EXPECT_EQ(window.nextSequence(), 4);
  // An acknowledgement of 0 frees the first.
  EXPECT_EQ(window.acknowledge(0, true), 1u);
  EXPECT_TRUE(window.take());
}

TEST(SendWindow, AnAcknowledgementFreesItsNumberAndTheFourBefore) {
  SendWindow window;
  window.restart();
  fillSlots(window, 4);  // 0..3
  // 3 >= E (0xFF)? No: the screen ignores it while E is 0xFF...
  EXPECT_EQ(window.acknowledge(3, true), 0u);
  // ...and applies the next one at or above the recorded 3.
  EXPECT_EQ(window.acknowledge(3, true), 4u);
  EXPECT_EQ(window.unacknowledged(), 0u);
}

TEST(SendWindow, ScreensAcknowledgements) {
  struct Case {
    uint8_t recorded;
    uint8_t ack;
    bool applied;
  };
  const Case cases[] = {
      {0xFF, 0, true}, {0x10, 0, true},   // 0 always applies
      {0, 1, false},   {0, 0xFE, false},  // after a recorded 0 only 0 does
      {5, 4, false},   {5, 5, true},     {5, 9, true}, {0xFE, 0xFF, true}, {0xFF, 3, false},
  };
  for (const Case& c : cases) {
    SendWindow window;
    window.restart();
    window.acknowledge(c.recorded, true);  // E, with nothing to free
    // The slot in flight gets the acknowledged number itself.
    while (window.nextSequence() != c.ack) {
      fillSlots(window, 1);
      window.freeAll();
    }
    fillSlots(window, 1);
    EXPECT_EQ(window.acknowledge(c.ack, false), c.applied ? 1u : 0u)
        << int(c.recorded) << " " << int(c.ack);
    EXPECT_EQ(window.recordedAck(), c.recorded);
  }
}

TEST(SendWindow, ResendsInSendingOrderAcrossTheWrap) {
  SendWindow window;
  window.restart();
  // Move the sequence to 254.
  for (int i = 0; i < 254; ++i) {
    fillSlots(window, 1);
    window.freeAll();
  }
  std::vector<size_t> slots = fillSlots(window, 4);  // 254, 255, 0, 1
  std::vector<size_t> order = window.markForResend();
  ASSERT_EQ(order.size(), 4u);
  std::vector<uint8_t> sequences;
  for (size_t slot : order) {
    sequences.push_back(window.sequence(slot));
    std::span<const uint8_t> bytes = window.resend(slot, 0x33);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[2], 0x33) << "a fresh acknowledgement byte";
  }
  EXPECT_EQ(sequences, (std::vector<uint8_t>{254, 255, 0, 1}));
  EXPECT_EQ(window.unacknowledged(), 4u);
}

using namespace std::chrono_literals;
using TimePoint = SendWindow::TimePoint;

// Fills one slot at `now`; its index.
size_t sendAt(SendWindow& window, TimePoint now) {
  std::optional<size_t> slot = window.take();
  EXPECT_TRUE(slot);
  const Bytes fragment = {1};
  EXPECT_FALSE(window.fill(slot.value_or(0), kNoSequence, flag::kFirst, fragment, now).empty());
  return slot.value_or(0);
}

// Sends again what is due at `now`; their sequence numbers.
std::vector<uint8_t> resendDue(SendWindow& window, TimePoint now,
                               const SendWindow::ResendTimes& times) {
  std::vector<uint8_t> sequences;
  for (size_t slot : window.takeDue(now, times).slots) {
    sequences.push_back(window.sequence(slot));
    EXPECT_FALSE(window.resend(slot, kNoSequence, now).empty());
  }
  return sequences;
}

TEST(RoundTrip, SmoothsSamplesAndAllowsFourVariationsForTheAnswer) {
  RoundTrip roundTrip;
  EXPECT_EQ(roundTrip.answerTime(1s), 1s) << "nothing measured yet";
  roundTrip.sample(20ms);  // mean 20, variation 10
  EXPECT_EQ(roundTrip.answerTime(1s), 60ms);
  roundTrip.sample(20ms);  // mean 20, variation 7.5
  EXPECT_EQ(roundTrip.answerTime(1s), 50ms);
  roundTrip.sample(36ms);  // mean 22, variation 9.625
  EXPECT_EQ(roundTrip.smoothed(), 22ms);
  EXPECT_EQ(roundTrip.answerTime(1s), 60500us);
}

// The resend rules step by step, at times given: the first retransmission
// time of 4 s sends the window while nothing says a datagram was lost; a
// reported gap or a copy already sent goes again alone after the answer time
// (here the floor of 50 ms), doubled for each further copy up to 4 s.
TEST(SendWindow, ResendsTheWindowAfterTheFirstTimeAndTheOldestAfterItsAnswerTime) {
  const SendWindow::ResendTimes times;  // 4 s, floor 50 ms
  const TimePoint t0{};
  SendWindow window;
  window.restart();
  sendAt(window, t0);                                    // 0
  EXPECT_EQ(window.acknowledge(0, true, t0 + 1ms), 1u);  // a round trip of 1 ms
  sendAt(window, t0 + 10ms);                             // 1
  sendAt(window, t0 + 10ms);                             // 2
  struct Step {
    std::chrono::milliseconds at;
    std::vector<uint8_t> resent;
  };
  const Step steps[] = {
      {4009ms, {}},      // the window moved last at 10 ms
      {4010ms, {1, 2}},  // the first retransmission time
      {4059ms, {}},      //
      {4060ms, {1}},     // the copy of 1 unanswered for 50 ms
      {4159ms, {}},      //
      {4160ms, {1}},     // the next after 100 ms, then 200, 400...
      {4360ms, {1}},    {4760ms, {1}}, {5560ms, {1}}, {7160ms, {1}}, {10360ms, {1}},  // 3.2 s
      {14359ms, {}},                                                                  //
      {14360ms, {1}},  // never more than 4 s
  };
  for (const Step& step : steps)
    EXPECT_EQ(resendDue(window, t0 + step.at, times), step.resent) << step.at.count();
  // 1 is answered: 2, a copy too, has its time from then.
  // (The first acknowledgement after a recorded 0 is only recorded.)
  EXPECT_EQ(window.acknowledge(1, true, t0 + 15000ms), 0u);
  EXPECT_EQ(window.acknowledge(1, true, t0 + 15000ms), 1u);
  EXPECT_EQ(resendDue(window, t0 + 15049ms, times), (std::vector<uint8_t>{}));
  EXPECT_EQ(resendDue(window, t0 + 15050ms, times), (std::vector<uint8_t>{2}));
}

// A window that does not move is probed after the answer time, then after
// twice, four times... that time from its last move, until the first
// retransmission time sends it again; the answer that shows the gap has the
// oldest sent again at once, its time having run out.
TEST(SendWindow, ProbesAWindowThatDoesNotMoveAndResendsTheGapItsAnswerShows) {
  const SendWindow::ResendTimes times;
  const TimePoint t0{};
  SendWindow window;
  window.restart();
  sendAt(window, t0);  // 0
  window.acknowledge(0, true, t0 + 1ms);
  sendAt(window, t0 + 10ms);  // 1
  std::vector<int64_t> probes;
  for (int ms = 10; ms <= 4010; ++ms) {
    SendWindow::Resend due = window.takeDue(t0 + std::chrono::milliseconds(ms), times);
    if (due.probe) probes.push_back(ms);
    if (!due.slots.empty()) {
      EXPECT_EQ(ms, 4010) << "the window goes again after the first time only";
      window.resend(due.slots[0], kNoSequence, t0 + std::chrono::milliseconds(ms));
    }
  }
  EXPECT_EQ(probes, (std::vector<int64_t>{60, 110, 210, 410, 810, 1610, 3210}));

  SendWindow fresh;
  fresh.restart();
  sendAt(fresh, t0);
  fresh.acknowledge(0, true, t0 + 1ms);
  sendAt(fresh, t0 + 10ms);  // 1
  EXPECT_TRUE(fresh.takeDue(t0 + 60ms, times).probe);
  EXPECT_TRUE(fresh.reportGap(0)) << "the answer: 0 is the last in order";
  EXPECT_EQ(resendDue(fresh, t0 + 80ms, times), (std::vector<uint8_t>{1}));
}

TEST(SendWindow, AReportedGapGoesAloneUnlessItsAnswerComesInTime) {
  const SendWindow::ResendTimes times;
  const TimePoint t0{};
  for (bool answered : {false, true}) {
    SendWindow window;
    window.restart();
    sendAt(window, t0);  // 0
    window.acknowledge(0, true, t0 + 10ms);
    for (int i = 0; i < 3; ++i)
      sendAt(window, t0 + 20ms);  // 1, 2, 3
    EXPECT_FALSE(window.reportGap(1)) << "1 is not the one after the oldest";
    EXPECT_TRUE(window.reportGap(0));
    // The answer time: 10 ms and four times 5 ms, at least the floor.
    EXPECT_EQ(window.nextResend(times).kind, SendWindow::ResendKind::kOldest);
    EXPECT_EQ(window.nextResend(times).at, t0 + 70ms);
    if (answered) {
      // After the recorded 0 the first acknowledgement is only recorded.
      window.acknowledge(3, true, t0 + 45ms);
      EXPECT_EQ(window.acknowledge(3, true, t0 + 45ms), 3u);
    }
    EXPECT_EQ(resendDue(window, t0 + 70ms, times),
              (answered ? std::vector<uint8_t>{} : std::vector<uint8_t>{1}))
        << answered;
    if (answered) {
      EXPECT_EQ(window.nextResend(times).kind, SendWindow::ResendKind::kNone);
    }
  }
}

TEST(ReceiveWindow, HoldsTheNextFourAndReleasesThemInOrder) {
  ReceiveWindow receive;
  receive.restart();
  receive.inOrder(0, 0);
  receive.inOrder(1, 0);  // last = 1
  // last+3 is kept, last+5 dropped, a second copy of last+3 not kept again.
  EXPECT_TRUE(receive.outOfOrder(dataDatagram(4), 0).kept);
  EXPECT_FALSE(receive.outOfOrder(dataDatagram(6), 0).kept);
  EXPECT_FALSE(receive.outOfOrder(dataDatagram(4), 0).kept);
  EXPECT_FALSE(receive.outOfOrder(dataDatagram(1), 0).kept) << "delivered already";
  EXPECT_EQ(receive.kept(), 1u);
  Bytes taken;
  EXPECT_FALSE(receive.takeNext(taken));
  ASSERT_TRUE(receive.isNext(2));
  receive.inOrder(2, 0);
  EXPECT_FALSE(receive.takeNext(taken));
  receive.inOrder(3, 0);
  ASSERT_TRUE(receive.takeNext(taken));
  EXPECT_EQ(taken, dataDatagram(4));
  receive.inOrder(4, 0);
  EXPECT_EQ(receive.kept(), 0u);
}

TEST(ReceiveWindow, KeepsAtMostWhatLeavesOneRecordFree) {
  ReceiveWindow receive;
  receive.restart();  // last = 0xFF: 1, 2 and 3 may be kept
  EXPECT_FALSE(receive.outOfOrder(dataDatagram(0), 0).kept) << "the next one is not held";
  EXPECT_TRUE(receive.outOfOrder(dataDatagram(1), 0).kept);
  EXPECT_TRUE(receive.outOfOrder(dataDatagram(2), 0).kept);
  EXPECT_TRUE(receive.outOfOrder(dataDatagram(3), 0).kept);
  EXPECT_FALSE(receive.outOfOrder(dataDatagram(4), 0).kept);
  EXPECT_EQ(receive.kept(), 3u);
}

TEST(ReceiveWindow, OneDuplicateAcknowledgementPerValueWithinASecond) {
  ReceiveWindow receive;
  receive.restart();
  receive.inOrder(0, 1000);
  receive.inOrder(1, 1000);
  struct Step {
    uint8_t sequence;
    uint32_t now;
    std::optional<uint8_t> answered;
  };
  const Step steps[] = {
      {1, 2000, 1},             // a datagram delivered already: answered with last
      {0, 2500, std::nullopt},  // again, within 1,000 ms and no progress
      {5, 3000, std::nullopt},
      {5, 3001, 1},  // more than 1,000 ms later: the first may have been lost
  };
  for (const Step& step : steps) {
    EXPECT_EQ(receive.outOfOrder(dataDatagram(step.sequence), step.now).duplicateAck, step.answered)
        << int(step.sequence) << " at " << step.now;
  }
  // Progress past the value clears the record.
  receive.inOrder(2, 3100);
  EXPECT_EQ(receive.outOfOrder(dataDatagram(2), 3200).duplicateAck, 2);
}

TEST(Reassembly, PutsFragmentsTogetherAndDropsWhatCannotBeDelivered) {
  Reassembly reassembly;
  const Bytes first(508, 'a');
  const Bytes second(508, 'b');
  EXPECT_EQ(reassembly.add(first, flag::kFirst | flag::kMore), Reassembly::Step::kPartial);
  EXPECT_EQ(reassembly.add(second, 0), Reassembly::Step::kComplete);
  ASSERT_EQ(reassembly.message().size(), 1016u);
  EXPECT_EQ(reassembly.message()[507], 'a');
  EXPECT_EQ(reassembly.message()[508], 'b');

  // A fragment of no started message.
  EXPECT_EQ(reassembly.add(second, 0), Reassembly::Step::kDropped);
  EXPECT_EQ(reassembly.add(second, flag::kMore), Reassembly::Step::kDropped);

  // 32,768 bytes fit; one more drops the message up to its last fragment.
  const Bytes block(4096, 'c');
  for (int round = 0; round < 2; ++round) {
    const int blocks = round == 0 ? 8 : 9;
    Reassembly::Step last = Reassembly::Step::kPartial;
    for (int i = 0; i < blocks; ++i) {
      uint8_t flags = (i == 0 ? flag::kFirst : 0) | (i + 1 < blocks ? flag::kMore : 0);
      last = reassembly.add(block, flags);
    }
    EXPECT_EQ(last, round == 0 ? Reassembly::Step::kComplete : Reassembly::Step::kDropped);
  }
  EXPECT_EQ(reassembly.oversized(), 1u);
  // The next message is whole again.
  EXPECT_EQ(reassembly.add(first, flag::kFirst), Reassembly::Step::kComplete);
  EXPECT_EQ(reassembly.message().size(), 508u);
}

}  // namespace
}  // namespace zel::proxy::datagram
