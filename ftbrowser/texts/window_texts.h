// The texts of the remote files window, its copy jobs and dialogs, by
// number in the library's table (see files_texts.h).
#pragma once

#include <cstdint>
#include <span>

#include "platform/texts/text_resources.h"

namespace zel::ftbrowser {

namespace window_text {
// These numbers share one table with text_number in files_texts.h and are read through filesText
// too (copy_job.cpp calls filesText(w::kSubfolder)). So none may equal a number there, or both
// names would get one text. The gaps here are taken by text_number, for example 40058 (kCaption)
// between kCopyError and kHoursRemaining.
inline constexpr uint32_t kRemoteComputers = 1;
inline constexpr uint32_t kConnect = 2;
inline constexpr uint32_t kName = 3;
inline constexpr uint32_t kDescription = 4;
inline constexpr uint32_t kConnectDescription = 5;
inline constexpr uint32_t kSubfolder = 6;
// Numbers need not be contiguous or ascending; 7 to 148 are unused here.
inline constexpr uint32_t kUpOneLevel = 149;
inline constexpr uint32_t kCreateNewFolder = 150;
inline constexpr uint32_t kViewList = 151;
inline constexpr uint32_t kViewDetails = 152;
inline constexpr uint32_t kPropertiesCaption = 40003;
inline constexpr uint32_t kPropertiesCommand = 40009;
inline constexpr uint32_t kTypeColumn = 40014;
inline constexpr uint32_t kTotalSize = 40015;
inline constexpr uint32_t kFreeSpace = 40016;
// %2!.2d! pads the second insert to two digits, so the inserts 3 and 5 give "3.05GB".
inline constexpr uint32_t kGigabytes = 40018;
inline constexpr uint32_t kMegabytes = 40019;
inline constexpr uint32_t kExactBytes = 40020;
inline constexpr uint32_t kSizeColumn = 40023;
inline constexpr uint32_t kModified = 40024;
inline constexpr uint32_t kAttributes = 40025;
inline constexpr uint32_t kFileFolder = 40026;
// The four letters are single characters, one for each attribute.
inline constexpr uint32_t kReadOnlyLetter = 40027;
inline constexpr uint32_t kHiddenLetter = 40028;
inline constexpr uint32_t kSystemLetter = 40029;
inline constexpr uint32_t kArchiveLetter = 40030;
inline constexpr uint32_t kKilobytes = 40031;
inline constexpr uint32_t kOneKilobyte = 40032;
inline constexpr uint32_t kColumnKilobytes = 40033;
inline constexpr uint32_t kRunPrompt = 40036;
inline constexpr uint32_t kRunning = 40039;
inline constexpr uint32_t kExitCode = 40040;
inline constexpr uint32_t kFromTo = 40043;
inline constexpr uint32_t kPathNotFound = 40044;
inline constexpr uint32_t kNewFolder = 40045;
inline constexpr uint32_t kNewFolderNumbered = 40046;
inline constexpr uint32_t kZeroKilobytes = 40047;
inline constexpr uint32_t kReplaceReadOnlyFile = 40048;
inline constexpr uint32_t kReplaceFile = 40049;
inline constexpr uint32_t kFileDescription = 40050;
// copyErrorText fills %1 with the file name and %2 with the machine name.
inline constexpr uint32_t kDiskFull = 40056;
inline constexpr uint32_t kCopyError = 40057;
inline constexpr uint32_t kHoursRemaining = 40059;
inline constexpr uint32_t kMinutesRemaining = 40060;
inline constexpr uint32_t kSecondsRemaining = 40061;
inline constexpr uint32_t kReplaceFolder = 40062;
// %2!c! inserts a character: "Data" and 'C' give "Data (C:)".
inline constexpr uint32_t kDriveName = 40069;
inline constexpr uint32_t kDeleteReadOnlyFolder = 40071;
inline constexpr uint32_t kDeleteFolder = 40072;
inline constexpr uint32_t kDeleteFileTitle = 40073;
inline constexpr uint32_t kDeleteFolderTitle = 40074;
inline constexpr uint32_t kDeleteFile = 40075;
inline constexpr uint32_t kDeleteReadOnlyFile = 40076;
inline constexpr uint32_t kDeleteItems = 40077;
inline constexpr uint32_t kDeleteItemsTitle = 40078;
inline constexpr uint32_t kRenameTitle = 40080;
inline constexpr uint32_t kRenameFile = 40081;
inline constexpr uint32_t kRenameReadOnlyFile = 40082;
inline constexpr uint32_t kRenameFolder = 40083;
inline constexpr uint32_t kRenameReadOnlyFolder = 40084;
inline constexpr uint32_t kExtensionChange = 40085;
inline constexpr uint32_t kRename = 40087;
inline constexpr uint32_t kSameName = 40088;
inline constexpr uint32_t kBrowseTitle = 40089;
inline constexpr uint32_t kRenameCommand = 40093;
inline constexpr uint32_t kContents = 40094;
inline constexpr uint32_t kCopyHere = 40096;
inline constexpr uint32_t kCancelDrag = 40097;
inline constexpr uint32_t kUser = 40108;
inline constexpr uint32_t kNotLoggedOn = 40109;
inline constexpr uint32_t kNone = 40118;
// The log texts are passed to logFiles as C strings in insert order; for kLogCopied these are
// source, source machine, target and target machine.
inline constexpr uint32_t kLogCopied = 40121;
inline constexpr uint32_t kLogDeleted = 40122;
inline constexpr uint32_t kLogRenamed = 40123;
inline constexpr uint32_t kLogCreated = 40125;
inline constexpr uint32_t kSettingsTitle = 40126;
inline constexpr uint32_t kNetworkDriveName = 40130;
inline constexpr uint32_t kPrograms = 40139;
inline constexpr uint32_t kAllFiles = 40140;
inline constexpr uint32_t kSelect = 40141;
inline constexpr uint32_t kCopying = 40156;
}  // namespace window_text

// Each entry pairs one of the numbers above with its English text, and the span stays valid for
// the life of the process.
std::span<const texts::BuiltinText> windowBuiltinTexts();

}  // namespace zel::ftbrowser
