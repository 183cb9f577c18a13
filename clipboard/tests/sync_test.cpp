// The synchroniser's own parts: the transfers it waits for (only their tags
// are written anywhere, and each ends at its announced size), the files it
// lets the agent read, the shared area's slots and permissions, and the
// synchroniser answering a hostile agent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "clipboard/sync/local_bus.h"
#include "clipboard/sync/offered_files.h"
#include "clipboard/sync/shared_area.h"
#include "clipboard/sync/synchroniser.h"
#include "clipboard/sync/transfer_table.h"
#include "clipboard/tests/scratch_folder.h"
#include "platform/kernel/object_names.h"

namespace zel::clipboard {
namespace {

using Bytes = std::vector<uint8_t>;
using Outcome = TransferTable::Outcome;
constexpr uint32_t kLimit = 100000;

// Everything the reading end of a transfer gets until its end.
Bytes drain(int fd) {
  Bytes all;
  uint8_t piece[65536];
  long n = 0;
  // readSome's 5000 is the longest wait for more. A return of 0 or less ends the loop, which
  // happens once the writer's end is closed.
  while ((n = readSome(fd, piece, sizeof piece, 5000)) > 0)
    all.insert(all.end(), piece, piece + n);
  return all;
}

struct Step {
  // A header step announces `amount` bytes; a chunk step sends `amount` bytes with `more` as its
  // flag.
  enum Kind { kHeader, kChunk } kind;
  uint32_t amount;  // size announced, or chunk bytes
  uint32_t more;    // chunks: the more flag
  Outcome expected;
};

TEST(TransferTable, EachTransferEndsAtItsAnnouncedSizeOrFails) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // bytesRead is what the reader finds after the header: on the socket, or in the file when one
    // was handed over.
    size_t bytesRead;                     // what the reader gets after the 22-byte header
    uint32_t headerSize;                  // the size the reader sees in its header
    uint32_t format = kFormatText;        // the header's format
    uint32_t headerFormat = kFormatText;  // the format the reader sees
  };
  const uint32_t full = kMoreChunks;
  // In "longer than announced", 20 bytes against 10 fails before any write, so 0 bytes arrive
  // although the header said 10. In both size-limit cases, the reader gets the refusal header of
  // size 0.
  const Case cases[] = {
      {"one full chunk of exactly 32512 bytes",
       {{Step::kHeader, 32512, 0, Outcome::kContinues},
        {Step::kChunk, 32512, full, Outcome::kComplete}},
       32512,
       32512},
      {"70000 bytes in three chunks",
       {{Step::kHeader, 70000, 0, Outcome::kContinues},
        {Step::kChunk, 32512, full, Outcome::kContinues},
        {Step::kChunk, 32512, full, Outcome::kContinues},
        {Step::kChunk, 4976, 0, Outcome::kComplete}},
       70000,
       70000},
      {"shorter than announced",
       {{Step::kHeader, 100, 0, Outcome::kContinues}, {Step::kChunk, 50, 0, Outcome::kFailed}},
       50,
       100},
      {"longer than announced",
       {{Step::kHeader, 10, 0, Outcome::kContinues}, {Step::kChunk, 20, 0, Outcome::kFailed}},
       0,
       10},
      {"over the size limit", {{Step::kHeader, kLimit + 1, 0, Outcome::kFailed}}, 0, 0},
      {"a file over the size limit: unreadable, not empty",
       {{Step::kHeader, kLimit + 1, 0, Outcome::kFailed}},
       0,
       0,
       kFormatFileContents,
       kFormatUnreadableFile},
      {"nothing to give", {{Step::kHeader, 0, 0, Outcome::kComplete}}, 0, 0},
      {"a chunk before the header", {{Step::kChunk, 10, 0, Outcome::kFailed}}, 0, 0},
      {"two headers",
       {{Step::kHeader, 10, 0, Outcome::kContinues}, {Step::kHeader, 10, 0, Outcome::kFailed}},
       0,
       10},
  };
  // The data goes on the socket, or into the file the asker handed over
  // (a file being staged), the header always on the socket.
  for (const bool intoFile : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (intoFile ? ", into a handed-over file" : ""));
      TransferTable table(kLimit);
      int ends[2];
      ASSERT_TRUE(makeTransferPipe(ends));
      const int file = intoFile ? ::memfd_create("staged", MFD_CLOEXEC) : -1;
      // The file descriptor travels over the pipe's reading end and is taken at the writing end,
      // the way an asker hands its file over.
      const int handed = intoFile && handOverFile(ends[0], file) ? takeHandedFile(ends[1]) : -1;
      ASSERT_EQ(handed >= 0, intoFile);
      const uint64_t tag = table.add(ends[1], TransferTable::Clock::now(), handed);
      ASSERT_NE(tag, 0u);
      Bytes sent;
      for (const Step& s : c.steps) {
        const Bytes message = s.kind == Step::kHeader ? encodeDataHeader(c.format, s.amount, tag)
                                                      : encodeChunk(tag, Bytes(s.amount, 0x33));
        Bytes m = message;
        // Overwrites the chunk's more flag with the step's own, so cases can flag a short chunk or
        // leave a full one unflagged.
        if (s.kind == Step::kChunk) m[6] = m[7] = m[8] = m[9] = uint8_t(s.more);
        const auto decoded = decodeClipMessage(m);
        ASSERT_TRUE(decoded);
        // Only a header passes its first 22 raw bytes; take uses no raw bytes for chunks.
        EXPECT_EQ(table.take(*decoded, std::span(m).first(s.kind == Step::kHeader ? 22 : 0),
                             TransferTable::Clock::now()),
                  s.expected);
      }
      // Every case ends its transfer, whether it completes or fails.
      EXPECT_EQ(table.size(), 0u) << "the transfer has ended";
      const Bytes late = encodeChunk(tag, Bytes(10, 0x44));
      // The tag is among the remembered ended ones, so later data gets kEnded rather than
      // kUnknownTag.
      EXPECT_EQ(table.take(*decodeClipMessage(late), {}, TransferTable::Clock::now()),
                Outcome::kEnded)
          << "what the agent still sends for it is dropped quietly";
      const Bytes got = drain(ends[0]);
      ::close(ends[0]);
      struct stat st {};
      if (intoFile) {
        ASSERT_EQ(::fstat(file, &st), 0);
        ::close(file);
      }
      // With a file, the data is measured in the file; without one, it is what follows the header
      // on the socket.
      const size_t dataRead = intoFile ? size_t(st.st_size) : got.size() - kDataHeaderSize;
      // A chunk first fails before anything is written: the socket carries nothing, and st_size is
      // 0 either way, since st stays zeroed when no file is used.
      if (c.steps.front().kind == Step::kChunk) {
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(st.st_size, 0);
        continue;
      }
      ASSERT_GE(got.size(), kDataHeaderSize);
      const auto header = decodeClipMessage(std::span(got).first(kDataHeaderSize));
      ASSERT_TRUE(header);
      EXPECT_EQ(header->size, c.headerSize);
      EXPECT_EQ(header->format, c.headerFormat);
      if (intoFile) {
        // With a handed-over file, the socket carries only the header.
        EXPECT_EQ(got.size(), kDataHeaderSize) << "only the header on the socket";
      }
      EXPECT_EQ(dataRead, c.bytesRead);
    }
}

TEST(TransferTable, AHandedOverFileIsFilledOnlyWhileTheAskerWaits) {
  TransferTable table(kLimit);
  int ends[2];
  ASSERT_TRUE(makeTransferPipe(ends));
  const int file = ::memfd_create("staged", MFD_CLOEXEC);
  ASSERT_TRUE(handOverFile(ends[0], file));
  const uint64_t tag = table.add(ends[1], TransferTable::Clock::now(), takeHandedFile(ends[1]));
  const auto take = [&](const Bytes& m) {
    return table.take(*decodeClipMessage(m),
                      std::span(m).first(std::min(m.size(), kDataHeaderSize)),
                      TransferTable::Clock::now());
  };
  // Announces three chunks' worth, so the transfer is still open after the first chunk.
  EXPECT_EQ(take(encodeDataHeader(kFormatFileContents, 3 * kChunkLimit, tag)), Outcome::kContinues);
  EXPECT_EQ(take(encodeChunk(tag, Bytes(kChunkLimit, 1))), Outcome::kContinues);
  ::close(ends[0]);  // the asker gives up
  // The next chunk finds the reading end hung up and fails the transfer without writing it.
  EXPECT_EQ(take(encodeChunk(tag, Bytes(kChunkLimit, 2))), Outcome::kFailed);
  struct stat st {};
  ASSERT_EQ(::fstat(file, &st), 0);
  EXPECT_EQ(size_t(st.st_size), kChunkLimit) << "nothing written after it gave up";
  ::close(file);
}

TEST(LocalBus, OnlyAWritableFileIsTakenAsHandedOver) {
  // Reports whether takeHandedFile produced a descriptor for `what`, or for nothing when `what` is
  // negative.
  const auto handed = [](int what) {
    int ends[2];
    EXPECT_TRUE(makeTransferPipe(ends));
    if (what >= 0) {
      EXPECT_TRUE(handOverFile(ends[0], what));
    }
    const int file = takeHandedFile(ends[1]);
    ::close(ends[0]);
    ::close(ends[1]);
    if (file >= 0) ::close(file);
    return file >= 0;
  };
  const int writable = ::memfd_create("staged", MFD_CLOEXEC);
  const int readOnly = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  EXPECT_TRUE(handed(writable));
  EXPECT_FALSE(handed(readOnly)) << "a file open only for reading";
  EXPECT_FALSE(handed(pair[0])) << "no regular file";
  EXPECT_FALSE(handed(-1)) << "nothing handed over";
  for (int fd : {writable, readOnly, pair[0], pair[1]})
    ::close(fd);
}

TEST(TransferTable, TagsOfNoTransferAreDroppedAndSilentTransfersExpire) {
  TransferTable table(kLimit);
  int ends[2];
  ASSERT_TRUE(makeTransferPipe(ends));
  const auto start = TransferTable::Clock::now();
  const uint64_t tag = table.add(ends[1], start);
  // Tag 0, a near miss, the socket's descriptor number and the complement of the real tag all name
  // no transfer, so take refuses them, and a descriptor number is not a usable tag.
  for (uint64_t hostile : {uint64_t(0), tag + 1, uint64_t(uint32_t(ends[1])), ~tag}) {
    const auto header = decodeClipMessage(encodeDataHeader(1, 5, hostile));
    EXPECT_EQ(table.take(*header, {}, start), Outcome::kUnknownTag) << hostile;
  }
  EXPECT_EQ(table.size(), 1u) << "the real transfer still waits";
  // After 1 of 30 seconds, nothing expires.
  EXPECT_EQ(table.expire(start + std::chrono::seconds(1), std::chrono::seconds(30)), 0u);
  // At exactly 30 seconds it expires, as the check is inclusive.
  EXPECT_EQ(table.expire(start + std::chrono::seconds(30), std::chrono::seconds(30)), 1u);
  // Expiring closes the writing end, so the drain returns at once with nothing.
  EXPECT_TRUE(drain(ends[0]).empty()) << "the reader sees the end at once";
  ::close(ends[0]);

  std::vector<int> readers;
  // Fills all kCapacity slots with transfers that are never answered.
  for (size_t i = 0; i < TransferTable::kCapacity; ++i) {
    ASSERT_TRUE(makeTransferPipe(ends));
    readers.push_back(ends[0]);
    EXPECT_NE(table.add(ends[1], start), 0u);
  }
  ASSERT_TRUE(makeTransferPipe(ends));
  EXPECT_EQ(table.add(ends[1], start), 0u) << "a 33rd transfer is refused";
  // The refused transfer's writing end is already closed, so its reader sees the end at once.
  EXPECT_TRUE(drain(ends[0]).empty());
  ::close(ends[0]);
  // clear closes the 32 writing ends before their readers are closed.
  table.clear();
  for (int fd : readers)
    ::close(fd);
}

using OfferedFilesTest = testing::ScratchFolder;

TEST_F(OfferedFilesTest, OnlyOfferedFilesAndWhatLiesBelowOfferedFoldersOpen) {
  write(root_ / "offered.txt", "yes");
  write(root_ / "sibling.txt", "no");
  write(root_ / "Folder/inner/deep.txt", "yes");
  // One link inside the offered folder points at a sibling that was not offered, another at a
  // system folder.
  std::filesystem::create_symlink(root_ / "sibling.txt", root_ / "Folder/link.txt");
  std::filesystem::create_symlink("/etc", root_ / "Folder/etc");
  OfferedFiles offered;
  FileRecord file, folder;
  file.path = (root_ / "offered.txt").string();
  folder.path = (root_ / "Folder").string();
  folder.attributes = kAttributeFolder;
  offered.offer(std::vector<FileRecord>{file, folder});
  const std::string r = root_.string();
  // Only a regular file that is offered, or lies below an offered folder, opens: folders
  // themselves, links, ".." detours, paths outside, and a sibling that merely shares the folder's
  // prefix are refused.
  const std::pair<std::string, bool> cases[] = {
      {r + "/offered.txt", true},
      {r + "/Folder/inner/deep.txt", true},
      {r + "/sibling.txt", false},
      {r + "/Folder/../sibling.txt", false},
      {r + "/Folder/link.txt", false},
      {r + "/Folder/etc/passwd", false},
      {r + "/Folder", false},
      {r + "/Folder/inner", false},
      {"/etc/passwd", false},
      {r + "/Folderx/inner/deep.txt", false},
      {"", false},
  };
  for (const auto& [path, opens] : cases) {
    const int fd = offered.open(path);
    EXPECT_EQ(fd >= 0, opens) << path;
    if (fd >= 0) ::close(fd);
  }
  // After clear, even the file offered by name no longer opens.
  offered.clear();
  EXPECT_LT(offered.open(r + "/offered.txt"), 0) << "nothing is served once the offer ends";
}

TEST(SharedAreaTest, ObjectsAreTheUsersOwnAndSlotsComeBack) {
  auto area = SharedArea::open();
  ASSERT_TRUE(area);
  const std::filesystem::path space = kernel::detail::namespace_dir_path();
  struct stat st {};
  ASSERT_EQ(::stat(space.c_str(), &st), 0);
  // The namespace folder must be the user's own, with no permissions for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user may enter the namespace";
  EXPECT_EQ(st.st_uid, ::geteuid());
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(space)) {
    const std::string name = entry.path().filename().string();
    // Only entries with "RCC" in their names belong to the shared area; the others are skipped.
    if (name.find("RCC") == std::string::npos) continue;
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << name << " is open to others";
    EXPECT_EQ(st.st_uid, ::geteuid()) << name;
    ++checked;
  }
  EXPECT_EQ(checked, 4) << "the area, its mutex and both events";
  const auto bus = busDirectory();
  ASSERT_FALSE(bus.empty());
  ASSERT_EQ(::stat(bus.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The lock must be held while slots are read or changed.
  auto lock = area->lock();
  ASSERT_TRUE(lock);
  // Fills every slot with ids 1001 to 1032.
  for (uint32_t id = 1; id <= kAreaSlots; ++id)
    ASSERT_TRUE(area->registerSynchroniser(1000 + id));
  EXPECT_FALSE(area->registerSynchroniser(2000)) << "32 slots";
  // Unregistering returns how many synchronisers remain: 31 of 32.
  EXPECT_EQ(area->unregisterSynchroniser(1005), int32_t(kAreaSlots - 1));
  EXPECT_TRUE(area->registerSynchroniser(2000)) << "a stopped synchroniser gives its slot back";
  const std::vector<uint16_t> many{1, 8, 15, 2, 3, 4, 5, 6, 7};
  // Nine formats are stored; the area keeps the first seven.
  area->storeAnnouncement(many, 2000);
  EXPECT_EQ(area->announcement().formats, std::vector<uint16_t>(many.begin(), many.begin() + 7));
  // Unregistering the owner of the announcement also empties it.
  EXPECT_EQ(area->unregisterSynchroniser(2000), int32_t(kAreaSlots - 1));
  EXPECT_TRUE(area->announcement().formats.empty()) << "the owner's announcement goes with it";
  for (uint32_t id = 1; id <= kAreaSlots; ++id)
    area->unregisterSynchroniser(1000 + id);
  EXPECT_EQ(area->registeredCount(), 0);
}

TEST(LocalBus, AnEndpointWhoseProcessEndedCountsAsGone) {
  // A fixed synchroniser id gives an endpoint path that no real session uses during the test.
  const auto path = synchroniserEndpoint(0xFFFFFFF0u);
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(endpointAlive(path)) << "nobody there";
  {
    BusEndpoint endpoint(path);
    ASSERT_TRUE(endpoint.valid());
    EXPECT_TRUE(endpointAlive(path));
    // A change message sent on the bus arrives at the endpoint with its formats intact.
    EXPECT_TRUE(sendBus(path, BusMessage{BusKind::kChanged, 0, {1, 8}, {}}));
    int fd = -1;
    const auto m = endpoint.receive(fd);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->formats, (std::vector<uint16_t>{1, 8}));
    // A process that is killed leaves its socket file behind.
    ASSERT_EQ(::link(path.c_str(), (path.string() + "-left").c_str()), 0);
  }
  const std::filesystem::path left = path.string() + "-left";
  EXPECT_TRUE(std::filesystem::exists(left));
  // The leftover socket file exists, yet nothing accepts on it, so it counts as gone.
  EXPECT_FALSE(endpointAlive(left)) << "a socket file without its process";
  std::filesystem::remove(left);
}

// The carrier as the remote view control is one: it keeps what the
// synchroniser sends.
struct Carrier {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Bytes> sent;
  static int32_t callback(int32_t type, uint8_t* buffer, int32_t length, void* context) {
    auto* self = static_cast<Carrier*>(context);
    // The start announcement is acknowledged but not kept; only sent messages are recorded.
    if (type == kCallbackAnnounceStart) return 1;
    {
      std::lock_guard guard(self->mutex);
      self->sent.emplace_back(buffer, buffer + length);
    }
    // Notifies outside the lock, after the message is stored.
    self->arrived.notify_all();
    return 1;
  }
  // The first message sent for `tag` (its data left out).
  std::optional<ClipMessage> answerTo(uint64_t tag) {
    std::unique_lock guard(mutex);
    std::optional<ClipMessage> found;
    // Scans everything sent so far each time a message arrives, up to 20 seconds. The message's
    // data is cleared, so only header fields are compared.
    arrived.wait_for(guard, std::chrono::seconds(20), [&] {
      for (const Bytes& b : sent) {
        auto m = decodeClipMessage(b);
        if (m && m->tag == tag) {
          m->data = {};
          found = m;
          return true;
        }
      }
      return false;
    });
    return found;
  }
};

TEST(SynchroniserTest, AHostileAgentGetsNothingItWasNotOffered) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  Carrier carrier;
  auto sync = Synchroniser::start(&Carrier::callback, &carrier);
  ASSERT_TRUE(sync);

  // Data for tags this synchroniser never gave out is dropped.
  for (uint64_t tag : {uint64_t(1), uint64_t(3), ~uint64_t(0)}) {
    Bytes m = encodeDataHeader(1, 10, tag);
    // Byte 0 carries the carrier's code, so it is set to 199 as on any message from the carrier.
    m[0] = 199;
    sync->handle(m);
    sync->handle(encodeChunk(tag, Bytes(10, 1)));
  }
  // Each of the three tags sends a header and a chunk, and all six are counted as dropped.
  EXPECT_EQ(sync->counters().droppedData, 6u);
  // The length field says 200 bytes, but the message holds 7, so it is counted as malformed.
  sync->handle(Bytes{199, 3, 200, 0, 0, 0, 1});
  EXPECT_EQ(sync->counters().malformed, 1u) << "a length past the bytes";

  // A file request for anything is refused with an unreadable-file header.
  sync->handle(encodeFileRequest(0xABC, "/etc/passwd"));
  const auto answer = carrier.answerTo(0xABC);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->subtype, Subtype::kDataHeader);
  EXPECT_EQ(answer->format, kFormatUnreadableFile);
  EXPECT_EQ(answer->size, 0u);
  EXPECT_EQ(sync->counters().refusedFiles, 1u);

  // No local data without a host: the render request is answered empty.
  sync->handle(encodeRenderRequest(1, 0xDEF));
  const auto empty = carrier.answerTo(0xDEF);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);

  // An announcement of nine formats keeps seven, owned by this session.
  const std::vector<uint16_t> nine{1, 8, 15, 2, 3, 4, 5, 6, 7};
  // Nine formats come from the agent; the shared area keeps kAreaFormats of them under this
  // synchroniser's id.
  sync->handle(encodeFormats(nine));
  auto area = SharedArea::open();
  ASSERT_TRUE(area);
  {
    auto lock = area->lock();
    EXPECT_EQ(area->announcement().owner, sync->id());
    EXPECT_EQ(area->announcement().formats.size(), kAreaFormats);
  }
  // Stopping the synchroniser frees its slot and clears the announcement it owned.
  sync.reset();
  auto lock = area->lock();
  EXPECT_EQ(area->registeredCount(), 0) << "the slot is freed on stop";
  EXPECT_EQ(area->announcement().owner, 0u);
}

TEST(SynchroniserTest, SessionsComeAndGoWithoutRunningOutOfSlots) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  Carrier carrier;
  std::vector<std::unique_ptr<Synchroniser>> syncs;
  for (size_t i = 0; i < kAreaSlots; ++i) {
    syncs.push_back(Synchroniser::start(&Carrier::callback, &carrier));
    ASSERT_TRUE(syncs.back()) << i;
  }
  // With all slots taken, start returns null.
  EXPECT_FALSE(Synchroniser::start(&Carrier::callback, &carrier)) << "a 33rd session";
  // 40 rounds wrap past the 32 slots: each stops one synchroniser and starts another in its place,
  // so the first eight slots are replaced twice.
  for (int round = 0; round < 40; ++round) {
    syncs[size_t(round) % kAreaSlots] = nullptr;
    syncs[size_t(round) % kAreaSlots] = Synchroniser::start(&Carrier::callback, &carrier);
    ASSERT_TRUE(syncs[size_t(round) % kAreaSlots]) << round;
  }
}

}  // namespace
}  // namespace zel::clipboard
