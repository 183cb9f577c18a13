// Where the certificate library finds its files: registry values under
// HKLM "SOFTWARE\Omrex\KSX".
//
//   SOFTWARE\Omrex\KSX                      "Databases"   folder holding one
//                                                          folder of PEM files
//                                                          per database
//   SOFTWARE\Omrex\KSX\<application>        "Authority"   the authority's name
//   SOFTWARE\Omrex\KSX\<application>\<code> "Certificate" PEM file of the
//                                                          console's certificate
//                                           "Private Key" PEM file of its key
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zel::certlib {

inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Omrex\\KSX";
inline constexpr std::string_view kDatabasesValue = "Databases";
inline constexpr std::string_view kAuthorityValue = "Authority";
inline constexpr std::string_view kCertificateValue = "Certificate";
inline constexpr std::string_view kPrivateKeyValue = "Private Key";

std::string applicationKey(std::string_view application);
std::string credentialsKey(std::string_view application, std::string_view code);

// Whether the application has its key.
bool applicationKnown(std::string_view application);
std::optional<std::string> authorityName(std::string_view application);
// The console's certificate and key files.
std::optional<std::filesystem::path> certificateFile(std::string_view application,
                                                     std::string_view code);
std::optional<std::filesystem::path> privateKeyFile(std::string_view application,
                                                    std::string_view code);
// The folder of the database `name`; nothing when no databases are set up
// or the name is not a plain file name.
std::optional<std::filesystem::path> databaseFolder(std::string_view name);

}  // namespace zel::certlib
