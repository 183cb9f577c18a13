/*
 * Keeps a small certificate authority in one folder. makeAuthority creates the folder layout, a
 * key and a self-signed certificate, then records the absolute folder as the Databases value and
 * the name as the application's Authority value. issueCertificate reads that certificate and key
 * back from the folder and signs a new holder's certificate with them, so it fails with "no
 * authority" until makeAuthority has run for the same folder. issueConsole and issueAgent pick the
 * file paths and validity window and call issueCertificate; issueConsole also writes its file
 * paths to the registry for the library to find. Each function returns empty text on success and a
 * message otherwise.
 */
#include "certlib/test_authority.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "certlib/ksx_crypto.h"
#include "certlib/ksx_interface.h"
#include "certlib/ksx_settings.h"
#include "platform/registry/registry.h"

namespace zel::certlib {

namespace {

using registry::Hive;

// Seconds in a day; every validity window is now plus or minus whole multiples of it.
constexpr std::time_t kDay = 24 * 60 * 60;

std::filesystem::path authorityKeyFile(const std::filesystem::path& folder) {
  return folder / "private" / "authority.key";
}

// Makes `path` with its parents; `owner` folders are closed to others.
bool makeFolder(const std::filesystem::path& path, bool ownerOnly) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return false;
  // The mode is set only when asked for, so the trusted and issued folders keep the process's
  // default; a failed chmod counts as failure.
  return !ownerOnly || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::filesystem::path authorityCertificateFile(const std::filesystem::path& folder) {
  return folder / KSX_DATABASE_TRUSTED / "authority.pem";
}

std::string makeAuthority(const std::filesystem::path& folder, const std::string& name) {
  if (name.empty()) return "the authority needs a name";
  // Made absolute because this path is stored in the registry and must still resolve from another
  // working directory.
  const std::filesystem::path absolute = std::filesystem::absolute(folder);
  if (!makeFolder(absolute / KSX_DATABASE_TRUSTED, false) ||
      !makeFolder(absolute / KSX_DATABASE_ISSUED, false) ||
      !makeFolder(absolute / "private", true)) {
    return "cannot make the folders in " + absolute.string();
  }
  Key key = makeKey();
  const std::time_t now = std::time(nullptr);
  // Self-signed: there is no issuer certificate and it is signed by its own key. Validity starts a
  // day back and runs 3650 days on, so a clock up to a day behind still sees it valid. A failed
  // makeKey goes straight to the failure below.
  Certificate certificate = key ? makeCertificate(name, key.get(), nullptr, key.get(), now - kDay,
                                                  now + 3650 * kDay, true)
                                : nullptr;
  if (!certificate) return "cannot make the authority's certificate";
  if (!writePrivateKey(authorityKeyFile(absolute), key.get()) ||
      !writeCertificate(authorityCertificateFile(absolute), certificate.get())) {
    return "cannot write the authority's files in " + absolute.string();
  }
  ::chmod(authorityCertificateFile(absolute).c_str(), 0644);
  // The registry is written only after both files exist, so the library is never pointed at a
  // folder without an authority.
  if (registry::writeText(Hive::kLocalMachine, kSettingsKey, kDatabasesValue, absolute.string()) !=
          registry::Status::kOk ||
      registry::writeText(Hive::kLocalMachine, applicationKey(KSX_APPLICATION_ID), kAuthorityValue,
                          name) != registry::Status::kOk) {
    return "cannot record the authority in the registry";
  }
  return {};
}

std::string issueCertificate(const std::filesystem::path& folder, const std::string& holder,
                             std::time_t from, std::time_t to, const IssuedFiles& files) {
  // Only the first certificate in the file is used as issuer.
  std::vector<Certificate> authority = readCertificates(authorityCertificateFile(folder));
  Key authorityKey = readPrivateKey(authorityKeyFile(folder));
  if (authority.empty() || !authorityKey) return "no authority in " + folder.string();
  // The parent folders of both files are made without owner-only mode.
  if (!makeFolder(files.certificate.parent_path(), false) ||
      !makeFolder(files.privateKey.parent_path(), false)) {
    return "cannot make the folder for " + files.certificate.string();
  }
  Key key = makeKey();
  Certificate certificate = key ? makeCertificate(holder, key.get(), authority.front().get(),
                                                  authorityKey.get(), from, to, false)
                                : nullptr;
  if (!certificate) return "cannot make the certificate of " + holder;
  if (!writePrivateKey(files.privateKey, key.get()) ||
      !writeCertificate(files.certificate, certificate.get())) {
    return "cannot write the files of " + holder;
  }
  return {};
}

std::string issueConsole(const std::filesystem::path& folder, int days) {
  const std::filesystem::path absolute = std::filesystem::absolute(folder);
  const IssuedFiles files{absolute / "console" / "console.pem",
                          absolute / "console" / "console.key"};
  const std::time_t now = std::time(nullptr);
  // With days -2, from is now minus 3 days and to is now minus 2 days, a window wholly in the
  // past; with 30, from is a day back and to is 30 days on.
  const std::time_t from = days >= 0 ? now - kDay : now + (days - 1) * kDay;
  const std::time_t to = days >= 0 ? now + days * kDay : now + days * kDay;
  if (std::string failure = issueCertificate(absolute, "console", from, to, files);
      !failure.empty()) {
    return failure;
  }
  // Recorded under the application's credentials key only after both files are written;
  // certificateFile and privateKeyFile read these values.
  const std::string key = credentialsKey(KSX_APPLICATION_ID, KSX_APPLICATION_CODE);
  if (registry::writeText(Hive::kLocalMachine, key, kCertificateValue,
                          files.certificate.string()) != registry::Status::kOk ||
      registry::writeText(Hive::kLocalMachine, key, kPrivateKeyValue, files.privateKey.string()) !=
          registry::Status::kOk) {
    return "cannot record the console's certificate in the registry";
  }
  return {};
}

std::string issueAgent(const std::filesystem::path& folder, const std::string& machine, int days,
                       IssuedFiles* made) {
  // Only '/' is refused, because the name becomes a file name under agents.
  if (machine.empty() || machine.find('/') != std::string::npos) return "a plain machine name";
  const std::filesystem::path absolute = std::filesystem::absolute(folder);
  const IssuedFiles files{absolute / "agents" / (machine + ".pem"),
                          absolute / "agents" / (machine + ".key")};
  const std::time_t now = std::time(nullptr);
  std::string failure = issueCertificate(absolute, machine, now - kDay, now + days * kDay, files);
  // made is filled only on success, and it may be null.
  if (failure.empty() && made != nullptr) *made = files;
  return failure;
}

}  // namespace zel::certlib
