/*
 * Holds the built-in English texts of the remote files window, each keyed by a window_text number,
 * and hands them out as one span. The texts are FormatMessage-style templates: %1, %2 and so on
 * mark inserts by position, and a trailing !d!, !c! or !.2d! gives the printf format for that
 * insert. For example, windowText(w::kFromTo, {sourceName, sourceMachine, targetName,
 * targetMachine}) in copy_job.cpp fills %1 to %4 in that order. When the library's catalogue has
 * no text for a number, this table is where the text comes from.
 */
#include "ftbrowser/texts/window_texts.h"

namespace zel::ftbrowser {

namespace {

namespace w = window_text;

// Entries are not in number order: kUpOneLevel (149) to kViewDetails (152) sit near the end.
// Worked inserts: kNewFolderNumbered with 2 gives "New Folder (2)", kPropertiesCaption with "Docs"
// gives "Docs Properties", and kHoursRemaining with 1 and 5 gives "1 hours 5 minutes remaining".
// An & in a command text comes before the letter that menus and buttons show underlined as a
// shortcut. A "\n" in a text starts a new line in the dialog that shows it.
constexpr texts::BuiltinText kTexts[] = {
    {w::kRemoteComputers, "Remote Computers"},
    {w::kConnect, "Connect"},
    {w::kName, "Name"},
    {w::kDescription, "Description"},
    {w::kConnectDescription, "Connect to a machine running the remote control agent."},
    {w::kSubfolder,
     "Unable to copy the folder because the destination is a subfolder of the source folder."},
    {w::kPropertiesCaption, "%1 Properties"},
    {w::kTypeColumn, "Type"},
    {w::kTotalSize, "Total Size"},
    {w::kFreeSpace, "Free Space"},
    {w::kGigabytes, "%1!d!.%2!.2d!GB"},
    {w::kMegabytes, "%1!d!.%2!d!MB"},
    {w::kExactBytes, "%1 bytes"},
    {w::kSizeColumn, "Size"},
    {w::kModified, "Modified"},
    {w::kAttributes, "Attributes"},
    {w::kFileFolder, "File Folder"},
    {w::kReadOnlyLetter, "R"},
    {w::kHiddenLetter, "H"},
    {w::kSystemLetter, "S"},
    {w::kArchiveLetter, "A"},
    {w::kKilobytes, "%1!d!KB"},
    {w::kOneKilobyte, "1KB"},
    {w::kColumnKilobytes, "%1KB"},
    {w::kRunPrompt,
     "Type the name of the program and any parameters in the box below. The program will "
     "execute on the remote machine (%1)."},
    {w::kRunning, "running"},
    {w::kExitCode, "Application terminated with exit code %1!d!"},
    {w::kFromTo, "From '%1' on %2 to '%3' on %4"},
    {w::kPathNotFound, "The path or file specified cannot be found."},
    {w::kNewFolder, "New Folder"},
    {w::kNewFolderNumbered, "New Folder (%1!d!)"},
    {w::kZeroKilobytes, "0KB"},
    {w::kReplaceReadOnlyFile, "This folder already contains a read-only file named '%1'."},
    {w::kReplaceFile, "This folder already contains a file named '%1'."},
    {w::kFileDescription, "%1 (%2)\nmodified on %3"},
    {w::kDiskFull,
     "Cannot copy %1.  There is not enough free disk space on '%2'.\nDelete one or more files "
     "to free disk space, and then try again."},
    {w::kCopyError, "An error occurred while copying '%1'.  The error string returned was '%2'."},
    {w::kHoursRemaining, "%1!d! hours %2!d! minutes remaining"},
    {w::kMinutesRemaining, "%1!d! minutes remaining"},
    {w::kSecondsRemaining, "%1!d! seconds remaining"},
    {w::kReplaceFolder,
     "This folder already contains a folder called '%1'.\n\nIf the files in the existing folder "
     "have the same name as files in the folder you are moving, do you want to replace the "
     "existing files?"},
    {w::kDriveName, "%1 (%2!c!:)"},
    {w::kDeleteReadOnlyFolder,
     "The folder '%1' is a read-only folder. Are you sure you want to delete it and all its "
     "contents?"},
    {w::kDeleteFolder, "Are you sure you want to delete the folder '%1' and all its contents?"},
    {w::kDeleteFileTitle, "Confirm File Delete"},
    {w::kDeleteFolderTitle, "Confirm Folder Delete"},
    {w::kDeleteFile, "Are you sure you want to delete '%1'?"},
    {w::kDeleteReadOnlyFile,
     "The file '%1' is a read-only file.  Are you sure you want to delete it?"},
    {w::kDeleteItems, "Are you sure you want to delete these %1!d! items?"},
    {w::kDeleteItemsTitle, "Confirm Multiple File Delete"},
    {w::kRenameTitle, "Confirm File Rename"},
    {w::kRenameFile, "Are you sure you want to rename the file '%1' to '%2'?"},
    {w::kRenameReadOnlyFile,
     "The file '%1' is a read-only file.  Are you sure you want to rename it to '%2'?"},
    {w::kRenameFolder, "Are you sure you want to rename the folder '%1' to '%2'?"},
    {w::kRenameReadOnlyFolder,
     "The folder '%1' is a read-only folder.  Are you sure you want to rename it to '%2'?"},
    {w::kExtensionChange,
     "If you change a filename extension, the file may become unusable.\n\nAre you sure you "
     "want to change it?"},
    {w::kRename, "Rename"},
    {w::kSameName,
     "Cannot copy the file or folder because the source and destination names are the same."},
    {w::kContents, "Contents of '%1' on %2"},
    {w::kUser, "User"},
    {w::kNotLoggedOn, "Not logged on"},
    {w::kNone, "none"},
    {w::kLogCopied, "\"%1\" (%2) copied to \"%3\" (%4)"},
    {w::kLogDeleted, "\"%1\" deleted from %2"},
    {w::kLogRenamed, "\"%1\" renamed to \" %2\" on %3"},
    {w::kLogCreated, "\"%1\" created on %2"},
    {w::kSettingsTitle, "File Transfer Settings"},
    {w::kNetworkDriveName, "%1 on '%2' (%3!c!:)"},
    {w::kCopying, "Copying..."},
    {w::kUpOneLevel, "Up one level"},
    {w::kCreateNewFolder, "Create a new folder"},
    {w::kViewList, "View list"},
    {w::kViewDetails, "View details"},
    {w::kPropertiesCommand, "P&roperties"},
    {w::kBrowseTitle, "Browse"},
    {w::kRenameCommand, "Rename"},
    {w::kCopyHere, "&Copy Here"},
    {w::kCancelDrag, "Cancel"},
    {w::kPrograms, "Programs"},
    {w::kAllFiles, "All Files (*.*)"},
    {w::kSelect, "&Select"},
};

}  // namespace

// The array has static storage, so the returned span never dangles, whenever and however often it
// is called.
std::span<const texts::BuiltinText> windowBuiltinTexts() {
  return kTexts;
}

}  // namespace zel::ftbrowser
