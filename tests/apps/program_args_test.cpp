// The command line of the tolvane program, and the diagnostic lines that
// `tolvane chat --verbose` prints.
#include "apps/diagnostic_lines.hpp"
#include "apps/exit_codes.hpp"
#include "apps/program_args.hpp"

#include <tolvane/sockets.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace tolvane::app {
namespace {

using ::testing::HasSubstr;
using Sub = ProgramArgs::Subcommand;

// One parse with everything it wrote. Tests first check that exitStatus is unset, printing err if
// it is not, and only then look at the options.
struct Parsing {
  ProgramArgs args;
  std::string out;
  std::string err;
};

// Runs the parser on the given words as if typed after the program name. The words are taken by
// value because the name has to be put in front of them.
Parsing Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tolvane");
  std::vector<const char*> argv;
  // The pointers refer into the strings of words, so they are collected only after the insert,
  // which may move those strings. Nothing may change words until the parser has returned.
  for (const auto& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  Parsing run{ParseProgramArgs(static_cast<int>(argv.size()), argv.data(), out, err), "", ""};
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Covers options given and left out, since the defaults are part of what is checked. A server
// without a port gets kDefaultPort, and --md5 must not switch on hashed as well.
TEST(ProgramArgs, ChatTakesVerboseWithItsOtherOptions) {
  const Parsing plain = Parse({"chat", "--server", "example.net:5191", "--user", "alice"});
  ASSERT_FALSE(plain.args.exitStatus) << plain.err;
  EXPECT_EQ(plain.args.subcommand, Sub::Chat);
  EXPECT_EQ(plain.args.chat.server, (Endpoint{"example.net", 5191}));
  EXPECT_EQ(plain.args.chat.user, "alice");
  EXPECT_FALSE(plain.args.chat.verbose);
  EXPECT_FALSE(plain.args.chat.packets);

  // Options are mixed on purpose: --verbose stands before the required --server, and flags stand
  // between options that take a value, so a flag that swallowed the next word would show up here.
  const Parsing verbose = Parse({"chat", "--verbose", "--server", "example.net", "--user", "alice", "--packets",
                             "--md5", "--timeout", "7", "--password-file", "pw.txt"});
  ASSERT_FALSE(verbose.args.exitStatus) << verbose.err;
  EXPECT_EQ(verbose.args.subcommand, Sub::Chat);
  EXPECT_TRUE(verbose.args.chat.verbose);
  EXPECT_TRUE(verbose.args.chat.packets);
  EXPECT_TRUE(verbose.args.chat.md5);
  EXPECT_FALSE(verbose.args.chat.hashed);
  EXPECT_DOUBLE_EQ(verbose.args.chat.signOnSeconds, 7);
  EXPECT_EQ(verbose.args.chat.server, (Endpoint{"example.net", kDefaultPort}));
  EXPECT_EQ(verbose.args.passwordFile, "pw.txt");
  EXPECT_FALSE(verbose.args.chat.reconnect);
  EXPECT_EQ(verbose.args.chat.keepAliveSeconds, 60);

  // Zero is a valid keep-alive and must come through as 0, not fall back to the default of 60.
  const Parsing lasting = Parse({"chat", "--server", "h", "--user", "u", "--reconnect", "--keep-alive", "0"});
  ASSERT_FALSE(lasting.args.exitStatus) << lasting.err;
  EXPECT_TRUE(lasting.args.chat.reconnect);
  EXPECT_EQ(lasting.args.chat.keepAliveSeconds, 0);
}

// The proxy URL has to reach the options unchanged, user and password included, because the
// connection needs them; masking is tested separately, on message text.
TEST(ProgramArgs, ChatTakesTheSecureTransportOptions) {
  const Parsing secure = Parse({"chat", "--server", "login.test:443", "--user", "alice", "--tls", "--ca-file",
                                "/ca.pem", "--tls-name", "login.test", "--proxy", "socks5://eve:pw@10.0.0.1:1080"});
  ASSERT_FALSE(secure.args.exitStatus) << secure.err;
  EXPECT_TRUE(secure.args.chat.tls);
  EXPECT_EQ(secure.args.chat.caFile, "/ca.pem");
  EXPECT_EQ(secure.args.chat.tlsName, "login.test");
  EXPECT_EQ(secure.args.chat.proxy, "socks5://eve:pw@10.0.0.1:1080");
  const Parsing plain = Parse({"chat", "--server", "login.test", "--user", "alice"});
  EXPECT_FALSE(plain.args.chat.tls);
  EXPECT_EQ(plain.args.chat.proxy, "");
}

TEST(ProgramArgs, MessagesMaskTheCredentialsOfUrls) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"not expected: socks5://eve:s3cret@h:1 --proxy", "not expected: socks5://***@h:1 --proxy"},
      {"http://u@h:1 and http://v:w@k:2\n", "http://***@h:1 and http://***@k:2\n"},
      {"socks5://h:1080 has none", "socks5://h:1080 has none"},
      {"a mail@example.net, no URL", "a mail@example.net, no URL"},
      {"x://@", "x://***@"},
      {"trailing ://", "trailing ://"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutCredentials(c.in), c.out) << c.in;
}

// With no words at all the program runs the demo, so an empty command line is not an error.
TEST(ProgramArgs, PicksTheSubcommand) {
  const Parsing none = Parse({});
  ASSERT_FALSE(none.args.exitStatus) << none.err;
  EXPECT_EQ(none.args.subcommand, Sub::Demo);
  EXPECT_FALSE(none.args.demo.quiet);

  const Parsing demo = Parse({"demo", "-q"});
  ASSERT_FALSE(demo.args.exitStatus) << demo.err;
  EXPECT_EQ(demo.args.subcommand, Sub::Demo);
  EXPECT_TRUE(demo.args.demo.quiet);

  // The account is split at its first colon only, so "carol:Ca:7rol" gives the name carol and the
  // password "Ca:7rol". Port 0 is accepted for listening, while the same port is refused as a
  // server to connect to.
  const Parsing serve = Parse({"serve", "--listen", "127.0.0.1:0", "--account", "carol:Ca:7rol"});
  ASSERT_FALSE(serve.args.exitStatus) << serve.err;
  EXPECT_EQ(serve.args.subcommand, Sub::Serve);
  EXPECT_EQ(serve.args.serve.listen, (Endpoint{"127.0.0.1", 0}));
  EXPECT_EQ(serve.args.serve.accounts, (std::vector<AccountSpec>{{"carol", "Ca:7rol"}}));
  EXPECT_FALSE(serve.args.serve.relayByteForByte);

  const Parsing relay = Parse({"serve", "--relay-byte-for-byte", "--listen", "127.0.0.1:0"});
  ASSERT_FALSE(relay.args.exitStatus) << relay.err;
  EXPECT_EQ(relay.args.subcommand, Sub::Serve);
  EXPECT_TRUE(relay.args.serve.relayByteForByte);
  EXPECT_EQ(relay.args.serve.listen, (Endpoint{"127.0.0.1", 0}));
}

// What ends the program before it starts: help (status 0, on the output)
// and bad options (status 2, on the error stream).
TEST(ProgramArgs, HelpAndBadOptionsEndTheProgram) {
  // The required --server and --user are missing here, yet the status is kExitOk: help has to win
  // over the check for required options.
  const Parsing help = Parse({"chat", "--help"});
  EXPECT_EQ(help.args.exitStatus, kExitOk);
  EXPECT_THAT(help.out, HasSubstr("--verbose"));

  // The text in says must occur in the error output, so the user learns which word was wrong or
  // missing.
  struct Bad {
    std::vector<std::string> words;
    std::string says;
  };
  // The number rows aim at values that a plain conversion would let through: nan fails every
  // ordinary comparison, 1e400 is beyond the range of a double, and 1.5 would be cut to 1 by an
  // integer parse that ignores the rest of the word.
  for (const Bad& bad : {Bad{{"chat", "--verbose", "--user", "alice"}, "--server"},
                         Bad{{"serve", "--verbose"}, "--verbose"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--relay-byte-for-byte"}, "--relay-byte-for-byte"},
                         Bad{{"chat", "--server", "example.net:0", "--user", "alice"}, "bad port"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--timeout", "0"}, "--timeout"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--timeout", "nan"}, "--timeout"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--timeout", "inf"}, "--timeout"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--timeout", "-inf"}, "--timeout"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--timeout", "1e400"}, "--timeout"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--keep-alive", "-1"}, "--keep-alive"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--keep-alive", "86401"}, "--keep-alive"},
                         Bad{{"chat", "--server", "h", "--user", "u", "--keep-alive", "1.5"}, "--keep-alive"},
                         Bad{{"frobnicate"}, "frobnicate"}}) {
    const Parsing run = Parse(bad.words);
    SCOPED_TRACE(bad.words.front() + " ... " + bad.words.back());
    EXPECT_EQ(run.args.exitStatus, kExitUsage);
    EXPECT_THAT(run.err, HasSubstr(bad.says));
  }
}

struct DiagnosticCase {
  Diagnostic report;
  std::string line;
};

// Has no members of its own; it exists so that each DiagnosticCase runs as a separate test with
// its own result.
class DiagnosticLines : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(DiagnosticLines, AreOneEscapedLine) { EXPECT_EQ(DiagnosticLine(GetParam().report), GetParam().line); }

// Tabs separate the fields, so a tab inside a reason is written as \x09, and CR and LF as \x0D and
// \x0A. A backslash is doubled so that literal text cannot be mistaken for an escape. Empty fields
// keep their tabs, so the number of fields stays the same.
INSTANTIATE_TEST_SUITE_P(
    Reports, DiagnosticLines,
    ::testing::Values(
        DiagnosticCase{{1, "frame", "SNAC 0004,0007: truncated TLV"}, "diagnostic\t1\tframe\tSNAC 0004,0007: truncated TLV"},
        DiagnosticCase{{kIconSocketIndex, "socket", "unknown exception"}, "diagnostic\t-1\tsocket\tunknown exception"},
        // A reason may carry any bytes: none of them breaks the line or adds a field.
        DiagnosticCase{{7, "peer", "bad\theader\r\nat 0\\x\xFF"},
                       "diagnostic\t7\tpeer\tbad\\x09header\\x0D\\x0Aat 0\\\\x\\xFF"},
        DiagnosticCase{{1000, "", ""}, "diagnostic\t1000\t\t"}));

// The hook that --verbose installs writes each report at once, one line each.
TEST(DiagnosticPrinter, WritesEachReportAsALine) {
  // A temporary file can be both written and read back, and it disappears when closed. It must
  // stay open until the last call of the hook.
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  const auto hook = DiagnosticPrinter(stream);
  hook({2, "transfer", "short OFT2 header"});
  hook({0, "frame", "line\nend"});
  // C requires a repositioning or a flush between writing and reading the same stream; this does
  // both jobs, moving to the start as well.
  std::rewind(stream);
  std::string written;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) written.append(buffer, n);
  std::fclose(stream);
  EXPECT_EQ(written, "diagnostic\t2\ttransfer\tshort OFT2 header\ndiagnostic\t0\tframe\tline\\x0Aend\n");
}

}  // namespace
}  // namespace tolvane::app

namespace tolvane::app {
namespace {

// The listening address is parsed into an Endpoint, but the server stays the text that was given,
// with its port.
TEST(ProgramArgs, WebListensOnLoopbackByDefault) {
  const Parsing plain = Parse({"web"});
  ASSERT_FALSE(plain.args.exitStatus) << plain.err;
  EXPECT_EQ(plain.args.subcommand, Sub::Web);
  EXPECT_EQ(plain.args.web.listen, (Endpoint{"127.0.0.1", 8080}));
  EXPECT_EQ(plain.args.web.server, "127.0.0.1:5190");

  // The brackets around an IPv6 address only set it off from the port: "[::1]:0" gives the host
  // "::1" and port 0.
  const Parsing given = Parse({"web", "--listen", "[::1]:0", "--server", "login.example.net:5191", "--allow-host",
                               "chat.example", "--upload-limit", "1000", "--timeout", "5"});
  ASSERT_FALSE(given.args.exitStatus) << given.err;
  EXPECT_EQ(given.args.web.listen, (Endpoint{"::1", 0}));
  EXPECT_EQ(given.args.web.server, "login.example.net:5191");
  EXPECT_EQ(given.args.web.allowHosts, (std::vector<std::string>{"chat.example"}));
  EXPECT_EQ(given.args.web.uploadLimit, 1000u);
  EXPECT_DOUBLE_EQ(given.args.web.engine.signOnSeconds, 5);

  // Each row breaks one value: a port above 65535, an upload limit of zero, and a server with
  // neither host nor port.
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"web", "--listen", "nowhere:99999"}, {"web", "--upload-limit", "0"}, {"web", "--server", ":"}}) {
    EXPECT_EQ(Parse(bad).args.exitStatus, kExitUsage) << bad[1];
  }
}

// The transport options set the engine's settings of those names for every
// tab's engine.
TEST(ProgramArgs, WebTransportOptionsSetTheEngineSettings) {
  // Goes through ApplyTransport instead of looking at the parsed options, so a value that is
  // parsed but never copied to the settings fails too.
  const Parsing run = Parse({"web", "--tls", "--ca-file", "ca.pem", "--tls-name", "login.example.net", "--proxy",
                             "socks5://127.0.0.1:1080"});
  ASSERT_FALSE(run.args.exitStatus) << run.err;
  TolvaneSettings settings;
  ApplyTransport(settings, run.args.web.engine.transport);
  EXPECT_TRUE(settings.tls);
  EXPECT_EQ(settings.tlsCaFile, "ca.pem");
  EXPECT_EQ(settings.tlsServerName, "login.example.net");
  EXPECT_EQ(settings.proxy, "socks5://127.0.0.1:1080");

  // Without transport options, applying them must leave TLS off and the proxy empty.
  TolvaneSettings untouched;
  ApplyTransport(untouched, Parse({"web"}).args.web.engine.transport);
  EXPECT_FALSE(untouched.tls);
  EXPECT_EQ(untouched.proxy, "");
}

}  // namespace
}  // namespace tolvane::app
