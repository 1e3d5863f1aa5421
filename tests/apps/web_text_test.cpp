/*
 * Pins down the pure text functions behind the web page: sign-on error wording, buddy list
 * parsing, Base64 and image data URLs, and file name cleaning. Each test feeds literal inputs and
 * compares whole results where it can, so the wording and the fallbacks are fixed too. No server
 * or engine is involved.
 */
#include "apps/web_text.hpp"

#include <gtest/gtest.h>

namespace tolvane::app {
namespace {

TEST(WebText, SignOnFailuresAreToldByTheirCause) {
  EXPECT_EQ(LoginErrorText(5), "the screen name or the password is wrong (error 5)");
  EXPECT_EQ(LoginErrorText(1000), "the server refused the connection (error 1000)");
  EXPECT_EQ(LoginErrorText(1003), "the secure (TLS) connection failed (error 1003)");
  // The code is given in hex but shown in decimal: 0x18 reads as 24.
  EXPECT_EQ(LoginErrorText(0x18), "connecting too often: wait a few minutes (error 24)");
  EXPECT_EQ(LoginErrorText(77), "the server refused the sign-on (error 77)");
}

TEST(WebText, BuddyListTextIntoGroups) {
  const auto groups = ReadBuddyListText("Group [Friends]\r\nbob\r\ncarol\r\nGroup [Work]\r\ndave\r\n");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "Friends");
  EXPECT_EQ(groups[0].buddies, (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(groups[1].name, "Work");
  EXPECT_EQ(groups[1].buddies, (std::vector<std::string>{"dave"}));
  EXPECT_TRUE(ReadBuddyListText("").empty());
  // A name before any group line lands in a group with an empty name.
  const auto loose = ReadBuddyListText("eve\r\n");
  ASSERT_EQ(loose.size(), 1u);
  EXPECT_EQ(loose[0].name, "");
  EXPECT_EQ(ReadNameLines("a\r\nb c\r\n"), (std::vector<std::string>{"a", "b c"}));
}

TEST(WebText, IconsBecomeImagesOnlyWhenTheyAreImages) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  // FB FF splits into the six-bit values 62, 63 and 60, giving "+", "/" and "8", then one pad.
  EXPECT_EQ(Base64(std::string("\xFB\xFF", 2)), "+/8=");
  EXPECT_EQ(ImageDataUrl("GIF89a..."), "data:image/gif;base64," + Base64("GIF89a..."));
  // rfind from position 0 acts as a starts-with test.
  EXPECT_EQ(ImageDataUrl(std::string("\x89PNG\r\n\x1A\n....", 12)).rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(ImageDataUrl("\xFF\xD8\xFF\xE0").rfind("data:image/jpeg;", 0), 0u);
  EXPECT_EQ(ImageDataUrl("<svg onload=alert(1)>"), "");
  EXPECT_EQ(ImageDataUrl("<html>"), "");
  EXPECT_EQ(ImageDataUrl(""), "");
}

// Folders and leading dots go, risky characters become underscores, UTF-8 bytes stay, and a name
// left empty becomes "file".
TEST(WebText, FileNamesAreMadeSafe) {
  const std::pair<std::string, std::string> cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\bob\\x.txt", "x.txt"},
      {".hidden", "hidden"},
      {"a\"b;c\nd", "a_b_c_d"},
      {"", "file"},
      {"..", "file"},
      {"r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe) << name;
  EXPECT_EQ(SafeFileName(std::string(500, 'x')).size(), 200u);
}

}  // namespace
}  // namespace tolvane::app
