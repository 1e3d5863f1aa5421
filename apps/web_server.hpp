// `tolvane web`: one HTTP server (Boost.Beast) that serves the page (its
// HTML, CSS and JavaScript are compiled into the program from apps/web/)
// and a WebSocket per browser tab; each tab that signs on drives an engine
// of its own on the server (web_session.hpp).  One thread runs the
// io_context with the server, every engine and every connection.
//
// Who may talk to it:
// - every request names a Host that is this server: an IP address or
//   localhost with the listening port, or a name given with --allow-host
//   (a DNS name that points elsewhere, as in DNS rebinding, is refused);
// - the WebSocket is accepted only from the page's own origin (Origin must
//   be http://HOST of the request) and with the one-time token the page was
//   served with (each load of the page gets a fresh token, good for two
//   minutes); an upload and a download name the tab's token too;
// - the page's Content-Security-Policy lets it run only its own script.
//
// Bounds: requests and the WebSocket's messages are size-limited, uploads
// by --upload-limit; connections, tabs and tokens are counted; every read
// and write has a time-out (the WebSocket pings an idle tab and closes it
// when no answer comes), and a tab's engine ends as soon as its WebSocket
// closes.  The messages queued for a slow tab past kPauseQueuedBytes pause
// its engine's reading until the tab has caught up.
#pragma once

#include "apps/cli_values.hpp"
#include "apps/web_session.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::app {

inline constexpr std::uint64_t kDefaultUploadLimit = 64ull * 1024 * 1024;
inline constexpr std::size_t kMaxTabs = 32;
inline constexpr std::size_t kMaxHttpConnections = 128;
inline constexpr std::size_t kMaxPendingTokens = 256;
inline constexpr std::chrono::seconds kTokenLifetime{120};
inline constexpr std::size_t kMaxWebSocketMessage = 64 * 1024;
inline constexpr std::size_t kPauseQueuedBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;

struct WebOptions {
  Endpoint listen{"127.0.0.1", 8080};
  std::string server = "127.0.0.1:5190";  // the sign-on form's Server field
  std::vector<std::string> allowHosts;    // further Host names accepted
  std::uint64_t uploadLimit = kDefaultUploadLimit;
  std::chrono::seconds idleTimeout{30};   // a tab that answers no ping for this long is closed
  EngineSettings engine;
};

class WebServer {
 public:
  WebServer(boost::asio::io_context& io, WebOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens and accepts; returns the port (the one asked for, or the free
  // one picked for port 0).  Throws when it cannot listen.
  std::uint16_t Start();
  // Closes the listener and every tab (their engines sign off).
  void Stop();
  std::size_t TabCount() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Returns the exit status (exit_codes.hpp).
int RunWeb(const WebOptions& options);

}  // namespace tolvane::app
