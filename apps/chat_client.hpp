// `tolvane chat`: signs one user on to a server and then runs the commands
// read from standard input, printing every event as one line.
//
// One thread (the caller's) runs the io_context with the engine; a reader
// thread reads standard input and posts each line to the io_context, so
// every engine call happens on the io_context's thread.
#pragma once

#include "apps/cli_values.hpp"

#include <tolvane/settings.hpp>

#include <string>

namespace tolvane::app {

struct ChatOptions {
  Endpoint server;
  std::string user;
  bool md5 = false;
  bool hashed = false;  // the password is the Base64 MD5 digest (MD5 sign-on)
  bool ghost = false;
  bool secureId = false;
  bool packets = false;  // print IncomingPacket too
  bool verbose = false;  // print the engine's diagnostics on standard error
  double signOnSeconds = 20;
  // The engine's text mode, and how event lines write texts: Utf8 prints
  // well-formed UTF-8 as it is (escaping controls, backslashes and
  // ill-formed bytes), Bytes escapes everything outside printable ASCII.
  TextEncoding text = TextEncoding::Utf8;
  // Sign on again after losing the main connection (the engine's reconnect
  // setting); the program keeps running meanwhile.
  bool reconnect = false;
  // Send every SNAC at once instead of pacing it by the server's rate
  // classes (the engine's pacing setting off): for servers without limits.
  bool noPacing = false;
  // Seconds of silence before a keep-alive on every server connection (the
  // engine's keepAliveSeconds; 0: off).
  int keepAliveSeconds = 60;
  // The IPv4 address /sendfile proposes for the receiver to connect to;
  // empty: the local address this host reaches the server from.
  std::string fileAddress;
  // The engine's tls, tlsCaFile, tlsServerName and proxy settings.  The
  // proxy URL may hold credentials: it is never printed.
  bool tls = false;
  std::string caFile;
  std::string tlsName;
  std::string proxy;
};

// Returns the exit status (exit_codes.hpp).
int RunChat(const ChatOptions& options, const std::string& password);

}  // namespace tolvane::app
