// Where Help > Help Topics (and F1) leads: the viewer's help file in the
// user's language beside the program ("<LLL>viewerhelp.html", else one of the
// same language, else the English one), or else the manual beside the program
// (README.md, which the build and the installation put there) at its part for
// operators. The desktop's browser shows it.
#pragma once

#include <QUrl>
#include <filesystem>
#include <string_view>

namespace zel::viewer {

// The manual's part for operators.
inline constexpr std::string_view kManualSection = "quick-start";

// An empty URL when there is neither a help file nor the manual.
QUrl helpTopicsUrl(const std::filesystem::path& programDirectory, std::string_view language);

}  // namespace zel::viewer
