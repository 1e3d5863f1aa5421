// The settings below are written by surface/generate.py from
// surface/surface.toml.
//
// Values the engine needs that belong to the service rather than to the
// protocol.  Each has a sensible default; a host may change them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tolvane {

// One thing the engine dropped instead of handling: an incoming frame, a
// piece read from a peer connection or a socket notification whose handling
// failed, with the connection it came from and why.
struct Diagnostic {
  int index = 0;       // the connection index (kIconSocketIndex: the icon socket)
  // What was dropped: "frame" (an incoming FLAP frame), "peer" (a piece of a
  // direct-IM connection), "transfer" (a piece of the file transfer), "icon"
  // (bytes of the icon fetch), "socket" (any other socket notification),
  // "close" (a step of closing a connection), "logoff" (a step of LogOff),
  // "timer" (a step run by a timer), "session" (a step of sending again
  // what the host had set, after a reconnection).
  std::string source;
  std::string reason;  // the failure's text; "unknown exception" when it had none
};

// How the texts of messages, chat messages, away messages, profiles and
// direct IMs pass between the host and the engine (TolvaneSettings::
// textEncoding): Utf8, every such text UTF-8 and charsets handled by the
// engine; Bytes, every byte as it is on the wire.
enum class TextEncoding { Utf8, Bytes };

struct TolvaneSettings {
  // BEGIN GENERATED settings (from surface/surface.toml)
  // The service's web host name.  An administration error reply that names it
  // marks a refused e-mail change.
  std::string serviceWebHost = "aim.aol.com";
  // The buddy-icon web server that GetBuddyIcon asks by default (port 80).
  // Empty (today's servers have none): GetBuddyIcon without a host asks the
  // buddy-art service for the icon by the hash the buddy's presence named.
  std::string iconWebHost;
  // The largest icon body a web reply may carry; a longer one is an error.
  std::size_t iconReplyLimit = 1024 * 1024;
  // The IPv4 address written into talk proposals.
  std::string talkAddress = "127.0.0.1";
  // The table the roasted sign-on XORs the password with (16 bytes); the
  // service prescribes this value.
  std::string roastingTable = std::string("\xF3\x26\x81\xC4\x39\x86\xDB\x92\x71\xA3\xB9\xE6\x53\x7A\x95\x7C", 16);
  // The profile published at sign-on (in the Utf8 text mode, one that is not
  // UTF-8 goes as it is, labelled ASCII).
  std::string defaultProfile = "<center><font face=verdana color=#004080>Tolvane</font></center>";
  // The largest direct-IM frame payload taken or sent; a peer that announces
  // a larger one is disconnected with an Error.
  std::size_t directImPayloadLimit = 8 * 1024 * 1024;
  // Every server connection that has sent nothing for this many seconds sends
  // an empty keep-alive frame, and its socket probes a silent link (TCP
  // keep-alive, idle this long) so a vanished server is noticed; 0: off.
  int keepAliveSeconds = 60;
  // Seconds a server connection may take to connect (and for TLS or a proxy, to be set up).
  int connectTimeoutSeconds = 15;
  // Seconds a peer connection (direct IM or file transfer) has to send its
  // first frame: the greeting with the cookie on the direct-IM listener, the
  // prompt or the acknowledge of a file transfer; a connect we make to a peer
  // has as long to complete.  One that takes longer is closed (reported to the
  // diagnostics hook, or as Error when it was ours).  0: at once.
  int peerHandshakeSeconds = 10;
  // Seconds a file transfer may go without a byte in either direction before
  // it ends with an Error.  0: at once.
  int transferIdleSeconds = 60;
  // Seconds a direct-IM proposal (incoming or ours), and our own file
  // proposal, waits for its answer before it is forgotten (ours withdrawn with
  // an Error).  0: at once.
  int proposalLifetimeSeconds = 120;
  // Seconds a GetBuddyIcon web fetch may take, from the connect to the last
  // byte of the reply, before it fails with "BART ERROR:".  0: at once.
  int iconFetchSeconds = 15;
  // How the texts of messages, chat messages, away messages, profiles and
  // direct IMs pass between host and engine.  Utf8: the host's texts are UTF-8
  // (invalid UTF-8 is refused with std::invalid_argument), sent in the smallest
  // charset that holds them, and every text received is decoded to UTF-8 by
  // its charset.  Bytes: every byte passes unchanged and texts go out labelled
  // ASCII.  Screen names and room names are bytes either way.
  TextEncoding textEncoding = TextEncoding::Utf8;
  // Every server connection (authorization, main, every service connection,
  // the buddy-art connection) runs TLS 1.2 or later, the server's certificate
  // verified against tlsCaFile and its name against tlsServerName; a failure
  // is an error, never a plain connection.  The sign-on and the service
  // requests then ask for SSL endpoints (TLV 0x008C).  Peer connections stay
  // direct and plain.  Read at each connect.
  bool tls = false;
  // A PEM file of the certificates trusted to sign the servers' certificates
  // (with tls, and for an https:// icon web host); empty: the system's store.
  std::string tlsCaFile;
  // The name every server certificate must carry (a DNS name or an IP
  // address); empty: the certificate name a sign-on reply or redirect names
  // (TLV 0x008D), or else the host connected to.
  std::string tlsServerName;
  // Every server connection and the icon web fetch go through this proxy:
  // socks5://[user:password@]host:port (SOCKS5) or
  // http://[user:password@]host:port (HTTP CONNECT); empty: direct.  TLS runs
  // inside the tunnel.  Peer connections (direct IM, file transfer) go direct.
  // Login throws std::invalid_argument for a text that is no such URL; the
  // credentials are never part of an error text.
  std::string proxy;
  // The most SNACs one server connection keeps waiting for its rate class (and
  // the main connection while a reconnection is under way); a command that
  // would queue more throws std::length_error and sends nothing.  Taken at
  // Login.
  std::size_t maxQueuedSnacs = 1000;
  // TLV 0x004A of the sign-on request: 3 (one session at a time, and the
  // server says why when it ends one: SessionEnded); 0 leaves the TLV out.
  int multiConnection = 3;
  // After an unexpected loss of the main connection, sign on again with the
  // same credentials (Reconnecting, then LoggedIn and Reconnected), restoring
  // what the host had set; stops for good on a refused password, on
  // SessionEnded code 1 and on LogOff.
  bool reconnect = false;
  // Pace the SNACs of every server connection by the server's rate classes.
  // Off: every SNAC leaves at once (for benchmarks and servers without rate
  // limits).  Taken at Login.
  bool pacing = true;
  // END GENERATED settings
  // Receives every Diagnostic, on the engine's thread; empty (off) by default.
  // It must not throw.
  std::function<void(const Diagnostic&)> diagnostics;
};

}  // namespace tolvane
