// The reboot dialog's remembered values: HKLM
// "SOFTWARE\Omrex\Korvane\Remote Control\Reboot\" "TimeoutString" (the
// time-out text last entered), "Prompt" (the message for the remote user)
// and "Save Settings" (1 when the values are to be saved).
#pragma once

#include <string>

namespace zel::reboot {

inline constexpr const char* kRebootKey = "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Reboot\\";

struct RebootSettings {
  std::string timeoutText;  // at most 15 characters
  std::string prompt;       // at most 255 characters
  bool save = false;
};

// Missing values read as empty and false. The texts are taken whatever their
// stored type, up to their first NUL and their limit.
RebootSettings readRebootSettings();
// Writes all three; false when the registry refused.
bool writeRebootSettings(const RebootSettings& settings);

}  // namespace zel::reboot
