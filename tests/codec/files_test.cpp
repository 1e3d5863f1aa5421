// Files read under a bound and the exclusive temporary file of a download,
// on real files in a folder of their own.
#include "codec/files.hpp"

#include "support/file_bytes.hpp"
#include "support/file_refusal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tolvane::codec {
namespace {

using testing::ExpectRefused;
using testing::FileRefusal;
using testing::ReadAll;
using testing::WriteAll;

namespace fs = std::filesystem;

class SafeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tolvane_safe_files_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  fs::path dir_;
};

// --- reading under a bound ---------------------------------------------------

TEST_F(SafeFiles, ReadsARegularFileUpToTheLimit) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  WriteAll(Path("all.bin"), all);
  EXPECT_EQ(ReadFileAtMost(Path("all.bin").string(), 256), all);  // exactly the limit
  fs::create_symlink(Path("all.bin"), Path("link.bin"));
  EXPECT_EQ(ReadFileAtMost(Path("link.bin").string(), 1000), all);  // the user's own link is followed
  WriteAll(Path("empty.bin"), "");
  EXPECT_EQ(ReadFileAtMost(Path("empty.bin").string(), 10, EmptyFile::Allow), "");
}

TEST_F(SafeFiles, RefusesWhatIsNotASmallRegularFileBeforeReading) {
  WriteAll(Path("big.bin"), std::string(257, 'x'));
  WriteAll(Path("empty.bin"), "");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directories(Path("folder"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  const FileRefusal cases[] = {
      {"one byte over the limit", Path("big.bin"), true, "257 bytes"},
      {"empty", Path("empty.bin"), false, "empty"},
      {"a FIFO (no writer: reading would wait forever)", Path("fifo"), false, "FIFO"},
      {"a directory", Path("folder"), false, "directory"},
      {"missing", Path("missing.bin"), false, "missing.bin"},
      {"a link to nothing", Path("dangling"), false, "dangling"},
  };
  for (const FileRefusal& c : cases) ExpectRefused(c, [](const std::string& path) { ReadFileAtMost(path, 256); });
}

// A 64 GiB sparse file is refused by its size: reading it would take
// minutes and all the memory there is, so an answer within seconds means
// nothing was read.
TEST_F(SafeFiles, AHugeSparseFileIsRefusedWithoutBeingRead) {
  const fs::path huge = Path("huge.bin");
  { std::ofstream(huge, std::ios::binary); }
  std::error_code ec;
  fs::resize_file(huge, std::uintmax_t{64} << 30, ec);
  if (ec) GTEST_SKIP() << "this file system has no sparse 64 GiB files: " << ec.message();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(ReadFileAtMost(huge.string(), 65521), std::length_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// --- the temporary file of a download -----------------------------------------

TEST_F(SafeFiles, ThePartFileIsCreatedFreshAndRenamedOntoTheTarget) {
  const fs::path target = Path("a.txt");
  WriteAll(target, "the old file");
  PartFile part = PartFile::Create(target.string());
  ASSERT_TRUE(part.IsOpen());
  EXPECT_EQ(part.Path(), target.string() + ".part");
  EXPECT_EQ((fs::status(part.Path()).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  part.Write("new ");
  part.Write(std::string("\0bytes", 6));
  EXPECT_EQ(part.Size(), 10u);
  EXPECT_EQ(ReadAll(target), "the old file") << "the target is replaced only at the end";
  part.Commit();
  EXPECT_FALSE(part.IsOpen());
  EXPECT_EQ(ReadAll(target), std::string("new \0bytes", 10));
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  part.Discard();  // nothing left to remove: the target stays
  EXPECT_TRUE(fs::exists(target));
}

// Whatever already has a temporary file's name (the user's own file, a
// link to another file, a link to nowhere, a folder) is neither opened,
// written through, truncated nor removed: the next free name is taken.
TEST_F(SafeFiles, WhatHoldsThePartNameIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& part, const fs::path& victim)> occupy;
  } cases[] = {
      {"the user's own file", [](const fs::path& part, const fs::path&) { WriteAll(part, "mine, keep it"); }},
      {"a link to another file",
       [](const fs::path& part, const fs::path& victim) {
         WriteAll(victim, "precious");
         fs::create_symlink(victim, part);
       }},
      {"a link to a file that does not exist", [](const fs::path& part, const fs::path& victim) {
         fs::create_symlink(victim, part);
       }},
      {"a folder", [](const fs::path& part, const fs::path&) { fs::create_directories(part / "inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const fs::path target = Path("t.bin");
    const fs::path taken = Path("t.bin.part");
    const fs::path victim = Path("victim.bin");
    c.occupy(taken, victim);
    const auto before = fs::symlink_status(taken).type();
    const std::string victimBefore = fs::exists(victim) ? ReadAll(victim) : "";
    const bool victimExisted = fs::exists(victim);
    const std::string takenBefore = fs::is_regular_file(fs::symlink_status(taken)) ? ReadAll(taken) : "";
    for (bool commit : {false, true}) {
      SCOPED_TRACE(commit ? "committed" : "discarded");
      PartFile part = PartFile::Create(target.string());
      EXPECT_EQ(part.Path(), target.string() + ".part.1");
      part.Write("sender's bytes");
      if (commit) {
        part.Commit();
        EXPECT_EQ(ReadAll(target), "sender's bytes");
      } else {
        part.Discard();
        EXPECT_FALSE(fs::exists(target));
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(target.string() + ".part.1")));
      EXPECT_EQ(fs::symlink_status(taken).type(), before);
      if (before == fs::file_type::regular) {
        EXPECT_EQ(ReadAll(taken), takenBefore);
      }
      EXPECT_EQ(fs::exists(victim), victimExisted);
      if (victimExisted) {
        EXPECT_EQ(ReadAll(victim), victimBefore);
      }
    }
  }
}

TEST_F(SafeFiles, TakesTheNextFreeNameAndGivesUpAfterTheBound) {
  const fs::path target = Path("n.bin");
  WriteAll(target.string() + ".part", "0");
  WriteAll(target.string() + ".part.1", "1");
  WriteAll(target.string() + ".part.2", "2");
  {
    PartFile part = PartFile::Create(target.string());
    EXPECT_EQ(part.Path(), target.string() + ".part.3");
  }  // dropped unfinished: removed
  EXPECT_FALSE(fs::exists(target.string() + ".part.3"));
  for (int i = 3; i < PartFile::kPartNameTries; ++i) WriteAll(target.string() + ".part." + std::to_string(i), "x");
  try {
    PartFile::Create(target.string());
    ADD_FAILURE() << "every name is taken, yet a file was created";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("taken"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadAll(target.string() + ".part"), "0");
  // No folder: refused at once, naming the cause.
  EXPECT_THROW(PartFile::Create(Path("no/such/folder/f.bin").string()), std::runtime_error);
}

// A temporary file that someone replaced under our name is not removed, and
// the replacement is not moved onto the target.
TEST_F(SafeFiles, OnlyTheFileWeCreatedIsRemovedOrRenamed) {
  const fs::path target = Path("r.bin");
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "discard");
    PartFile part = PartFile::Create(target.string());
    part.Write("ours");
    fs::remove(part.Path());
    WriteAll(part.Path(), "someone else's");
    if (commit) {
      EXPECT_THROW(part.Commit(), std::runtime_error);
    } else {
      part.Discard();
    }
    EXPECT_FALSE(part.IsOpen());
    EXPECT_EQ(ReadAll(target.string() + ".part"), "someone else's");
    EXPECT_FALSE(fs::exists(target));
    fs::remove(target.string() + ".part");
  }
}

TEST_F(SafeFiles, MovedPartFilesKeepOneOwner) {
  const fs::path target = Path("m.bin");
  PartFile a = PartFile::Create(target.string());
  const std::string path = a.Path();
  PartFile b = std::move(a);
  EXPECT_FALSE(a.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is specified
  a.Discard();
  EXPECT_TRUE(fs::exists(path));
  b.Write("x");
  PartFile c;
  c = std::move(b);
  c.Commit();
  EXPECT_EQ(ReadAll(target), "x");
  EXPECT_THROW(c.Write("y"), std::logic_error);
  EXPECT_THROW(c.Commit(), std::logic_error);
}

}  // namespace
}  // namespace tolvane::codec
