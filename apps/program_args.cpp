/*
 * Turns the command line into a ProgramArgs: it declares a CLI11 app with its subcommands, lets it
 * parse argv, then fills in what needs converting. Most options write straight into the result
 * through references. Endpoints, accounts and the advertised host arrive as text in locals; a
 * check vets them during the parse, and the same parsing function runs again afterwards to give
 * the value, so check and conversion have to stay paired. Help and errors end in one catch block,
 * which masks URL credentials in errors, sets exitStatus and returns before any conversion.
 */
#include "apps/program_args.hpp"

#include "apps/exit_codes.hpp"
#include "apps/text_locale.hpp"

#include <tolvane/sockets.hpp>

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <sstream>
#include <system_error>
#include <vector>

namespace tolvane::app {
namespace {

// CLI11 check that reports the parser's own message.
template <class T>
CLI::Validator Checked(Parsed<T> (*parse)(std::string_view)) {
  // CLI11 reads an empty string as a pass and other text as the error, so a parse that fails must
  // carry a non-empty message. The empty description adds nothing to the option's help.
  return CLI::Validator(
      [parse](std::string& value) -> std::string {
        auto parsed = parse(value);
        return parsed ? std::string() : parsed.error;
      },
      "");
}

// Checked takes a pointer to a function of one parameter, so these two pin the other arguments of
// ParseEndpoint. They differ in the last one, true for addresses this program listens on.
Parsed<Endpoint> ParseServer(std::string_view text) { return ParseEndpoint(text, kDefaultPort, false); }
Parsed<Endpoint> ParseListen(std::string_view text) { return ParseEndpoint(text, kDefaultPort, true); }

}  // namespace

std::string WithoutCredentials(std::string text) {
  // The search resumes right after the separator, so it moves forward even when the replacement
  // changes the length of the text, and several URLs in one message are each handled.
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const std::size_t start = at + 3;
    const std::size_t end = text.find_first_of(" \t\r\n", start);
    const std::size_t mark = text.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    // rfind looks back past start, so a mark before it belongs to earlier text and this URL has
    // nothing to mask.
    if (mark == std::string::npos || mark < start) continue;
    text.replace(start, mark - start, "***");
  }
  return text;
}

ProgramArgs ParseProgramArgs(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  ProgramArgs args;
  CLI::App app{"tolvane: an OSCAR (AIM) instant-messaging client engine, its loopback server and a line client"};
  // None or one subcommand: with none, args.subcommand keeps its initial Demo, which is also why
  // demo has no branch after the parse.
  app.require_subcommand(0, 1);

  auto* demoCmd = app.add_subcommand("demo", "two users, alice and bob, on an in-process loopback server (the default)");
  demoCmd->add_flag("-q,--quiet", args.demo.quiet, "no step narration on standard error");

  // When the option is absent its check does not run, yet this default is parsed and dereferenced
  // below, so it must itself be an endpoint ParseListen accepts.
  std::string listen = "127.0.0.1:5190";
  std::vector<std::string> accounts;
  auto* serveCmd = app.add_subcommand("serve", "run the loopback server until SIGINT, SIGTERM or end of input");
  serveCmd->add_option("--listen", listen, "ADDR:PORT of the authorization listener (port 0: a free port)")
      ->type_name("ADDR:PORT")
      ->capture_default_str()
      ->check(Checked(ParseListen));
  serveCmd
      ->add_option("--account", accounts, "NAME:PASSWORD of an account (repeatable; default alice and bob)")
      ->type_name("NAME:PASSWORD")
      ->check(Checked(ParseAccountSpec));
  serveCmd->add_flag("--relay-byte-for-byte", args.serve.relayByteForByte,
                     "relay rendezvous blocks unchanged, as the newest servers do (default: rewrite the "
                     "proposal's address to the one the server saw and append it as TLV 0x0004)");
  auto* tlsCert = serveCmd->add_option("--tls-cert", args.serve.tlsCert,
                                       "PEM certificate (chain): every listener serves TLS (with --tls-key)")
                      ->type_name("FILE");
  auto* tlsKey = serveCmd->add_option("--tls-key", args.serve.tlsKey, "PEM private key of --tls-cert")
                     ->type_name("FILE");
  // Each needs the other, so giving one of the pair alone is a usage error.
  tlsCert->needs(tlsKey);
  tlsKey->needs(tlsCert);
  // Stays empty when the option is absent, which the conversion tests before it calls ParseHost.
  std::string advertised;
  serveCmd
      ->add_option("--advertised-address", advertised,
                   "HOST the sign-on replies and redirects name instead of the listen address: where a TLS "
                   "terminator forwards each listener's port (prints them on an Advertised line)")
      ->type_name("HOST")
      ->check(Checked(ParseHost));

  ChatOptions& chat = args.chat;
  std::string server;
  auto* chatCmd = app.add_subcommand("chat", "sign on and run the commands read from standard input");
  chatCmd->add_option("--server", server, "HOST[:PORT] of the authorization server (default port 5190)")
      ->type_name("HOST[:PORT]")
      ->required()
      ->check(Checked(ParseServer));
  chatCmd->add_option("--user", chat.user, "screen name")->type_name("NAME")->required();
  chatCmd->add_flag("--md5", chat.md5, "MD5 sign-on (default: roasted password)");
  chatCmd->add_flag("--hashed", chat.hashed, "the password is the Base64 MD5 digest of the password (implies --md5)");
  chatCmd->add_flag("--ghost", chat.ghost, "sign on invisible");
  chatCmd->add_flag("--secure-id", chat.secureId, "announce the SecurID capability");
  chatCmd->add_flag("--packets", chat.packets, "print IncomingPacket lines too");
  // Only a default: --text replaces it, and IsMember leaves just these two spellings for the
  // comparison after the parse.
  std::string text = LocaleCharsetIsUtf8() ? "utf8" : "bytes";
  chatCmd
      ->add_option("--text", text,
                   "texts are UTF-8 (utf8) or bytes as they are on the wire (bytes); default: utf8 when the "
                   "locale's charset is UTF-8")
      ->type_name("utf8|bytes")
      ->capture_default_str()
      ->check(CLI::IsMember({"utf8", "bytes"}));
  chatCmd->add_option("--file-address", chat.fileAddress,
                      "IPv4 address a /sendfile receiver connects to (default: the local address that reaches the server)")
      ->type_name("ADDR");
  chatCmd->add_flag("--verbose", chat.verbose,
                    "print every frame, peer piece or socket notification the engine drops on standard error");
  chatCmd->add_flag("--tls", chat.tls, "TLS to every server, the certificate verified (peers stay direct)");
  chatCmd->add_option("--ca-file", chat.caFile, "PEM file of the CAs trusted with --tls (default: the system's)")
      ->type_name("FILE");
  chatCmd->add_option("--tls-name", chat.tlsName,
                      "the name the servers' certificates must carry (default: the name the server gives, or the host)")
      ->type_name("NAME");
  // The URL may hold a password: the check's message never repeats it.
  chatCmd->add_option("--proxy", chat.proxy, "socks5://[USER:PASSWORD@]HOST:PORT or http://... (HTTP CONNECT) for every server")
      ->type_name("URL")
      ->check(CLI::Validator(
          [](const std::string& url) -> std::string {
            try {
              // Just the exception counts here: the result is dropped and chat.proxy keeps the URL
              // as typed.
              ParseProxyUrl(url);
              return std::string();
            } catch (const std::invalid_argument& e) {
              return e.what();
            }
          },
          ""));
  chatCmd->add_flag("--reconnect", chat.reconnect,
                    "after losing the main connection, sign on again and go on (1, 2, 4 ... s apart, at most 60 s)");
  chatCmd->add_flag("--no-pacing", chat.noPacing,
                    "send every command at once instead of pacing it by the server's rate classes (for servers "
                    "without rate limits)");
  chatCmd->add_option("--keep-alive", chat.keepAliveSeconds,
                      "seconds of silence before a keep-alive frame on each server connection (0: off)")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(CLI::Range(0, 86400).description(""));
  chatCmd->add_option("--password-file", args.passwordFile, "read the password from the first line of this file")
      ->type_name("PATH");
  chatCmd->add_option("--timeout", chat.signOnSeconds, "seconds the sign-on may take (1 to 3600)")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 3600.0).description(""))
      // NaN passes every range comparison, and an infinity or a number too
      // large for a double is no number of seconds either.
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            // The whole text has to be the number: "10s" stops before end, "1e999" sets ec, and
            // "nan" parses without error but is not finite. "1e2" passes as 100.
            if (ec != std::errc{} || ptr != end || !std::isfinite(value) || !(value >= 1.0 && value <= 3600.0))
              return "Value " + text + " not in range [1 - 3600]";
            return std::string();
          },
          ""));

  WebOptions& web = args.web;
  std::string webListen = "127.0.0.1:8080";
  auto* webCmd = app.add_subcommand("web", "a web client: serve the page and one engine per browser tab");
  webCmd->add_option("--listen", webListen, "ADDR:PORT the page is served on (port 0: a free port)")
      ->type_name("ADDR:PORT")
      ->capture_default_str()
      ->check(Checked(ParseListen));
  // Checked as an endpoint but kept as text: unlike the --server of chat, it is not converted
  // after the parse.
  webCmd->add_option("--server", web.server, "HOST[:PORT] the sign-on form proposes")
      ->type_name("HOST[:PORT]")
      ->capture_default_str()
      ->check(Checked(ParseServer));
  webCmd->add_option("--allow-host", web.allowHosts,
                     "a host name the browser may reach the page by, besides IP addresses and localhost (repeatable)")
      ->type_name("NAME");
  // Both bounds are given as std::uint64_t so that Range works in that one type; 0 is refused.
  webCmd->add_option("--upload-limit", web.uploadLimit, "largest file a tab may upload, in bytes")
      ->type_name("BYTES")
      ->capture_default_str()
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{2147483647}).description(""));
  webCmd->add_option("--file-address", web.engine.fileAddress,
                     "IPv4 address a file receiver connects to (default: the local address that reaches the server)")
      ->type_name("ADDR");
  webCmd->add_flag("--tls", web.engine.transport.tls, "connect to the server with TLS");
  webCmd->add_option("--ca-file", web.engine.transport.caFile, "PEM trust anchors for TLS (default: the system's)")
      ->type_name("FILE");
  webCmd->add_option("--tls-name", web.engine.transport.tlsName, "the name the server's certificate must carry")
      ->type_name("NAME");
  webCmd->add_option("--proxy", web.engine.transport.proxy,
                     "socks5://[USER:PASSWORD@]HOST:PORT or http://[USER:PASSWORD@]HOST:PORT")
      ->type_name("URL");
  webCmd->add_option("--timeout", web.engine.signOnSeconds, "seconds a sign-on may take (1 to 3600)")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 3600.0).description(""));

  try {
    // Help is reported by an exception too, so both --help and a bad option reach the catch below.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The parser's messages may repeat arguments (those it did not expect):
    // a proxy URL's credentials are masked first.
    std::ostringstream message;
    // exit writes help to out and errors to the buffer, and returns 0 for help; CLI11's various
    // error codes all become kExitUsage.
    const int code = app.exit(e, out, message);
    err << WithoutCredentials(message.str());
    args.exitStatus = code == 0 ? kExitOk : kExitUsage;
    // Leaving here keeps the conversions below away from text that no check has passed.
    return args;
  }

  // A subcommand converts to true when it was named, and at most one can be.
  if (*serveCmd) {
    args.subcommand = ProgramArgs::Subcommand::Serve;
    // The option's check accepted this text, or it is the default, so the optional holds a value.
    args.serve.listen = *ParseListen(listen).value;
    for (const auto& a : accounts) args.serve.accounts.push_back(*ParseAccountSpec(a).value);
    if (!advertised.empty()) args.serve.advertisedAddress = *ParseHost(advertised).value;
  } else if (*webCmd) {
    args.subcommand = ProgramArgs::Subcommand::Web;
    web.listen = *ParseListen(webListen).value;
  } else if (*chatCmd) {
    args.subcommand = ProgramArgs::Subcommand::Chat;
    // required() makes an absent --server a parse error, so the text that gets here has been
    // through its check.
    chat.server = *ParseServer(server).value;
    chat.text = text == "bytes" ? TextEncoding::Bytes : TextEncoding::Utf8;
  }
  return args;
}

}  // namespace tolvane::app
