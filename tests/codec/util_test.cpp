// Names, random numbers, files and text search.
#include "codec/files.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "codec/text.hpp"


#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace tolvane::codec {
namespace {

namespace fs = std::filesystem;

// Names are compared in a form without spaces and in lower case. Other characters stay, so a tab
// or an underscore still makes two names differ.
TEST(NormalizeName, Cases) {
  EXPECT_EQ(NormalizeName("My Buddy "), "mybuddy");
  EXPECT_EQ(NormalizeName("  A  B  "), "ab");
  EXPECT_EQ(NormalizeName(""), "");
  EXPECT_EQ(NormalizeName("chat_Join"), "chat_join");
  EXPECT_EQ(NormalizeName("a\tb"), "a\tb");  // only character 32 is removed
}

TEST(SameName, Cases) {
  EXPECT_TRUE(SameName("My Buddy", "mybuddy"));
  EXPECT_TRUE(SameName("Al Ice", "alice"));
  EXPECT_FALSE(SameName("alice", "alicia"));
  // Compared in place: each side a prefix of the other, spaces at either end,
  // only spaces, and the answer NormalizeName gives in every case.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"alic", "alice", false}, {"alice", "alic", false}, {" alice ", "ALICE", true}, {"alice  ", "a l i c e", true},
      {"   ", "", true},        {"", "a", false},         {"Bob1", "bob2", false},    {"b o b", "bobb", false},
  };
  // The first check fixes the answer and the second ties it to NormalizeName. SameName has its own
  // comparison, so a change to either function must keep the two in step.
  for (const auto& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(SameName(c.a, c.b), NormalizeName(c.a) == NormalizeName(c.b)) << c.a << " / " << c.b;
  }
}

TEST(IsValidScreenName, Cases) {
  // IsValidScreenName edits its argument, so the lambda takes a copy that a string literal can
  // initialise.
  auto valid = [](std::string s) { return IsValidScreenName(s); };
  EXPECT_FALSE(valid("ab"));
  EXPECT_TRUE(valid("abc"));
  EXPECT_FALSE(valid("abc def"));
  // Sixteen characters is the upper limit and three the lower; only letters and digits pass.
  EXPECT_TRUE(valid("abcdefgh12345678"));
  EXPECT_FALSE(valid("abcdefgh123456789"));
  EXPECT_TRUE(valid("ABC123"));
  EXPECT_FALSE(valid("ab_c"));
  // The literal is split because c is a hex digit and would otherwise be read as part of the \xE9
  // escape.
  EXPECT_FALSE(valid("ab\xE9" "c"));
  EXPECT_FALSE(valid(""));
}

// The NUL bytes are removed before the length is checked: the three bytes of t shrink to two and
// fail. The string is changed even when the answer is false, so callers must not expect their
// input back. The explicit sizes keep the literals from ending at their first NUL.
TEST(IsValidScreenName, RemovesNulBytesInPlace) {
  std::string s("a\0l\0ice\0", 8);
  EXPECT_TRUE(IsValidScreenName(s));
  EXPECT_EQ(s, "alice");
  std::string t("ab\0", 3);
  EXPECT_FALSE(IsValidScreenName(t));
  EXPECT_EQ(t, "ab");
}

TEST(NewMessageCookie, EightBytesEndingInZeros) {
  for (int i = 0; i < 100; ++i) {
    std::string c = NewMessageCookie();
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c.substr(6), std::string(2, '\0'));
  }
}

// At most six of the eight bytes vary, since the last two are zero. Even so, a thousand cookies in
// a row must not repeat.
TEST(NewMessageCookie, ConsecutiveCallsDiffer) {
  std::string a = NewMessageCookie();
  std::string b = NewMessageCookie();
  EXPECT_NE(a, b);
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(NewMessageCookie());
  EXPECT_EQ(seen.size(), 1000u);
}

// Generators seeded alike in each thread would give equal bytes. Each thread writes only its own
// string, and both are joined before the comparison, so there is no data race.
TEST(NewMessageCookie, ThreadsDrawDifferentStreams) {
  std::string a, b;
  std::thread t1([&] { a = RandomBytes(16); });
  std::thread t2([&] { b = RandomBytes(16); });
  t1.join();
  t2.join();
  EXPECT_NE(a, b);
}

TEST(RandomBytes, Lengths) {
  EXPECT_EQ(RandomBytes(2).size(), 2u);
  EXPECT_EQ(RandomBytes(0), "");
  // This length is above 32767, the largest signed 16-bit value.
  EXPECT_EQ(RandomBytes(40000).size(), 40000u);  // no 16-bit counter limit
}

// With even draws, the chance that one given value is missing after 20000 bytes is
// (255/256)^20000, far too small to make the test unsteady.
TEST(RandomBytes, CoversAllByteValues) {
  std::set<unsigned char> seen;
  for (unsigned char c : RandomBytes(20000)) seen.insert(c);
  EXPECT_EQ(seen.size(), 256u);
}

TEST(RandomInRange, InclusiveBounds) {
  EXPECT_EQ(RandomInRange(5, 5), 5);
  std::set<long long> seen;
  for (int i = 0; i < 2000; ++i) {
    long long v = RandomInRange(-2, 1);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 1);
    seen.insert(v);
  }
  // Both ends belong to the range, so -2, -1, 0 and 1 must each turn up at least once.
  EXPECT_EQ(seen.size(), 4u);
  for (int i = 0; i < 100; ++i) {
    long long v = RandomInRange(0, 255);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 255);
  }
}

// Gives each test its own empty directory. The process id and the test name are in its path, so
// tests running in parallel processes do not touch each other's files.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tolvane_codec_files_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overloads keep a failed clean-up from throwing out of TearDown. Owner rights
    // are restored first because deleting entries needs write access to the directory.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Only builds the path; nothing is created, so tests also use it for names that must not exist.
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// A missing file reads as empty, just like an existing file of no bytes; a caller that cares has
// to check for existence itself.
TEST_F(FilesTest, MissingPathGivesEmpty) {
  EXPECT_EQ(ReadFileBytes(Path("nothing.bin")), "");
  EXPECT_EQ(ReadFileBytes(Path("no/such/dir/file")), "");
}

TEST_F(FilesTest, ThreeByteFileOnce) {
  // A NUL and a CR LF pair would reveal C-string handling or text-mode translation. The explicit
  // size of 3 keeps the leading NUL from making the string empty.
  const std::string bytes("\x00\x0D\x0A", 3);
  WriteFileBytes(Path("three.bin"), bytes);
  EXPECT_EQ(fs::file_size(Path("three.bin")), 3u);
  EXPECT_EQ(ReadFileBytes(Path("three.bin")), bytes);
}

TEST_F(FilesTest, EmptyFileGivesEmpty) {
  WriteFileBytes(Path("empty.bin"), "");
  EXPECT_TRUE(fs::exists(Path("empty.bin")));
  EXPECT_EQ(ReadFileBytes(Path("empty.bin")), "");
}

// The second write is shorter, so leftovers of the first would show if the file were not
// truncated.
TEST_F(FilesTest, WriteReplacesTheWholeFile) {
  WriteFileBytes(Path("f.bin"), std::string(1000, 'x'));
  WriteFileBytes(Path("f.bin"), "ab");
  EXPECT_EQ(ReadFileBytes(Path("f.bin")), "ab");
}

TEST_F(FilesTest, AllByteValuesSurvive) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  WriteFileBytes(Path("all.bin"), all);
  EXPECT_EQ(ReadFileBytes(Path("all.bin")), all);
}

// A path that exists but cannot be read throws, unlike a missing one, which gives an empty string.
TEST_F(FilesTest, UnreadablePathsThrow) {
  EXPECT_THROW(ReadFileBytes(dir_.string()), std::runtime_error);  // a directory
  WriteFileBytes(Path("locked.bin"), "abc");
  fs::permissions(Path("locked.bin"), fs::perms::none);
  // The superuser can read a file whatever its permission bits say, so the check would fail there.
  if (::geteuid() != 0) {
    EXPECT_THROW(ReadFileBytes(Path("locked.bin")), std::runtime_error);
  }
}

TEST_F(FilesTest, WriteFailureThrows) {
  // Missing parent directories are not created.
  EXPECT_THROW(WriteFileBytes(Path("no/such/dir/file"), "x"), std::runtime_error);
  EXPECT_THROW(WriteFileBytes(dir_.string(), "x"), std::runtime_error);
}

// Markers match in either case, while the text between them keeps its own. The end marker is
// searched for only behind the start marker, so "abab" with two equal markers gives an empty text.
// Empty also stands for a marker that was not found.
TEST(TextBetween, Cases) {
  EXPECT_EQ(TextBetween("<HTML>hi</HTML>", "<html>", "</html>"), "hi");
  EXPECT_EQ(TextBetween("xx<Binary>Data</BINARY>", "<binary>", "</binary>"), "Data");
  EXPECT_EQ(TextBetween("a[]b", "[", "]"), "");
  EXPECT_EQ(TextBetween("end] start[", "[", "]"), "");  // end marker only before the start
  EXPECT_EQ(TextBetween("no markers", "[", "]"), "");
  EXPECT_EQ(TextBetween("[open", "[", "]"), "");
  EXPECT_EQ(TextBetween("A=1;B=2;", "b=", ";"), "2");
  EXPECT_EQ(TextBetween("[a][b]", "[", "]"), "a");  // first markers win
  EXPECT_EQ(TextBetween("abab", "ab", "ab"), "");
  EXPECT_EQ(TextBetween("", "a", "b"), "");
}

}  // namespace
}  // namespace tolvane::codec
