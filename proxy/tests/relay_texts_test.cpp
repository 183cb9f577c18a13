// The proxy's texts by number, and their translation from the catalogue
// with the suffix "relay" beside the program.
#include "proxy/relay_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zel::proxy {
namespace {

// Each listed number must give exactly that built-in English text; numbers 2 and 7 have none and
// must come back as an empty string.
TEST(RelayTexts, NumbersOfTheBuiltInTable) {
  const RelayTexts texts;
  const struct {
    uint32_t number;
    const char* text;
  } table[] = {
      {1, "Unable to initialize threads."},
      {3, "Trying to connect to %s using TCP"},
      {4, "The agent on %s was contacted using TCP."},
      {5, "TCP was present on only one port."},
      {6, "No TCP agent found.  Trying to contact the agent on %s using UDP."},
      {8, "Receive failed: %d."},
      {9, "Received an invalid header."},
      {10, "TNMP receive failed: %d."},
      {11, "Disconnected from the view port."},
      {12, "TNMP send failed: %d."},
      {13, "TNMP received an invalid header"},
      {14, "%s refused the TCP connection on port %d."},
      {15, "The TCP connection to %s timed out."},
      {2, ""},
      {7, ""},
  };
  for (const auto& entry : table) {
    EXPECT_EQ(texts.text(entry.number), entry.text) << entry.number;
  }
  // format fills the placeholder of text 8 with the given argument, so the %d becomes 104.
  EXPECT_EQ(texts.format(8, {104}), "Receive failed: 104.");
}

TEST(RelayTexts, ACatalogueOfTheSameLanguageTranslates) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("zel-relay-texts-" + std::to_string(getpid()));
  // The process id in the directory name keeps concurrent runs of this test from sharing catalogue
  // files.
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "DEArelay.cat") << "11\tVom Ansichtsanschluss getrennt.\n";
  // A catalogue without the relay suffix carries the same number 11; the expectation below shows
  // that it is ignored.
  std::ofstream(directory / "DEUlink.cat") << "11\tnot the proxy's\n";
  setenv("ZEL_LANGUAGE", "DEU", 1);
  const RelayTexts texts(directory);
  // The variable is removed right after construction, so the expectations that follow show the
  // language is taken when the texts object is built.
  unsetenv("ZEL_LANGUAGE");
  EXPECT_EQ(texts.text(11), "Vom Ansichtsanschluss getrennt.");
  EXPECT_EQ(texts.text(9), "Received an invalid header.") << "missing texts stay English";
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace zel::proxy
