// Which addresses and links the launchers accept, and the viewer arguments
// they make of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launchers/launch_address.h"
#include "launchers/launch_url.h"

namespace zel::launchers {
namespace {

// An empty problem text means accepted: dotted IPv4, host names with hyphens, dots or underscores,
// host:2000, network:node forms in either case with an optional #socket, and a single letter.
TEST(LaunchAddress, AcceptsTheTransportsTextForms) {
  for (const char* address :
       {"10.1.2.3", "127.0.0.2", "10.1.2.0", "pc7", "pc7:2000", "PC-7.example.org", "my_pc",
        "00000001:00A0C9123456", "0000000a:00a0c9123456#1234", "a"}) {
    EXPECT_EQ(addressProblem(address), "") << address;
  }
}

TEST(LaunchAddress, RefusesOptionsMetacharactersAndMalformedTexts) {
  // The length 11 is given explicitly, so the NUL and the "-S" after it stay in the string; built
  // from the literal alone, the string would end at the NUL.
  const std::string nul("10.1.2.3\0-S", 11);
  // These are refused: the empty text, options, option text after whitespace, shell
  // metacharacters, quotes, slashes, percent escapes and spaces, the embedded NUL, an 82-character
  // name, the octet 300, and the ports 80, 200 and 20000 (while pc7:2000 above passes). Also
  // refused are leading or trailing dots or hyphens, an empty label, a non-hex or short
  // network:node form, a #socket on a plain name, non-ASCII bytes and a 64-character label.
  for (const std::string& address : std::vector<std::string>{"",
                                                             "-Sevil",
                                                             "-c\"File List:x\"",
                                                             "-L",
                                                             "-T1:00",
                                                             "10.1.2.3 -Sevil",
                                                             "10.1.2.3\t-L",
                                                             "a;reboot",
                                                             "a|b",
                                                             "a&b",
                                                             "$(id)",
                                                             "`id`",
                                                             "a'b",
                                                             "a\"b",
                                                             "a>b",
                                                             "a\\b",
                                                             "a/b",
                                                             "a%20b",
                                                             "a b",
                                                             nul,
                                                             std::string(82, 'a'),
                                                             "10.1.2.300",
                                                             "10.1.2.3:80",
                                                             "pc7:200",
                                                             "pc7:20000",
                                                             ".pc7",
                                                             "pc7.",
                                                             "a..b",
                                                             "-pc7",
                                                             "pc-",
                                                             "00000001:00A0C912345G",
                                                             "0000001:00A0C9123456",
                                                             "a#1",
                                                             "\xC3\xA9t\xC3\xA9",
                                                             std::string(64, 'a') + ".b"}) {
    const std::string problem = addressProblem(address);
    // printable is used in the failure note so that control bytes in the address show escaped in
    // the test output.
    EXPECT_NE(problem, "") << printable(address);
    // The message shows the address without its control bytes.
    EXPECT_EQ(problem.find('\0'), std::string::npos);
    // A tab, like the NUL, must not reach the message text.
    EXPECT_EQ(problem.find('\t'), std::string::npos);
  }
}

// Without a tool, "remote control" is used. The tool is quoted inside -c and the address is glued
// to -a as a single element, whatever characters it holds.
TEST(LaunchAddress, ViewerArgumentsKeepTheAddressOneArgument) {
  EXPECT_EQ(viewerArguments("10.1.2.3"),
            (std::vector<std::string>{"-c\"remote control\"", "-a10.1.2.3"}));
  EXPECT_EQ(viewerArguments("pc7:2000", "chat"),
            (std::vector<std::string>{"-c\"chat\"", "-apc7:2000"}));
  // toolName lowercases a known tool name and gives an empty string for text that carries anything
  // more, such as " -S".
  EXPECT_EQ(toolName("File Transfer"), "file transfer");
  EXPECT_EQ(toolName("file transfer -S"), "");
  // printable writes byte 0 and byte 0x7F as \x00 and \x7F. With a limit of 3, five x's become
  // "xxx" plus "...".
  EXPECT_EQ(printable(std::string("a\0\x7F", 3)), "a\\x00\\x7F");
  EXPECT_EQ(printable(std::string(5, 'x'), 3), "xxx...");
}

// The scheme is matched without case and a trailing slash is allowed. The tool value is decoded,
// with '+' or %20 giving a space, and then lowercased. %23 decodes to '#' inside an IPX address,
// and %70 to 'p', so "%70c7" names pc7.
TEST(LaunchUrl, AcceptedLinksNameAnAddressAndATool) {
  struct Case {
    const char* url;
    const char* address;
    const char* tool;
  };
  // Each case gives the URL, the expected address and the expected tool; the address is compared
  // after decoding.
  const Case cases[] = {
      {"zel://127.0.0.2", "127.0.0.2", "remote control"},
      {"zel://127.0.0.2/", "127.0.0.2", "remote control"},
      {"ZEL://pc7:2000", "pc7:2000", "remote control"},
      {"zel://pc7?tool=chat", "pc7", "chat"},
      {"zel://pc7/?tool=File+Transfer", "pc7", "file transfer"},
      {"zel://pc7?tool=remote%20execute", "pc7", "remote execute"},
      {"zel://0000000a:00a0c9123456%231234", "0000000a:00a0c9123456#1234", "remote control"},
      {"zel://%70c7", "pc7", "remote control"},
  };
  for (const Case& c : cases) {
    const LaunchParse parse = parseLaunchUrl(c.url);
    // On a failed parse the problem text is printed next to the URL.
    ASSERT_TRUE(parse.request) << c.url << ": " << parse.problem;
    EXPECT_EQ(parse.request->address, c.address) << c.url;
    EXPECT_EQ(parse.request->tool, c.tool) << c.url;
  }
}

// Each of these must leave request empty and give a problem text.
TEST(LaunchUrl, RefusesHostileAndForeignLinks) {
  // Nine characters are kept, so the NUL sits between 'a' and 'b'.
  const std::string nulInside("zel://a\0b", 9);
  // Refused are: other or incomplete schemes, a missing host, options hidden by encoding (%2D,
  // %20, '+', %00), a raw NUL, encoded newline or semicolon, malformed escapes, user info, a path,
  // a fragment, unknown or extra query keys, an empty or unknown tool, quote injection in the
  // tool, and overlong hosts or tools.
  for (const std::string& url :
       std::vector<std::string>{"",
                                "zel:",
                                "zel:/10.1.2.3",
                                "zel:10.1.2.3",
                                "zelx://10.1.2.3",
                                "http://10.1.2.3",
                                "file:///etc/passwd",
                                "javascript:alert(1)",
                                "zel://",
                                "zel://-Sevil",
                                "zel://%2DSevil",
                                "zel://10.1.2.3%20-Sevil",
                                "zel://10.1.2.3+-Sevil",
                                "zel://10.1.2.3%00-S",
                                nulInside,
                                "zel://a%0Ab",
                                "zel://a%3Bid",
                                "zel://$(id)",
                                "zel://a%",
                                "zel://a%4",
                                "zel://a%zz",
                                "zel://user@pc7",
                                "zel://pc7/path",
                                "zel://pc7#frag",
                                "zel://pc7?x=1",
                                "zel://pc7?tool=",
                                "zel://pc7?tool=evil",
                                "zel://pc7?tool=chat&x=1",
                                "zel://pc7?tool=chat%22%20-Sx",
                                "zel://" + std::string(100, 'a'),
                                "zel://pc7?tool=" + std::string(3000, 'c')}) {
    const LaunchParse parse = parseLaunchUrl(url);
    EXPECT_FALSE(parse.request) << printable(url);
    EXPECT_NE(parse.problem, "") << printable(url);
  }
}

}  // namespace
}  // namespace zel::launchers
