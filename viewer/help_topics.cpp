/*
 * Picks the file that Help Topics opens and turns it into a file URL. The help file is searched in
 * three steps: the exact language, then any three-letter code sharing its first two letters, then
 * ENU. Only when none of these is a regular file does the URL point at README.md, with
 * kManualSection as its fragment.
 */
#include "viewer/help_topics.h"

#include <string>

namespace zel::viewer {

namespace {

constexpr std::string_view kHelpFileSuffix = "viewerhelp.html";

std::filesystem::path languageHelpFile(const std::filesystem::path& directory,
                                       std::string_view language) {
  std::error_code ec;
  // With language DEU, the exact name tried first is DEUviewerhelp.html.
  std::filesystem::path file = directory / (std::string(language) + std::string(kHelpFileSuffix));
  if (std::filesystem::is_regular_file(file, ec)) return file;
  // A directory that cannot be read sets ec, and the loop runs zero times.
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    // Any three letters plus the suffix match when the first two letters agree, case-sensitively.
    // So DEA would do for DEU, and the first match in directory order wins.
    if (name.size() == 3 + kHelpFileSuffix.size() && name.compare(0, 2, language, 0, 2) == 0 &&
        name.ends_with(kHelpFileSuffix) && entry.is_regular_file(ec)) {
      return entry.path();
    }
  }
  file = directory / ("ENU" + std::string(kHelpFileSuffix));
  return std::filesystem::is_regular_file(file, ec) ? file : std::filesystem::path();
}

QUrl fileUrl(const std::filesystem::path& file) {
  return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

}  // namespace

QUrl helpTopicsUrl(const std::filesystem::path& programDirectory, std::string_view language) {
  if (const std::filesystem::path help = languageHelpFile(programDirectory, language);
      !help.empty()) {
    return fileUrl(help);
  }
  const std::filesystem::path manual = programDirectory / "README.md";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(manual, ec)) return {};
  QUrl url = fileUrl(manual);
  url.setFragment(
      QString::fromUtf8(kManualSection.data(), static_cast<qsizetype>(kManualSection.size())));
  return url;
}

}  // namespace zel::viewer
