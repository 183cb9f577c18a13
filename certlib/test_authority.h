// A certificate authority for testing and small installations, kept in one
// folder: the authority's certificate in the database "CBA_TL_DB", its key
// beside the databases, the console's certificate and key, and agents'
// certificates and keys. Setting up also points the certificate library's
// registry values at the folder.
//
//   <folder>/CBA_TL_DB/authority.pem     the authority's certificate
//   <folder>/CBA_EH_DB/                  (empty; for certificates issued here)
//   <folder>/private/authority.key       the authority's key (owner only)
//   <folder>/console/console.pem, .key   the console's credentials
//   <folder>/agents/<machine>.pem, .key  an agent's credentials
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace zel::certlib {

struct IssuedFiles {
  std::filesystem::path certificate;
  std::filesystem::path privateKey;
};

// Makes a new authority `name` in `folder` (replacing one made before) and
// records the folder and the authority's name in the registry. Empty text
// on success, else why it failed.
std::string makeAuthority(const std::filesystem::path& folder, const std::string& name);

// Issues a certificate for `holder` from the authority in `folder`, valid
// from `from` to `to`, into `files`.
std::string issueCertificate(const std::filesystem::path& folder, const std::string& holder,
                             std::time_t from, std::time_t to, const IssuedFiles& files);

// The console's credentials (valid `days` days from now, or, with a
// negative `days`, expired as many days ago), recorded in the registry.
std::string issueConsole(const std::filesystem::path& folder, int days);
// An agent's credentials for the machine `machine`, valid `days` days.
std::string issueAgent(const std::filesystem::path& folder, const std::string& machine, int days,
                       IssuedFiles* made = nullptr);

std::filesystem::path authorityCertificateFile(const std::filesystem::path& folder);

}  // namespace zel::certlib
