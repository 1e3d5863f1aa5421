// Hostile files, users and web servers against buddy icons, through the
// facade on in-memory sockets with the manual clock: icon files that are
// not small regular files, icons filed under the wrong user, a web server
// that never finishes its reply.
#include "e2e/hostile_peers.hpp"
#include "icons/icon_captures.hpp"
#include "icons/icon_packets.hpp"
#include "signon/signon_flow.hpp"
#include "support/file_refusal.hpp"

#include <tolvane/event_lines.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVANE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVANE_TEST_SANITIZED 1
#endif

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace snac = codec::snac;
using Lines = std::vector<std::string>;

constexpr auto kFetchTime = 15s;  // iconFetchSeconds by default
constexpr int kIcon = kIconSocketIndex;

class IconFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SignOnToMain(h);
    dir_ = fs::temp_directory_path() / ("tolvane-hostile-icons-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  EngineHarness h;
  fs::path dir_;
};

// --- 4: the icon file is looked at before it is read ---------------------------

TEST_F(IconFiles, WhatIsNotASmallRegularFileIsRefusedAtOnce) {
  { std::ofstream(Path("empty.gif"), std::ios::binary); }
  { std::ofstream(Path("big.gif"), std::ios::binary) << std::string(65522, 'x'); }
  ASSERT_EQ(::mkfifo(Path("fifo.gif").c_str(), 0600), 0);
  fs::create_directories(Path("folder.gif"));
  const FileRefusal cases[] = {
      {"empty", Path("empty.gif"), false, "empty"},
      {"one byte over the limit", Path("big.gif"), true, "65521"},
      {"a FIFO nobody writes to", Path("fifo.gif"), false, "fifo.gif"},
      {"a directory", Path("folder.gif"), false, "folder.gif"},
  };
  for (const FileRefusal& c : cases) {
    ExpectRefused(c, [&](const std::string& path) { h.engine().UpdateBuddyIcon(path, true); });
    EXPECT_EQ(h.TakeSnacs(1), std::vector<std::string>{}) << "an icon item went out";
    EXPECT_EQ(h.TakeEvents(), Lines{});
  }
}

// A 4 GiB sparse icon file: read whole it takes 4 GiB of memory.  The call
// runs in a child process whose address space has room for little more than
// it holds (256 MiB), so reading the file stops there instead of taking the
// machine's memory; the child's peak resident size tells whether it read.
// Refusing the file by its size, reading nothing, is what must happen.
TEST_F(IconFiles, AHugeSparseFileIsRefusedWithoutBeingRead) {
#ifdef TOLVANE_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for an address-space limit";
#else
  const fs::path huge = Path("huge.gif");
  { std::ofstream(huge, std::ios::binary); }
  std::error_code ec;
  fs::resize_file(huge, std::uintmax_t{4} << 30, ec);
  if (ec) GTEST_SKIP() << "this file system has no sparse 4 GiB files: " << ec.message();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);  // bounded whatever happens
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    const struct rlimit limit {room, room};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(5);
    // The child's peak resident size grows by what the call reads.
    const auto peakKiB = [] {
      struct rusage usage {};
      ::getrusage(RUSAGE_SELF, &usage);
      return usage.ru_maxrss;
    };
    const long before = peakKiB();
    int outcome = 0;
    try {
      h.engine().UpdateBuddyIcon(huge.string(), true);
      outcome = 4;
    } catch (const std::length_error&) {
      outcome = 0;
    } catch (const std::bad_alloc&) {
      outcome = 2;
    } catch (...) {
      outcome = 3;
    }
    if (peakKiB() - before > 64 * 1024) outcome = 2;
    ::_exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                 << "): reading took more than a minute";
  ASSERT_NE(WEXITSTATUS(status), 5) << "no address-space limit could be set";
  EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2   ? "the file was read into memory (64 MiB or more) before its size was checked"
                                        : WEXITSTATUS(status) == 4 ? "taken without an error"
                                                                   : "another error than std::length_error");
#endif
}

// --- 6: an icon is filed only under the user it came from ------------------------

// A channel-2 message with the buddy-icon capability from sender: the icon
// behind the 12 bytes of checksum, length and time in its TLV 0x2711.
std::string IconRendezvous(const std::string& sender, const std::string& icon) {
  return Rendezvous(0, Hex("01 02 03 04 05 06 07 08"), sender, "09461346-4C7F-11D1-8222-444553540000",
                    codec::MakeTLV(0x000A, Hex("00 01")) +
                        codec::MakeTLV(0x2711, Hex("00 00 12 34 00 00 00 23 41 00 00 00") + icon));
}

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

TEST(IconOwners, AnUnsolicitedIconIsReportedUnderItsSender) {
  EngineHarness h;
  SignOnToMain(h);
  h.engine().GetBuddyIcon("quinn", "icons.test", 8080);
  h.net().CompleteConnect(kIcon);
  h.net().TakeSent(kIcon);
  h.DeliverSnac(1, IconRendezvous("rita", "GIF89a rita's"));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingBuddyIcon\trita\tGIF89a rita's"}) << "filed under quinn";
  // quinn's own answer still completes quinn's request.
  h.Deliver(kIcon, Ok("GIF89a quinn's"));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingBuddyIcon\tquinn\tGIF89a quinn's"});
  // Asked of quinn by rendezvous, an icon from rita is still rita's.
  h.engine().SendIconRequest("quinn");
  h.TakeSnacs(1);
  h.DeliverSnac(1, IconRendezvous("rita", "GIF89a again"));
  EXPECT_EQ(h.TakeEvents(), Lines{"IncomingBuddyIcon\trita\tGIF89a again"});
}

// The buddy-art service answers one download at a time: an answer naming
// another user, or the user with another hash, does not complete it.
TEST(IconOwners, ADownloadCompletesOnlyWithTheAnswerForItsUserAndHash) {
  struct Case {
    const char* what;
    std::string name;
    std::string hash;
  } strays[] = {{"another user", "ben", "amyhash"}, {"another hash", "amy", "otherhash"}};
  for (const Case& c : strays) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    SignOnToMain(h);
    h.DeliverSnac(1, Snac(snac::kBuddyArrived, codec::PrefixByteLen("amy") + Hex("00 00 00 01") +
                                                   codec::MakeTLV(0x001D, Hex("00 01 01") + codec::PrefixByteLen("amyhash"))));
    h.TakeEvents();
    h.engine().GetBuddyIcon("amy");
    const std::vector<std::string> sent = OpenCapturedBart(h, 2, kNewest, "bob");
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent.back(), icons::BuildIconDownload("amy", "amyhash"));
    h.TakeEvents();
    const auto reply = [](const std::string& name, const std::string& hash, const std::string& icon) {
      return Snac(snac::kBartDownloadReply, codec::PrefixByteLen(name) + Hex("00 01 01") + codec::PrefixByteLen(hash) +
                                                codec::IntToWord(static_cast<std::uint16_t>(icon.size())) + icon);
    };
    h.DeliverSnac(2, reply(c.name, c.hash, "GIF89a forged"));
    for (const std::string& e : h.TakeEvents()) {
      EXPECT_EQ(e.find("\tamy\t"), std::string::npos) << "filed as amy's: " << e;
      EXPECT_NE(e, "IncomingNoIcon\tamy") << "amy's request ended by another's answer";
    }
    h.DeliverSnac(2, reply("amy", "amyhash", "GIF89a amy's"));
    EXPECT_EQ(h.TakeEvents(), Lines{"IncomingBuddyIcon\tamy\tGIF89a amy's"});
  }
}

// --- 8: the web fetch has a time limit ------------------------------------------

TEST(IconFetchTime, AFetchThatNeverEndsFailsAfterTheFetchTime) {
  struct Case {
    const char* what;
    bool connects;
    std::string trickle;  // sent a byte a second
    std::string at_once;  // sent at once after the connect
  } cases[] = {
      {"the connect never completes", false, "", ""},
      {"headers a byte a second", true, "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nX-Slow: aaaaaaaaaaaaaaa", ""},
      {"headers, then nothing", true, "", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
      {"half a body, then nothing", true, "", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nGIF89a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    SignOnToMain(h);
    h.engine().GetBuddyIcon("bob", "icons.test", 8080);
    const int closes = h.net().CloseCount(kIcon);
    if (c.connects) {
      h.net().CompleteConnect(kIcon);
      h.net().TakeSent(kIcon);
    }
    if (!c.at_once.empty()) h.Deliver(kIcon, c.at_once);
    auto elapsed = 0s;
    for (std::size_t i = 0; i < c.trickle.size() && elapsed < kFetchTime - 1s; ++i, elapsed += 1s) {
      h.Deliver(kIcon, c.trickle.substr(i, 1));
      h.net().AdvanceClock(1s);
    }
    h.net().AdvanceClock(kFetchTime - 1s - elapsed);
    EXPECT_EQ(h.TakeEvents(), Lines{}) << "not before the fetch time";
    h.net().AdvanceClock(1s);
    const Lines events = h.TakeEvents();
    ASSERT_EQ(events.size(), 1u) << "no outcome: " << ::testing::PrintToString(events);
    EXPECT_EQ(events[0].rfind("Error\tBART ERROR:", 0), 0u) << events[0];
    EXPECT_GT(h.net().CloseCount(kIcon), closes) << "the icon socket is still held";
    // The next fetch goes through.
    h.engine().GetBuddyIcon("carl", "icons.test", 8080);
    h.net().CompleteConnect(kIcon);
    h.net().TakeSent(kIcon);
    h.Deliver(kIcon, Ok("GIF89a"));
    EXPECT_EQ(h.TakeEvents(), Lines{"IncomingBuddyIcon\tcarl\tGIF89a"});
    h.net().AdvanceClock(kFetchTime);
    EXPECT_EQ(h.TakeEvents(), Lines{}) << "a finished fetch's time limit still runs";
  }
}

// Sign-off ends a fetch under way and its time limit with it.
TEST(IconFetchTime, SignOffStopsTheFetchsTimeLimit) {
  EngineHarness h;
  SignOnToMain(h);
  const std::size_t before = h.net().PendingTimers();
  h.engine().GetBuddyIcon("bob", "icons.test", 8080);
  EXPECT_EQ(h.net().PendingTimers(), before + 1);
  h.engine().LogOff();
  EXPECT_EQ(h.net().PendingTimers(), 0u);
  h.TakeEvents();
  h.net().AdvanceClock(kFetchTime);
  EXPECT_EQ(h.TakeEvents(), Lines{});
}

}  // namespace
}  // namespace tolvane::testing
