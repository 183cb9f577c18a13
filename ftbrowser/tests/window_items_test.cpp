// The remote files window's rules that need no agent: item identifiers and
// the clipboard block, the size, time-estimate and mode texts, the list's
// order, names from agents, and the remembered lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <QLocale>

#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/window/copy_job.h"
#include "ftbrowser/window/item_id.h"
#include "ftbrowser/window/item_list_model.h"
#include "ftbrowser/window/item_order.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/name_filter.h"
#include "ftbrowser/window/window_dialogs.h"
#include "ftbrowser/window/window_views.h"

namespace zel::ftbrowser::window {
namespace {

// Builds a file or folder with a fixed address and the holding path "C:\data". Folders get the
// folder attribute and every other kind gets the archive one, which the attribute tests overwrite.
RemoteItem entry(ItemKind kind, const std::string& name, uint64_t size = 0, uint64_t written = 0) {
  RemoteItem item;
  item.kind = kind;
  item.address = "10.1.2.3";
  item.name = name;
  item.size = size;
  item.writeTime = written;
  item.holdingPath = "C:\\data";
  item.attributes = kind == ItemKind::Folder ? kAttributeFolder : kAttributeArchive;
  return item;
}

// Holds one item of each kind, in the order root, connect, machine, drive, folder, file. Tests
// reach the machine, drive and file as items[2], [3] and [5], so the order must stay. The file's
// size 0x123456789 needs more than 32 bits, which exercises both halves of the size field.
std::vector<RemoteItem> sampleItems() {
  RemoteItem machine;
  machine.kind = ItemKind::Machine;
  machine.address = "192.168.7.20";
  machine.userName = "DOMAIN\\ann";
  machine.machineName = "ws-0042";
  machine.caps.majorVersion = 5;
  machine.caps.platform = 2;
  std::strcpy(machine.caps.computerName, "WS-0042");

  RemoteItem drive;
  drive.kind = ItemKind::Drive;
  drive.address = "192.168.7.20";
  drive.letter = 'H';
  drive.label = "home";
  drive.freeBytes = 5ULL << 30;
  drive.totalBytes = 40ULL << 30;
  drive.driveType = kDriveRemote;
  drive.mediaType = 12;
  drive.fileSystem = "NTFS";
  drive.server = "fileserver";
  drive.share = "users";

  RemoteItem file = entry(ItemKind::File, "report.txt", 0x123456789ULL, 133000000000000000ULL);
  file.creationTime = 1;
  file.accessTime = 2;
  file.executable = 1;
  file.unixMode = 0100755;
  file.shortName = "REPORT~1.TXT";
  file.ostype = 18;
  file.shownName = "Report (shown).txt";

  RemoteItem root;
  root.kind = ItemKind::Root;
  RemoteItem connect;
  connect.kind = ItemKind::Connect;
  return {root, connect, machine, drive, entry(ItemKind::Folder, "src"), file};
}

// Compares the encoded bytes first, then the fields most likely to be lost. caps is compared byte
// for byte with memcmp, so a difference anywhere in its fixed text buffer also fails.
void expectSame(const RemoteItem& a, const RemoteItem& b) {
  EXPECT_EQ(encodeItem(a), encodeItem(b));
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.address, b.address);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.shownName, b.shownName);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.machineName, b.machineName);
  EXPECT_EQ(a.share, b.share);
  EXPECT_EQ(std::memcmp(&a.caps, &b.caps, sizeof a.caps), 0);
}

TEST(ItemIdentifiers, EveryKindRoundTripsWithItsFixedSize) {
  for (const RemoteItem& item : sampleItems()) {
    const std::vector<uint8_t> record = encodeItem(item);
    // A machine's record is 595 bytes and every other kind's is 675 bytes, root and connect
    // included.
    ASSERT_EQ(record.size(), item.kind == ItemKind::Machine ? 595u : 675u);
    // The first two bytes hold the record length, low byte first: 675 is 0x02A3, stored as 0xA3
    // then 0x02.
    EXPECT_EQ(record[0] | (record[1] << 8), static_cast<int>(record.size()));
    EXPECT_EQ(record[2], static_cast<uint8_t>(item.kind));
    const auto decoded = decodeItem(record);
    ASSERT_TRUE(decoded.has_value()) << static_cast<int>(item.kind);
    expectSame(item, *decoded);
  }
}

TEST(ItemIdentifiers, FieldsSitAtTheirOffsets) {
  const std::vector<RemoteItem> items = sampleItems();
  const std::vector<uint8_t> machine = encodeItem(items[2]);
  // The address starts at 3 and runs 81 bytes up to the user name at 84. A machine's computer name
  // lies inside the caps block, at 421 + 24 + 1 = 446.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&machine[3])), "192.168.7.20");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&machine[84])), "DOMAIN\\ann");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&machine[165])), "ws-0042");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&machine[421 + 24 + 1])), "WS-0042");
  const std::vector<uint8_t> drive = encodeItem(items[3]);
  EXPECT_EQ(drive[90], 'H');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&drive[176])), "fileserver");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&drive[192])), "users");
  const std::vector<uint8_t> file = encodeItem(items[5]);
  // A file keeps its ostype at 84, where a machine keeps its user name, so the layout after the
  // address depends on the kind.
  EXPECT_EQ(file[84], 18);
  // 0x123456789 splits into the high word 0x00000001 and the low word 0x23456789, each stored low
  // byte first, so byte 118 holds 0x01 and byte 122 holds 0x89.
  EXPECT_EQ(file[118], 0x01);  // size, high 32 bits
  EXPECT_EQ(file[122], 0x89);  // size, low 32 bits
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[134])), "report.txt");
  // The shown name begins right after the name's NUL: "report.txt" is 10 characters, so it starts
  // at 134 + 11.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[134 + 11])), "Report (shown).txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[394])), "REPORT~1.TXT");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[410])), "C:\\data");
}

TEST(ItemIdentifiers, TheClipboardBlockRoundTripsAndRefusesDamage) {
  ItemTransfer transfer;
  transfer.rightDrag = true;
  transfer.items = sampleItems();
  // The block starts with a 4-byte header (its first byte is 1 here) and ends with two zero bytes.
  // The first record therefore has its length at bytes 4–5, its kind at 6 and its address from 7.
  const std::vector<uint8_t> block = encodeTransfer(transfer);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[block.size() - 1], 0);
  EXPECT_EQ(block[block.size() - 2], 0);
  const auto decoded = decodeTransfer(block);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->rightDrag);
  ASSERT_EQ(decoded->items.size(), transfer.items.size());
  for (size_t i = 0; i < transfer.items.size(); ++i)
    expectSame(transfer.items[i], decoded->items[i]);

  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each damaged copy removes one thing decoding must check. 300 bytes is less than the header
  // plus the first 675-byte record.
  std::vector<uint8_t> noEnd(block.begin(), block.end() - 2);
  std::vector<uint8_t> shortItem(block.begin(), block.begin() + 300);
  std::vector<uint8_t> wrongSize = block;
  // The first record's length 0x02A3 keeps its high byte 0x02, so the low byte 0x54 turns it into
  // 0x0254 = 596, a size no kind has.
  wrongSize[4] = 0x54;  // a folder's record claiming 596 bytes
  std::vector<uint8_t> badKind = block;
  badKind[6] = 9;
  std::vector<uint8_t> unterminated = block;
  // The 81 bytes fill the whole address field from 7 up to the next field at 88, so no terminator
  // is left inside it.
  std::memset(&unterminated[4 + 3], 'x', 81);  // the address without its NUL
  for (const Damage& d : {Damage{"no terminator", noEnd}, Damage{"cut item", shortItem},
                          Damage{"wrong size", wrongSize}, Damage{"unknown kind", badKind},
                          Damage{"text without NUL", unterminated}, Damage{"empty", {}}}) {
    EXPECT_FALSE(decodeTransfer(d.bytes).has_value()) << d.what;
  }
}

// Encoding returns an empty vector instead of truncating. An embedded NUL is refused as well,
// since the fixed field would end at it.
TEST(ItemIdentifiers, TextsThatDoNotFitAreRefusedNotCut) {
  RemoteItem item = entry(ItemKind::File, std::string(260, 'n'));
  EXPECT_TRUE(encodeItem(item).empty());
  item.name = "ok";
  item.holdingPath = std::string(261, 'p');
  EXPECT_TRUE(encodeItem(item).empty());
  item.holdingPath = "C:\\";
  item.name = std::string("a\0b", 3);
  EXPECT_TRUE(encodeItem(item).empty());
}

TEST(ItemIdentifiers, FullPathsFollowTheSeparatorOfTheOstype) {
  struct Case {
    uint8_t ostype;
    std::string holding;
    std::string expected;
  };
  // The separator depends on the ostype: 0 gives a backslash, 11 a slash and 18 a colon. No
  // separator is added when the holding path already ends in one, and an empty path under 11 still
  // gives the leading slash.
  for (const Case& c : {Case{0, "C:\\data", "C:\\data\\f"}, Case{0, "C:\\", "C:\\f"},
                        Case{11, "/home/ann", "/home/ann/f"}, Case{11, "", "/f"},
                        Case{18, "Disk:Users", "Disk:Users:f"}}) {
    RemoteItem item = entry(ItemKind::File, "f");
    item.ostype = c.ostype;
    item.holdingPath = c.holding;
    EXPECT_EQ(fullPath(item), c.expected);
  }
  RemoteItem drive;
  drive.kind = ItemKind::Drive;
  drive.letter = 'D';
  EXPECT_EQ(fullPath(drive), "D:\\");
  drive.letter = 0;
  drive.label = "Macintosh HD";
  EXPECT_EQ(fullPath(drive), "Macintosh HD:");
}

// sizeText chooses KB, MB or GB. columnSizeText always shows kilobytes with the locale's grouping
// and rounds a partial kilobyte up: 5 GiB plus 10 bytes is 5,242,880 KB and a fraction, shown as
// 5,242,881KB.
TEST(ItemTexts, SizesAsTheListAndTheSheetsShowThem) {
  // The expected commas need the US locale. The test puts the C locale back at its end so that
  // later tests see the default.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    uint64_t bytes;
    const char* size;
    const char* column;
  };
  for (const Case& c : {Case{0, "0KB", "0KB"}, Case{1, "1KB", "1KB"}, Case{1024, "1KB", "1KB"},
                        Case{1536, "2KB", "2KB"}, Case{1048576, "1025KB", "1,024KB"},
                        Case{1572864, "1.5MB", "1,536KB"},
                        Case{(1ULL << 30) + (1ULL << 30) / 4, "1.25GB", "1,310,720KB"},
                        Case{(5ULL << 30) + 10, "5.00GB", "5,242,881KB"}}) {
    EXPECT_EQ(sizeText(c.bytes), c.size) << c.bytes;
    EXPECT_EQ(columnSizeText(c.bytes), c.column) << c.bytes;
  }
  EXPECT_EQ(exactSizeText(1572864), "1,572,864 bytes");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // exactSizeText uses the group separator of the default QLocale, here the German dot.
  EXPECT_EQ(exactSizeText(1572864), "1.572.864 bytes");
  QLocale::setDefault(QLocale::c());
}

TEST(ItemTexts, TheRemainingTimeEstimate) {
  constexpr uint64_t kMiB = 1 << 20;
  // 8 MiB of 100 MiB after 8 seconds: 92 seconds remaining, shown in
  // whole minutes.
  auto first = estimateRemaining(100 * kMiB, 8 * kMiB, 8000, std::nullopt);
  ASSERT_TRUE(first.has_value());
  // 8 MiB in 8 s is 1 MiB/s and 92 MiB remain, so 92 seconds, which is 1 in whole minutes.
  EXPECT_EQ(first->seconds, 92u);
  EXPECT_EQ(first->text, "1 minutes remaining");
  // A rise by less than 120 seconds keeps the earlier text; a fall shows.
  auto slower = estimateRemaining(100 * kMiB, 9 * kMiB, 16000, first);
  // 9 MiB in 16 s is 0.5625 MiB/s, so the 91 MiB left would take about 162 s. That is only 70 s
  // more than 92, so 92 stands.
  EXPECT_EQ(slower->seconds, 92u);
  auto faster = estimateRemaining(100 * kMiB, 90 * kMiB, 18000, first);
  // 90 MiB in 18 s is 5 MiB/s, so the 10 MiB left take 2 s. This is a fall, so it shows at once.
  EXPECT_EQ(faster->text, "2 seconds remaining");
  auto hours = estimateRemaining(10000 * kMiB, 1 * kMiB, 1000, std::nullopt);
  // At 1 MiB/s, 9999 MiB take 9999 s, which is 2 h 46 min 39 s; the seconds are dropped once hours
  // show.
  EXPECT_EQ(hours->text, "2 hours 46 minutes remaining");
  // Nothing before a byte, a whole second or a rate.
  EXPECT_FALSE(estimateRemaining(100, 0, 5000, std::nullopt).has_value());
  EXPECT_FALSE(estimateRemaining(0, 10, 5000, std::nullopt).has_value());
  EXPECT_FALSE(estimateRemaining(100, 10, 999, std::nullopt).has_value());
  // 3 bytes in 5 seconds is under one byte per second, which gives no rate.
  EXPECT_FALSE(estimateRemaining(100, 3, 5000, std::nullopt).has_value());
}

TEST(ItemTexts, UnixModesAndAttributes) {
  // The file-type bits choose the first letter: 0x41ED is 040755, a directory. Set-id bits turn an
  // x into s, the owner's in 0104755 and the group's in 0122777.
  EXPECT_EQ(unixModeText(0x41ED), "drwxr-xr-x");
  EXPECT_EQ(unixModeText(0100644), "-rw-r--r--");
  EXPECT_EQ(unixModeText(0104755), "-rwsr-xr-x");
  EXPECT_EQ(unixModeText(0122777), "lrwxrwsrwx");
  EXPECT_EQ(unixModeText(0010600), "prw-------");
  RemoteItem item = entry(ItemKind::File, "f");
  item.attributes = kAttributeReadOnly | kAttributeHidden | kAttributeArchive;
  // Attribute flags become letters, so read-only, hidden and archive give RHA. With ostype 11 the
  // mode text is shown instead.
  EXPECT_EQ(attributesText(item), "RHA");
  item.ostype = 11;
  item.unixMode = 0x41ED;
  EXPECT_EQ(attributesText(item), "drwxr-xr-x");
}

TEST(ItemTexts, DisplayNamesOfDrives) {
  RemoteItem drive;
  drive.kind = ItemKind::Drive;
  drive.letter = 'C';
  drive.label = "System";
  // A local drive shows "label (X:)", a network drive "share on 'server' (X:)", and a drive
  // without a letter only its label.
  EXPECT_EQ(displayName(drive), "System (C:)");
  drive.driveType = kDriveRemote;
  drive.server = "srv";
  drive.share = "docs";
  drive.letter = 'H';
  EXPECT_EQ(displayName(drive), "docs on 'srv' (H:)");
  EXPECT_EQ(columnText(drive, 1), "");  // no sizes for network drives
  drive.letter = 0;
  drive.label = "Macintosh HD";
  EXPECT_EQ(displayName(drive), "Macintosh HD");
}

// Wraps each item in a row, sorts with the process-wide SortState and returns the names.
// stable_sort keeps the given order for rows that compare equal.
std::vector<std::string> ordered(std::vector<RemoteItem> items, bool details) {
  std::vector<ListRow> rows;
  for (RemoteItem& item : items)
    rows.push_back(makeRow(std::move(item)));
  std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
    return listsBefore(a, b, SortState::process(), details);
  });
  std::vector<std::string> names;
  for (const ListRow& row : rows)
    names.push_back(row.item.name);
  return names;
}

TEST(ListOrder, FoldersFirstAndTheSharedSortState) {
  // SortState is shared by the whole process, so the test resets it first and last to keep other
  // tests free of its clicks.
  SortState::process().reset();
  const std::vector<RemoteItem> items = {
      entry(ItemKind::File, "b.txt", 3ULL << 30, 200), entry(ItemKind::Folder, "zeta"),
      entry(ItemKind::File, "A.txt", 5ULL << 30, 100), entry(ItemKind::Folder, "Alpha"),
      entry(ItemKind::File, "c.txt", 10, 300)};
  using Names = std::vector<std::string>;
  // Folders come first, then names compared without regard to case, so "A.txt" comes before
  // "b.txt".
  EXPECT_EQ(ordered(items, true), (Names{"Alpha", "zeta", "A.txt", "b.txt", "c.txt"}));
  // The first click on Size: its flag starts clear, so the largest comes
  // first and the files before the folders (whose equal sizes fall back
  // to their names, reversed as well).
  SortState::process().click(1);
  EXPECT_EQ(ordered(items, true), (Names{"A.txt", "b.txt", "c.txt", "zeta", "Alpha"}));
  // Again: ascending sizes, a 5 GiB file after a 3 GiB one.
  SortState::process().click(1);
  EXPECT_EQ(ordered(items, true), (Names{"Alpha", "zeta", "c.txt", "b.txt", "A.txt"}));
  // Outside the details mode the names decide and nothing is reversed.
  EXPECT_EQ(ordered(items, false), (Names{"Alpha", "zeta", "A.txt", "b.txt", "c.txt"}));
  // Modified, first click: the oldest first.
  SortState::process().click(3);
  // The files were written at 100, 200 and 300. The folders, written at 0, still come after them,
  // with their names reversed.
  EXPECT_EQ(ordered(items, true), (Names{"A.txt", "b.txt", "c.txt", "zeta", "Alpha"}));
  SortState::process().reset();
}

std::vector<std::string> modelNames(const ItemListModel& model) {
  std::vector<std::string> names;
  for (int row = 0; row < model.rows(); ++row)
    names.push_back(model.item(row).name);
  return names;
}

// Batches of a listing are appended as they come, each in order; the whole
// list is sorted once, and a selected row follows its item. The sizes and
// dates that sorting does not need as text are still shown.
TEST(ListOrder, BatchesAreAppendedAndTheListSortedOnce) {
  SortState::process().reset();
  ItemListModel model;
  model.reset(ItemKind::Folder);
  int inserted = 0;
  int relaid = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++relaid; });
  // Each batch is sorted within itself and then placed after the rows already there. "d, b"
  // becomes "b, d" and "c.txt, a" becomes "a, c.txt", so the whole list is still out of order.
  model.append({entry(ItemKind::File, "d.txt"), entry(ItemKind::File, "b.txt")});
  model.append(
      {entry(ItemKind::File, "c.txt", 1536, 133000000000000000ULL), entry(ItemKind::Folder, "a")});
  using Names = std::vector<std::string>;
  EXPECT_EQ(modelNames(model), (Names{"b.txt", "d.txt", "a", "c.txt"}));
  // There is one rowsInserted per batch and no layoutChanged, so appending did not reorder the
  // rows already shown.
  EXPECT_EQ(inserted, 2);
  EXPECT_EQ(relaid, 0);
  // The layout change moves this persistent index, so after sorting it points at d.txt's new row,
  // 3.
  const QPersistentModelIndex chosen = model.index(1, 0);  // d.txt
  model.sortRows(true);
  EXPECT_EQ(modelNames(model), (Names{"a", "b.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(relaid, 1);
  EXPECT_EQ(chosen.row(), 3);
  model.sortRows(true);  // in order already: nothing moves
  EXPECT_EQ(relaid, 1);
  // Column 1 is the size, where 1536 bytes show as 2KB. Column 3 holds the date and column 2 the
  // type text.
  EXPECT_EQ(model.index(2, 1).data().toString().toStdString(), "2KB");
  EXPECT_FALSE(model.index(2, 3).data().toString().isEmpty());
  EXPECT_EQ(model.index(2, 2).data().toString().toStdString(), typeText(model.item(2)));
}

TEST(AgentNames, OnlySafeNamesBecomeLocalPathComponents) {
  // A name qualifies only if it is not empty, ".", or "..", and has no slash, backslash or control
  // character (newline, NUL, 0x7f). Dots inside a name and non-ASCII letters pass.
  for (const char* good : {"report.txt", "a b", "..x", "x..", "naïve"})
    EXPECT_TRUE(safeLocalName(good)) << good;
  for (const std::string& bad :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
        std::string("a\nb"), std::string("a\0b", 3), std::string("\x7f")})
    EXPECT_FALSE(safeLocalName(bad)) << bad;
}

TEST(AgentNames, CaseMattersOnUnixAndMacAgents) {
  // ostype 0 compares without regard to case; 3, 11 and 18 compare exactly.
  EXPECT_TRUE(sameName("Readme.TXT", "readme.txt", 0));
  for (uint8_t ostype : {3, 11, 18}) {
    EXPECT_FALSE(sameName("Readme.TXT", "readme.txt", ostype));
    EXPECT_TRUE(sameName("readme.txt", "readme.txt", ostype));
  }
}

// The program browser's filter fits whole names; a star takes as much of
// the name as the rest of the pattern needs, later occurrences included.
TEST(NameFilter, PatternsFitWholeNamesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool fits;
  };
  // A star may also take nothing, "?" takes exactly one character, and the whole name must be used
  // up, so "*A" fails on "AAAB".
  const Case cases[] = {
      {"*.EXE", "NOTEPAD.EXE", true},
      {"*.EXE", "notepad.exe", true},
      {"*.EXE", "SETUP.V2.EXE", true},  // a second dot before EXE
      {"*.EXE", "A.EXE.TXT", false},    // the name goes on past the pattern
      {"*.EXE", "EXE", false},
      {"*.*", "README", true},  // every file, with or without a dot
      {"*.*", "A.B", true},
      {"?.EXE", "A.EXE", true},
      {"?.EXE", "AB.EXE", false},
      {"?.EXE", ".EXE", false},
      {"*.EX?", "A.EX", false},
      {"NOTE", "NOTEPAD.EXE", false},
      {"NOTEPAD.EXE", "notepad.EXE", true},
      {"*PAD*", "NOTEPAD.EXE", true},
      {"A*B*C", "AXBYBZC", true},
      {"A*B*C", "AXBYBZ", false},
      {"*A", "AAAB", false},
      {"*AB", "AAAB", true},
      {"**.EXE", "X.EXE", true},
      {"*", "", true},
      {"*", "ANY NAME", true},
      {"?", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitsPattern(c.pattern, c.name), c.fits) << c.pattern << " / " << c.name;
  }
  // A filter is a semicolon-separated list of patterns. Empty parts are skipped, and a filter with
  // no pattern fits no name.
  EXPECT_TRUE(fitsFilter("*.EXE;*.COM;*.BAT", "RUN.BAT"));
  EXPECT_TRUE(fitsFilter("*.EXE;;*.COM", "X.COM"));
  EXPECT_FALSE(fitsFilter("*.EXE;*.COM;*.BAT", "RUN.SH"));
  EXPECT_FALSE(fitsFilter(";", "X"));
  EXPECT_FALSE(fitsFilter("", "X"));
  // Many stars against a long name that does not fit end at once.
  EXPECT_FALSE(fitsPattern(std::string(64, '*') + "B", std::string(4096, 'A')));
}

TEST(WindowRules, ProgramsThatCanRunAndNameEditLimits) {
  RemoteItem file = entry(ItemKind::File, "setup.EXE");
  // On ostype 0 the extension decides, without regard to case. On ostype 11 only the executable
  // flag decides.
  EXPECT_TRUE(canRun(file));
  file.name = "tool.bat";
  EXPECT_TRUE(canRun(file));
  file.name = "notes.txt";
  EXPECT_FALSE(canRun(file));
  file.name = "script";
  file.ostype = 11;
  file.executable = 1;
  EXPECT_TRUE(canRun(file));
  file.executable = 0;
  EXPECT_FALSE(canRun(file));
  // "C:\data" is 7 characters, so a file name may take 258 − 7 and a folder name 246 − 7. A longer
  // holding path gives 0, never a negative limit.
  EXPECT_EQ(nameEditLimit(entry(ItemKind::File, "f"), "C:\\data"), 258 - 7);
  EXPECT_EQ(nameEditLimit(entry(ItemKind::Folder, "f"), "C:\\data"), 246 - 7);
  EXPECT_EQ(nameEditLimit(entry(ItemKind::Folder, "f"), std::string(300, 'p')), 0);
}

TEST(WindowRules, RememberedListsKeepTenWithTheLastUsedOnTop) {
  std::vector<std::string> list;
  for (int i = 1; i <= 10; ++i)
    list = withEntryOnTop(list, "pc" + std::to_string(i));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "pc10");
  EXPECT_EQ(list.back(), "pc1");
  list = withEntryOnTop(list, "pc11");  // the eleventh drops the oldest
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "pc11");
  EXPECT_EQ(list.back(), "pc2");
  list = withEntryOnTop(list, "pc5");  // a used entry moves to the top
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "pc5");
  // Moving pc5 to the top leaves no second copy, so the size stays ten.
  EXPECT_EQ(std::count(list.begin(), list.end(), "pc5"), 1);
}

TEST(CopyErrors, TextsOfTheJobsFailures) {
  EXPECT_EQ(copyErrorText(-30, "a", "m"),
            "Unable to copy the folder because the destination is a subfolder of the source "
            "folder.");
  EXPECT_EQ(copyErrorText(-26, "a", "m"),
            "Cannot copy the file or folder because the source and destination names are the "
            "same.");
  // Code 112 names both the file and the machine. Other positive codes quote the system text, here
  // code 5's, the same text engineErrorText's table holds.
  EXPECT_EQ(copyErrorText(112, "big.iso", "ws7"),
            "Cannot copy big.iso.  There is not enough free disk space on 'ws7'.\nDelete one or "
            "more files to free disk space, and then try again.");
  EXPECT_EQ(copyErrorText(5, "x.txt", "m"),
            "An error occurred while copying 'x.txt'.  The error string returned was 'Access is "
            "denied.'.");
}

}  // namespace
}  // namespace zel::ftbrowser::window
