// Uploads and downloads through the engine and the reference agent's
// file-transfer server, over the in-process link: sizes around the block
// boundaries, packing and line-end conversion, the peer classes, progress,
// cancel, stream faults, time-outs and the replacement of the destination.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "ftengine/tests/agent_link.h"
#include "ftengine/wire/ft_file_time.h"

namespace zel::ftengine::testing {
namespace {

// remote_ is the folder the agent serves and local_ is the console's side. faults_ is copied into
// the server options only when the link is created.
class Copy : public ::testing::Test {
 protected:
  // Builds the link on the first call only; later calls return the same link and ignore their
  // arguments. A test that wants another personality or reply time-out must ask on its first call,
  // or reset link_ first as DownloadStreamFaultsFailAndKeepTheDestination does.
  AgentLink& link(agent::Personality personality = agent::Personality::Windows,
                  std::uint32_t timeoutMs = 10000) {
    if (!link_) {
      link_ = std::make_unique<AgentLink>(options(personality));
      EXPECT_EQ(link_->open(timeoutMs), 0);
    }
    return *link_;
  }
  agent::FtServerOptions options(agent::Personality personality = agent::Personality::Windows) {
    agent::FtServerOptions o = serve(remote_, personality);
    o.faults = faults_;
    return o;
  }
  // The names in the local folder, to see that no temporary file is left.
  std::vector<std::string> localNames() const {
    // Sorted, so comparisons with expected name lists do not depend on the order the directory is
    // read in.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(local_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder remote_;
  ScratchFolder local_;
  agent::FtFaults faults_;
  std::unique_ptr<AgentLink> link_;
};

// Sizes around the block boundaries: a plain block carries 32661 bytes, and
// a payload of 32659 or more says more follow.
const std::size_t kSizes[] = {0, 1, 32658, 32659, 32661, 32662, 65322, 3 * 1024 * 1024 + 7};

TEST_F(Copy, FilesOfEverySizeMoveBothWaysIntactWithProgress) {
  for (int flags : {0, FTF_COMPRESS}) {
    for (std::size_t size : kSizes) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " flags " << flags);
      // Files over 100000 bytes sent packed use text content, which has repetition; all others use
      // the pattern bytes. Each file goes up as C:\name, is read from remote_, and comes back as
      // name.back.
      const std::string content = size > 100000 && flags ? textBytes(size) : patternBytes(size);
      const std::string name = "f" + std::to_string(size);
      writeFile(local_ / name, content);
      Progress up;
      ASSERT_EQ(link().upload(local_ / name, "C:\\" + name, flags, &up), 0);
      EXPECT_EQ(readFile(remote_ / name), content);
      // The bytes reported by progress must add up to the file size in both directions.
      EXPECT_EQ(up.bytes, size);
      Progress down;
      ASSERT_EQ(link().download("C:\\" + name, local_ / (name + ".back"), flags, &down), 0);
      EXPECT_EQ(readFile(local_ / (name + ".back")), content);
      EXPECT_EQ(down.bytes, size);
    }
  }
}

TEST_F(Copy, DownloadsWriteAndReportEveryFullFileBuffer) {
  // The file buffer holds 32768 bytes: it is written, and the write
  // reported, each time it is full, and once more for the rest.
  constexpr std::uint32_t kFileBuffer = 32768;
  for (int flags : {0, FTF_COMPRESS}) {
    for (std::size_t size : {std::size_t{1}, std::size_t{kFileBuffer}, std::size_t{kFileBuffer + 1},
                             std::size_t{3 * 1024 * 1024 + 7}}) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " flags " << flags);
      const std::string name = "w" + std::to_string(size);
      writeFile(remote_ / name, flags ? textBytes(size) : patternBytes(size));
      Progress down;
      ASSERT_EQ(link().download("C:\\" + name, local_ / name, flags, &down), 0);
      EXPECT_EQ(down.bytes, size);
      // Sizes of 1, 32768 and 32769 give 1, 1 and 2 reports. 3 MiB + 7 is 3145735 bytes: 96 full
      // buffers plus 7 bytes, so 97 reports, the largest being 32768.
      EXPECT_EQ(down.calls, (size + kFileBuffer - 1) / kFileBuffer);
      EXPECT_EQ(down.largest, std::min<std::size_t>(size, kFileBuffer));
    }
  }
}

TEST_F(Copy, BlocksEndWithAStatusZeroBlock) {
  // 32661 plain bytes fill one block that says more follow; an empty last
  // block ends the stream.
  writeFile(local_ / "full", patternBytes(32661));
  ASSERT_EQ(link().upload(local_ / "full", "C:\\full"), 0);
  // blocksReceived counts over the whole link. The full 32661-byte file takes two blocks. The
  // 32658-byte file fits one last block, so the total rises to 3.
  EXPECT_EQ(link().agent().counters().blocksReceived, 2u);
  writeFile(local_ / "short", patternBytes(32658));
  ASSERT_EQ(link().upload(local_ / "short", "C:\\short"), 0);
  EXPECT_EQ(link().agent().counters().blocksReceived, 3u);
}

TEST_F(Copy, EmptyFilesHaveNoDataPhaseOnWindows) {
  writeFile(local_ / "empty", "");
  ASSERT_EQ(link().upload(local_ / "empty", "C:\\empty", FTF_COMPRESS), 0);
  EXPECT_TRUE(fs::exists(remote_.path() / "empty"));
  // Asked to pack, the upload of an empty file still sends its request with flags 0 and no blocks.
  EXPECT_EQ(link().agent().counters().lastRequestFlags, 0u);  // flags 0 for an empty file
  EXPECT_EQ(link().agent().counters().blocksReceived, 0u);
  writeFile(local_ / "old", "old content");
  // Downloading the empty remote file truncates the existing local file even though no blocks are
  // sent.
  ASSERT_EQ(link().download("C:\\empty", local_ / "old"), 0);
  EXPECT_EQ(readFile(local_ / "old"), "");
  EXPECT_EQ(link().agent().counters().blocksSent, 0u);
  // Waited for instead of read at once, because the agent's count may not be updated yet when the
  // download returns.
  EXPECT_TRUE(link().agent().waitFor([](const auto& c) { return c.downloadsDone == 1; }, 10s));
}

TEST_F(Copy, UnixTimeAgentStreamsEvenAnEmptyFileAndKeepsTheTimes) {
  AgentLink& unix = link(agent::Personality::UnixTime);
  writeFile(remote_ / "empty", "");
  // This personality sends one block even for an empty file, where the Windows agent sends none.
  ASSERT_EQ(unix.download("/empty", local_ / "empty"), 0);
  EXPECT_EQ(unix.agent().counters().blocksSent, 1u);
  writeFile(remote_ / "dated", "dated");
  // The first timespec is the access time and the second the modification time. Only the
  // modification time, 1600000000, is checked below.
  const struct timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (remote_ / "dated").c_str(), times, 0), 0);
  ASSERT_EQ(unix.download("/dated", local_ / "dated"), 0);
  struct stat st {};
  ASSERT_EQ(stat((local_ / "dated").c_str(), &st), 0);
  EXPECT_EQ(fileTimeOf(st.st_mtime), fromUnixPeerTime(1600000000));
  // And back: the agent stores what the console's clock conversion sends.
  ASSERT_EQ(unix.upload(local_ / "dated", "/dated2"), 0);
  ASSERT_EQ(stat((remote_ / "dated2").c_str(), &st), 0);
  // Compared as 32-bit values: the agent stores the time the console converted back into its own
  // form.
  EXPECT_EQ(static_cast<std::uint32_t>(st.st_mtime),
            static_cast<std::uint32_t>(toUnixPeerTime(fromUnixPeerTime(1600000000))));
  // A size of 0 from such an agent means it could not tell (a /proc file):
  // whatever it streams is the file.
  agent::FtFaults unknownSize;
  // The file holds 5 bytes, so a delta of -5 announces a size of 0. All 5 streamed bytes must
  // still be kept.
  unknownSize.announcedSizeDelta = -5;
  unix.agent().setFaults(unknownSize);
  ASSERT_EQ(unix.download("/dated", local_ / "proc"), 0);
  EXPECT_EQ(readFile(local_ / "proc"), "dated");
}

TEST_F(Copy, DownloadTakesTheRemoteTimesAndReadOnlyAttribute) {
  writeFile(remote_ / "ro", "read only");
  const struct timespec times[2] = {{1400000000, 0}, {1450000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, (remote_ / "ro").c_str(), times, 0), 0);
  ASSERT_EQ(chmod((remote_ / "ro").c_str(), 0444), 0);
  ASSERT_EQ(link().download("C:\\ro", local_ / "ro"), 0);
  struct stat st {};
  ASSERT_EQ(stat((local_ / "ro").c_str(), &st), 0);
  // Only whole seconds are compared; the 500 ns part of the modification time is not checked.
  EXPECT_EQ(st.st_mtim.tv_sec, 1450000000);
  // The remote 0444 mode must arrive as no write bit for anyone.
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST_F(Copy, TextModeConvertsLineEnds) {
  const std::string crlf = textBytes(200000, "\r\n");
  writeFile(local_ / "crlf.txt", crlf);
  ASSERT_EQ(link().upload(local_ / "crlf.txt", "C:\\crlf.txt", FTF_COMPRESS | FTF_TEXT), 0);
  // The request never carries the text flag; the blocks do.
  EXPECT_EQ(link().agent().counters().lastRequestFlags, static_cast<std::uint32_t>(FTF_COMPRESS));
  EXPECT_EQ(link().agent().counters().lastBlockFlags,
            static_cast<std::uint32_t>(FTF_COMPRESS | FTF_TEXT));
  // Text that already has CR LF line ends arrives unchanged.
  EXPECT_EQ(readFile(remote_ / "crlf.txt"), crlf);
  // A file with bare LF line ends arrives with CR LF.
  const std::string lf = textBytes(100000, "\n");
  writeFile(remote_ / "lf.txt", lf);
  ASSERT_EQ(link().download("C:\\lf.txt", local_ / "lf.txt", FTF_COMPRESS | FTF_TEXT), 0);
  std::string expected;
  for (char c : lf) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  EXPECT_EQ(readFile(local_ / "lf.txt"), expected);
}

TEST_F(Copy, MacAgentGetsNeitherPackingNorConversion) {
  // The Mac personality gets flags 0 in both the request and the blocks, so the CR LF text is
  // stored and returned byte for byte.
  AgentLink& mac = link(agent::Personality::Mac);
  const std::string crlf = textBytes(50000, "\r\n");
  writeFile(local_ / "t.txt", crlf);
  ASSERT_EQ(mac.upload(local_ / "t.txt", "/t.txt", FTF_COMPRESS | FTF_TEXT), 0);
  EXPECT_EQ(mac.agent().counters().lastRequestFlags, 0u);
  EXPECT_EQ(mac.agent().counters().lastBlockFlags, 0u);
  EXPECT_EQ(readFile(remote_ / "t.txt"), crlf);
  ASSERT_EQ(mac.download("/t.txt", local_ / "back.txt", FTF_COMPRESS | FTF_TEXT), 0);
  EXPECT_EQ(mac.agent().counters().lastRequestFlags, 0u);
  EXPECT_EQ(readFile(local_ / "back.txt"), crlf);
}

TEST_F(Copy, CancelDuringAnUploadSendsOneCancelBlock) {
  writeFile(local_ / "big", patternBytes(8 << 20));
  // The action runs on the transfer's thread once 1 MiB has been reported, and cancels through the
  // session.
  Progress progress;
  progress.actAt = 1 << 20;
  FT_TRANSFER* transfer = nullptr;
  progress.action = [&] { FTCancel(link().session(), transfer); };
  transfer = FTSendFile(link().session(), 0, (local_ / "big").c_str(), "C:\\big", &progress);
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(link().copy(transfer), FTERR_CANCELLED);
  // Fewer than 8 MiB reported shows the transfer stopped early. The agent records one failed
  // upload and one cancel block, and keeps no file.
  EXPECT_LT(progress.bytes, std::uint64_t{8} << 20);
  EXPECT_TRUE(link().agent().waitFor([](const auto& c) { return c.uploadsFailed == 1; }, 10s));
  EXPECT_EQ(link().agent().counters().cancelBlocks, 1u);
  EXPECT_FALSE(fs::exists(remote_.path() / "big"));
}

TEST_F(Copy, CancelDuringADownloadLeavesTheDestinationAsItWas) {
  writeFile(remote_ / "big", patternBytes(8 << 20));
  writeFile(local_ / "dest", "previous");
  // Both plain and packed downloads are cancelled. The old content must stay and no temporary name
  // may remain. The agent receives one cancel block per round, two in all.
  for (int flags : {0, FTF_COMPRESS}) {
    Progress progress;
    progress.actAt = 1 << 20;
    FT_TRANSFER* transfer = nullptr;
    progress.action = [&] { FTCancel(link().session(), transfer); };
    transfer = FTGetFile(link().session(), flags, "C:\\big", (local_ / "dest").c_str(), &progress);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(link().copy(transfer), FTERR_CANCELLED);
    EXPECT_EQ(readFile(local_ / "dest"), "previous");
    EXPECT_EQ(localNames(), std::vector<std::string>{"dest"});
  }
  EXPECT_EQ(link().agent().counters().cancelBlocks, 2u);
}

TEST_F(Copy, CancelWhileTheAgentAnswersTheRequestReachesTheAgentOnceItAccepts) {
  writeFile(remote_ / "big", patternBytes(200000));
  writeFile(remote_ / "empty", "");
  writeFile(local_ / "big", patternBytes(200000));
  writeFile(local_ / "dest", "previous");
  struct Case {
    const char* name;
    std::uint8_t request;
    std::function<FT_TRANSFER*(FT_SESSION*)> start;
  };
  const Case cases[] = {
      {"upload", agent::kSend,
       [&](FT_SESSION* s) {
         return FTSendFile(s, 0, (local_ / "big").c_str(), "C:\\up", nullptr);
       }},
      {"download", agent::kGet,
       [&](FT_SESSION* s) {
         return FTGetFile(s, FTF_COMPRESS, "C:\\big", (local_ / "dest").c_str(), nullptr);
       }},
      {"download of an empty file", agent::kGet,
       [&](FT_SESSION* s) {
         return FTGetFile(s, 0, "C:\\empty", (local_ / "dest").c_str(), nullptr);
       }},
  };
  // held counts across the cases: the agent's heldAnswers, streamsCancelled and cancelBlocks keep
  // growing over the link's life, so each case waits for its own running total.
  std::uint32_t held = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agent::FtFaults hold;
    // The agent holds its answer to this request type. The cancel is issued while the answer is
    // held, and the answer is released only afterwards.
    hold.holdAnswerTo = {c.request};
    link().agent().setFaults(hold);
    FT_TRANSFER* transfer = c.start(link().session());
    ASSERT_NE(transfer, nullptr);
    ++held;
    ASSERT_TRUE(link().agent().waitFor([&](const auto& n) { return n.heldAnswers == held; }, 10s));
    EXPECT_EQ(FTCancel(link().session(), transfer), 0);
    link().agent().releaseHeldAnswer();
    EXPECT_EQ(link().copy(transfer), FTERR_CANCELLED);
    // The agent accepted: the transfer it made is told of the cancel, once.
    EXPECT_TRUE(
        link().agent().waitFor([&](const auto& n) { return n.streamsCancelled == held; }, 10s));
    EXPECT_EQ(link().agent().counters().cancelBlocks, held);
  }
  // After all three cases, no remote "up" exists, dest keeps its content, and the local folder
  // holds only the two files the test wrote.
  EXPECT_FALSE(fs::exists(remote_.path() / "up"));
  EXPECT_EQ(readFile(local_ / "dest"), "previous");
  EXPECT_EQ(localNames(), (std::vector<std::string>{"big", "dest"}));
}

TEST_F(Copy, CancelWhileTheAgentRefusesTheRequestStaysACancel) {
  agent::FtFaults refuse;
  // The agent answers the download with status 5, but only after the cancel. The result must still
  // be a cancel, and since no stream began, no cancel block is sent and no local file is made.
  refuse.errorFor[agent::kGet] = 5;
  refuse.holdAnswerTo = {agent::kGet};
  link().agent().setFaults(refuse);
  FT_TRANSFER* transfer = FTGetFile(link().session(), 0, "C:\\x", (local_ / "x").c_str(), nullptr);
  ASSERT_TRUE(link().agent().waitFor([](const auto& n) { return n.heldAnswers == 1; }, 10s));
  EXPECT_EQ(FTCancel(link().session(), transfer), 0);
  link().agent().releaseHeldAnswer();
  EXPECT_EQ(link().copy(transfer), FTERR_CANCELLED);
  EXPECT_EQ(link().agent().counters().cancelBlocks, 0u);
  EXPECT_TRUE(localNames().empty());
}

TEST_F(Copy, CancelAfterTheEndChangesNothing) {
  writeFile(local_ / "f", "content");
  FT_TRANSFER* transfer = FTSendFile(link().session(), 0, (local_ / "f").c_str(), "C:\\f", nullptr);
  ASSERT_EQ(FTWaitForCompletion(transfer, 0xFFFFFFFFu), 0);
  // A cancel after completion returns 0 and leaves the finished status 0 as it was.
  EXPECT_EQ(FTCancel(link().session(), transfer), 0);
  EXPECT_EQ(FTQueryCopyStatus(transfer), 0);
  EXPECT_EQ(FTCloseCopyHandle(transfer), 0);
}

// apply sets the fault fields for one case; expected is the status the download must end with.
struct StreamFault {
  const char* name;
  void (*apply)(agent::FtFaults&);
  int expected;
};

TEST_F(Copy, DownloadStreamFaultsFailAndKeepTheDestination) {
  const StreamFault cases[] = {
      {"bad CRC", [](agent::FtFaults& f) { f.badCrcAtBlock = 2; }, FTERR_CRC},
      {"out of sequence", [](agent::FtFaults& f) { f.skipSequenceAtBlock = 2; }, FTERR_SEQUENCE},
      {"stall",
       [](agent::FtFaults& f) {
         f.stallBeforeBlock = 2;
         f.stall = 3s;
       },
       FTERR_TIMEOUT},
      {"agent error", [](agent::FtFaults& f) { f.errorFor[agent::kGet] = 5; }, 5},
  };
  writeFile(remote_ / "big", patternBytes(200000));
  for (const StreamFault& c : cases) {
    SCOPED_TRACE(c.name);
    agent::FtFaults f;
    c.apply(f);
    // faults_ takes effect only when a link is built, so each case drops the old link. The new one
    // uses an 800 ms reply time-out, which the 3 s stall goes past, and status 5 is passed on as
    // it is.
    faults_ = f;
    link_.reset();
    writeFile(local_ / "dest", "previous");
    EXPECT_EQ(link(agent::Personality::Windows, 800).download("C:\\big", local_ / "dest"),
              c.expected);
    EXPECT_EQ(readFile(local_ / "dest"), "previous");
    EXPECT_EQ(localNames(), std::vector<std::string>{"dest"});
  }
}

// An agent whose file is not the size it announced (the file grew or shrank
// while it was read, or the stream lost data): the download fails and the
// destination stays; a stream running past the size is told to stop with a
// cancel block, and the agent goes on serving the session.
TEST_F(Copy, DownloadsOfAnotherSizeThanAnnouncedFailAndKeepTheDestination) {
  writeFile(remote_ / "big", patternBytes(200000));
  writeFile(remote_ / "small", "small");
  std::uint32_t cancels = 0;
  // Plus one announces more than the file holds, so the stream ends short and no cancel is needed.
  // Minus one (packed) and minus 150000 run past the announced size, and each of those adds one
  // cancel block.
  const std::pair<std::int64_t, int> cases[] = {{1, 0}, {-1, FTF_COMPRESS}, {-150000, 0}};
  for (const auto& [delta, flags] : cases) {
    SCOPED_TRACE(::testing::Message() << "announced " << delta << ", flags " << flags);
    agent::FtFaults f;
    f.announcedSizeDelta = delta;
    link().agent().setFaults(f);
    writeFile(local_ / "dest", "previous");
    EXPECT_EQ(link().download("C:\\big", local_ / "dest", flags), FTERR_SIZE_MISMATCH);
    EXPECT_EQ(readFile(local_ / "dest"), "previous");
    EXPECT_EQ(localNames(), std::vector<std::string>{"dest"});
    if (delta < 0) ++cancels;
    EXPECT_EQ(link().agent().counters().cancelBlocks, cancels);
    // With the faults cleared, a download on the same session must succeed, showing the agent
    // still serves it.
    link().agent().setFaults(agent::FtFaults{});
    ASSERT_EQ(link().download("C:\\small", local_ / "dest", flags), 0);
    EXPECT_EQ(readFile(local_ / "dest"), "small");
  }
}

TEST_F(Copy, KeepAlivesCarryADownloadThroughAStall) {
  faults_.stallBeforeBlock = 2;
  faults_.stall = 2s;
  faults_.keepAliveDuringStall = true;
  writeFile(remote_ / "big", patternBytes(200000));
  // The 2 s stall is longer than the 800 ms reply time-out; only the keep-alives the agent sends
  // during the stall keep the download going.
  ASSERT_EQ(link(agent::Personality::Windows, 800).download("C:\\big", local_ / "big"), 0);
  EXPECT_EQ(readFile(local_ / "big"), patternBytes(200000));
}

TEST_F(Copy, BlocksWithoutCrcAreAccepted) {
  faults_.withCrc = false;
  writeFile(remote_ / "f", patternBytes(100000));
  // A packed download whose blocks carry no CRC must still succeed with intact bytes.
  ASSERT_EQ(link().download("C:\\f", local_ / "f", FTF_COMPRESS), 0);
  EXPECT_EQ(readFile(local_ / "f"), patternBytes(100000));
}

TEST_F(Copy, AgentFailureDuringAnUploadIsTheStatus) {
  faults_.uploadFailAtBlock = 2;
  faults_.uploadFailStatus = 112;
  writeFile(local_ / "big", patternBytes(1 << 20));
  // The agent fails at the second block with 112. That value becomes the upload's status, and no
  // remote file is left.
  EXPECT_EQ(link().upload(local_ / "big", "C:\\big"), 112);
  EXPECT_FALSE(fs::exists(remote_.path() / "big"));
}

// Each failure returns the status the test expects for that case, whether the local or the remote
// side failed. The local folder ends up holding only f.
TEST_F(Copy, FileSystemErrorsOnBothSides) {
  writeFile(local_ / "f", "x");
  EXPECT_EQ(link().upload(local_ / "missing", "C:\\f"), 2);
  EXPECT_EQ(link().upload(local_ / "f", "C:\\no\\such\\f"), 3);
  EXPECT_EQ(link().download("C:\\missing", local_ / "g"), 2);
  EXPECT_EQ(link().download("C:\\..\\x", local_ / "g"), 5);
  writeFile(remote_ / "r", "r");
  EXPECT_EQ(link().download("C:\\r", local_ / "no/such/r"), 3);
  EXPECT_EQ(localNames(), std::vector<std::string>{"f"});
}

TEST_F(Copy, DestinationHeldByAnotherProgramFailsBeforeAnyRequest) {
  writeFile(remote_ / "r", "r");
  writeFile(local_ / "held", "held");
  const int fd = open((local_ / "held").c_str(), O_RDONLY);
  // An exclusive flock taken through another descriptor holds the destination. The download must
  // fail with 32 before any download request reaches the agent, and leave the file unchanged.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(link().download("C:\\r", local_ / "held"), 32);
  EXPECT_EQ(link().agent().counters().requests[agent::kGet], 0u);
  close(fd);
  EXPECT_EQ(readFile(local_ / "held"), "held");
}

TEST_F(Copy, PendingWriteTimeOut) {
  writeFile(remote_ / "big", patternBytes(200000));
  writeFile(local_ / "dest", "previous");
  // The variable is set only around this one download and removed before the checks, so no other
  // test runs with it.
  setenv("ZEL_FT_TEST_WRITE_DELAY_MS", "5600", 1);
  const int status = link().download("C:\\big", local_ / "dest");
  unsetenv("ZEL_FT_TEST_WRITE_DELAY_MS");
  EXPECT_EQ(status, FTERR_WRITE_TIMEOUT);
  EXPECT_EQ(readFile(local_ / "dest"), "previous");
}

TEST_F(Copy, TransfersThatCannotStartEndAtOnce) {
  // With no session, a transfer handle is still returned, already finished with FTERR_BAD_SESSION,
  // so the usual wait, query and close sequence applies.
  FT_TRANSFER* noSession = FTGetFile(nullptr, 0, "C:\\x", (local_ / "x").c_str(), nullptr);
  ASSERT_NE(noSession, nullptr);
  EXPECT_EQ(FTWaitForCompletion(noSession, 0), 0);
  EXPECT_EQ(FTQueryCopyStatus(noSession), FTERR_BAD_SESSION);
  EXPECT_EQ(FTCloseCopyHandle(noSession), 0);

  agent::FtServerOptions o = options();
  o.capabilities &= ~0x2000u;  // no downloads
  AgentLink limited(o);
  ASSERT_EQ(limited.open(), 0);
  EXPECT_EQ(limited.download("C:\\x", local_ / "x"), FTERR_NOT_SUPPORTED);
  // A 261-character remote name is refused with 206.
  EXPECT_EQ(link().download(std::string(261, 'a'), local_ / "x"), 206);
}

TEST_F(Copy, SeveralTransfersOfOneSessionAtOnce) {
  const std::string a = patternBytes(2 << 20, 1), b = patternBytes(2 << 20, 2);
  const std::string c = textBytes(2 << 20);
  writeFile(remote_ / "a", a);
  writeFile(remote_ / "b", b);
  writeFile(local_ / "c", c);
  FT_SESSION* s = link().session();
  // Two downloads, one of them packed, and a packed upload run on one session. A listing also
  // completes while they run, and each transfer is then checked byte for byte.
  FT_TRANSFER* ta = FTGetFile(s, 0, "C:\\a", (local_ / "a").c_str(), nullptr);
  FT_TRANSFER* tb = FTGetFile(s, FTF_COMPRESS, "C:\\b", (local_ / "b").c_str(), nullptr);
  FT_TRANSFER* tc = FTSendFile(s, FTF_COMPRESS, (local_ / "c").c_str(), "C:\\c", nullptr);
  Listing l;
  EXPECT_EQ(FTEnum(s, "C:\\", 0, &l), 0);  // listings run beside transfers
  EXPECT_EQ(link().copy(ta), 0);
  EXPECT_EQ(link().copy(tb), 0);
  EXPECT_EQ(link().copy(tc), 0);
  EXPECT_EQ(readFile(local_ / "a"), a);
  EXPECT_EQ(readFile(local_ / "b"), b);
  EXPECT_EQ(readFile(remote_ / "c"), c);
}

TEST_F(Copy, ClosingEarlyStopsTheTransfer) {
  // A 20 ms delay per block keeps the 4 MiB download running past the 50 ms wait. Closing the
  // handle then cancels it and leaves no local file.
  faults_.blockDelay = 20ms;
  writeFile(remote_ / "big", patternBytes(4 << 20));
  FT_TRANSFER* t = FTGetFile(link().session(), 0, "C:\\big", (local_ / "big").c_str(), nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(FTWaitForCompletion(t, 50), FT_WAIT_TIMEOUT);
  EXPECT_EQ(FTCloseCopyHandle(t), 0);  // cancels and waits
  EXPECT_TRUE(localNames().empty());
  // Closing the session stops what still runs on it.
  FT_TRANSFER* u = FTGetFile(link().session(), 0, "C:\\big", (local_ / "big").c_str(), nullptr);
  // close() also clears the stored session, so the link's destructor does not close it a second
  // time. The transfer still running ends at once with FTERR_CANCELLED.
  EXPECT_EQ(link().close(), 0);
  EXPECT_EQ(FTWaitForCompletion(u, 0), 0);
  EXPECT_EQ(FTQueryCopyStatus(u), FTERR_CANCELLED);
  EXPECT_EQ(FTCloseCopyHandle(u), 0);
  EXPECT_TRUE(localNames().empty());
}

}  // namespace
}  // namespace zel::ftengine::testing
