/*
 * Supplies the file-transfer program's user texts and maps engine and connection error codes to
 * them. Built-in English texts from this file and from the window texts form one table, which is
 * handed to TextResources::load together with this library's directory and "zelft.dll". filesText
 * looks a number up in that table, and filesTextTable offers the same lookup to C callers through
 * a callback that copies into their buffer. engineErrorText and connectErrorText pick a text per
 * code, filling in the code where a text has an insert.
 */
#include "ftbrowser/texts/files_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ftbrowser/texts/window_texts.h"
#include "ftengine/zelcopy.h"
#include "platform/modules/module_directory.h"
#include "platform/texts/message_format.h"
#include "platform/texts/text_resources.h"

namespace zel::ftbrowser {

namespace {

using texts::BuiltinText;
namespace n = text_number;

// These are the defaults keyed by text number. Inserts such as %1, %2!d! and %1!08x! are filled by
// texts::formatMessage, and the count in the array type must match the number of entries.
const std::array<BuiltinText, 26> kBuiltin{{
    {n::kNoAgent, "Unable to find the remote control agent on '%1'."},
    {n::kCaption, "File Transfer"},
    {n::kNoAgentModule,
     "The agent on %1 was unable to load 'agentxfer.dll'.  You cannot transfer files without "
     "this module loaded."},
    {n::kNotResponding, "The client is not responding."},
    {n::kTransportInit,
     "Unable to initialize the transport layer.  Network communication  with this client will "
     "not be available."},
    {n::kWriteFailed, "Unable to write the destination file."},
    {n::kException,
     "The function couldn't be completed because a software or hardware exception was raised"},
    {n::kTransportFailed,
     "The transport layer failed.  Network communication with this client will not be "
     "available."},
    {n::kOtherFailure, "The task could not be completed because an error occurred. (%1!d!)"},
    {n::kNotExecutable, "The file is not a valid executable."},
    {n::kAlreadyAccessed, "The client machine is already being accessed from another console."},
    {n::kNoRights, "You do not have rights to access the client machine."},
    {n::kBadAddress,
     "No connection could be made to the client, probably because the address is invalid."},
    {n::kClientNotFound, "Unable to find the client on the specified address."},
    {n::kSessionExists, "This machine already has a session with the remote client."},
    {n::kAgentNotLocated, "Unable to locate the agent."},
    {n::kLocalMachine,
     "The address specified is the local machine.  You can only transfer files with remote "
     "machines.  "},
    {n::kExecuted, "\"%1\" was executed successfully with process ID %2!08x! on %3"},
    {n::kExecuteFailed, "\"%1\" failed to execute on %2: %3"},
    {n::kTerminated,
     "The application with process ID %1!08x! terminated with exit code %2!d! on %3"},
    {n::kNotSupported, "The agent does not support this operation."},
    {n::kSizeMismatch,
     "The file's size did not match the size the agent announced for it; the destination was "
     "left as it was."},
    {n::kMalformedMessage,
     "A malformed file-transfer message from %1 was discarded (%2!d! bytes)."},
    {n::kPathTooLong, "\"%1\" is too long for a path; the file was not copied."},
    {n::kCopyFailed, "Copying \"%1\" to \"%2\" failed: %3"},
    {n::kSystemError, "System error %1!d!."},
}};

// The platform's texts of the Win32 codes that file operations give.
struct SystemText {
  int32_t code;
  const char* text;
};
// engineErrorText searches this table linearly; a positive code not listed here becomes "System
// error N.".
constexpr SystemText kSystemTexts[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {32, "The process cannot access the file because it is being used by another process."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {145, "The directory is not empty."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {267, "The directory name is invalid."},
};

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

// The combined list is this file's texts followed by the window texts, built on the first call.
// loaded is initialised after it, so it always sees the full list.
const texts::TextResources& resources() {
  // Never destroyed: texts may be wanted from static destructors.
  static const std::vector<BuiltinText>* builtin = [] {
    auto* all = new std::vector<BuiltinText>(kBuiltin.begin(), kBuiltin.end());
    const std::span<const BuiltinText> window = windowBuiltinTexts();
    all->insert(all->end(), window.begin(), window.end());
    return all;
  }();
  static const texts::TextResources* loaded = new texts::TextResources(
      texts::TextResources::load(*builtin, modules::moduleDirectory(&kModuleAnchor), "zelft.dll"));
  return *loaded;
}

// The callback for C users ignores its table argument. It copies at most size − 1 bytes and always
// writes a NUL: with size 5, "File Transfer" becomes "File". It returns 0 for an empty text, a
// null buffer or a size ≤ 0, and 1 otherwise, even when the text was truncated.
int32_t loadText(const ZelTextTable*, uint32_t number, char* buffer, int32_t size) {
  const std::string_view text = filesText(number);
  if (text.empty() || buffer == nullptr || size <= 0) return 0;
  const size_t length = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return 1;
}

// A static table whose address filesTextTable hands out, so it stays valid for the whole run.
const ZelTextTable kTable{&loadText};

// Fills the text's single insert with code: kSystemError with 999 gives "System error 999.".
std::string format(uint32_t number, int32_t code) {
  return texts::formatMessage(filesText(number), {texts::FormatArgument(code)});
}

}  // namespace

std::string_view filesText(uint32_t number) {
  return resources().text(number);
}

const ZelTextTable* filesTextTable() {
  return &kTable;
}

// Engine codes and 193 are checked before the sign test, so they get their own texts whatever
// their value.
std::string engineErrorText(int32_t code) {
  switch (code) {
    case FTERR_NOT_SUPPORTED:
      return std::string(filesText(n::kNotSupported));
    case FTERR_SIZE_MISMATCH:
      return std::string(filesText(n::kSizeMismatch));
    case FTERR_WRITE_TIMEOUT:
      return std::string(filesText(n::kWriteFailed));
    case FTERR_SEND:
      return std::string(filesText(n::kTransportFailed));
    case FTERR_EXCEPTION:
      return std::string(filesText(n::kException));
    case FTERR_REFUSED:
      return std::string(filesText(n::kTransportInit));
    case FTERR_TIMEOUT:
      return std::string(filesText(n::kNotResponding));
    case 193:
      return std::string(filesText(n::kNotExecutable));
    default:
      break;
  }
  // Any other zero or negative code gets the general failure text with the number, for example
  // "(-7)".
  if (code <= 0) return format(n::kOtherFailure, code);
  for (const SystemText& entry : kSystemTexts) {
    if (entry.code == code) return entry.text;
  }
  return format(n::kSystemError, code);
}

// The three permission codes give an empty string, and every code not listed gives the
// agent-not-located text.
std::string connectErrorText(int32_t code) {
  switch (code) {
    case ZEL_ERR_CHANNEL_HELD:
      return std::string(filesText(n::kSessionExists));
    case ZEL_ERR_LOCAL_MACHINE:
      return std::string(filesText(n::kLocalMachine));
    case ZEL_ERR_NO_AGENT:
      return std::string(filesText(n::kClientNotFound));
    case ZEL_ERR_BAD_ADDRESS:
      return std::string(filesText(n::kBadAddress));
    case ZEL_ERR_PERMISSION_UNAVAILABLE:
    case ZEL_ERR_PERMISSION_TIMED_OUT:
    case ZEL_ERR_PERMISSION_DENIED:
      return {};
    case ZEL_ERR_NO_CHANNEL_RIGHT:
      return std::string(filesText(n::kNoRights));
    case ZEL_ERR_AGENT_BUSY:
      return std::string(filesText(n::kAlreadyAccessed));
    default:
      return std::string(filesText(n::kAgentNotLocated));
  }
}

}  // namespace zel::ftbrowser
