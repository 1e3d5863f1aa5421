// The socket layer the engine runs on: an array of TCP sockets addressed by
// index (0 to 1000) plus one extra socket for buddy-icon web fetches.
//
// The engine never touches the operating system directly; it talks to a
// SocketArray.  Two implementations exist: one on Boost.Asio (real TCP,
// IPv4 and IPv6) and one in memory, where a test or a host feeds bytes in
// and reads what the engine sent, deterministically and without timing.
//
// Every notification is delivered through SocketListener on the thread that
// runs the engine, never from inside a call into the socket (a Connect never
// reports completion before it returns).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace tolvane {

// Socket states.  The engine relies on Connected (7) and Closed (0); the
// other values describe the phases in between.
//
// The Asio sockets use: Closed (never opened, after Close, and after the
// remote end closed or reset the connection), ResolvingHost (Connect is
// looking the host up), Connecting (the TCP connect is under way),
// Connected, Listening, and Error (a resolve, connect, listen, accept, read
// or write failed; stays until the next Close, Connect, Listen or Accept).
// The memory sockets use Closed, Connecting, Connected, Listening and Error.
// Open, ConnectionPending, HostResolved and Closing are never reported.
enum class SocketState : int {
  Closed = 0,
  Open = 1,
  Listening = 2,
  ConnectionPending = 3,
  ResolvingHost = 4,
  HostResolved = 5,
  Connecting = 6,
  Connected = 7,
  Closing = 8,
  Error = 9,
};

// Index under which the icon socket reports its notifications.
inline constexpr int kIconSocketIndex = -1;
inline constexpr int kHighestSocketIndex = 1000;
// Connection slots 0..kHighestSocketIndex: the size of every table kept by
// connection index.
inline constexpr int kSocketSlots = kHighestSocketIndex + 1;

using RequestId = std::uint64_t;

// --- connect options --------------------------------------------------------

// A proxy an outgoing connection goes through.
struct ProxyConfig {
  enum class Kind {
    None,    // connect directly
    Socks5,  // RFC 1928 CONNECT, RFC 1929 user/password when user is given
    Http,    // HTTP CONNECT, Proxy-Authorization: Basic when user is given
  };
  Kind kind = Kind::None;
  std::string host;  // a name or an address (an IPv6 address without brackets)
  std::uint16_t port = 0;
  // Credentials; never part of an error text.
  std::string user;
  std::string password;

  bool operator==(const ProxyConfig&) const = default;
};

// Parses "socks5://[user:password@]host:port" or
// "http://[user:password@]host:port" (an IPv6 host in brackets; user and
// password may be %-escaped; a trailing "/" is allowed).  An empty text
// gives Kind::None.  Throws std::invalid_argument for anything else; the
// message never repeats the credentials.
ProxyConfig ParseProxyUrl(std::string_view url);

// How one outgoing Connect is made.  The defaults are a plain TCP connect
// that gives up after 15 seconds, without keep-alive.
struct ConnectOptions {
  // TLS (1.2 at least) on top of the TCP connection (or of the proxy
  // tunnel).  The server's certificate chain is verified against caFile
  // (a PEM file of trust anchors; empty = the system's store) and must name
  // serverName (empty = the host given to Connect): a DNS name is matched
  // against the certificate's DNS names (and sent as SNI), an IPv4 or IPv6
  // address against its IP-address names.  A failure is an error
  // (kSocketErrorTls); there is never a fall back to plain TCP.
  bool tls = false;
  std::string caFile;
  std::string serverName;
  // Reached through this proxy when its kind is not None; the proxy is
  // given the host text itself (names are resolved by the proxy).
  ProxyConfig proxy;
  // Resolve, TCP connect, proxy handshake and TLS handshake together must
  // finish within this; otherwise kSocketErrorTimedOut.  Zero or less: no
  // limit.
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
  // TCP keep-alive on the connection: the first probe after this many idle
  // seconds, then kKeepAliveProbes probes kKeepAliveIntervalSeconds apart
  // before the link counts as lost.  0 = off.
  int keepAliveSeconds = 0;

  bool operator==(const ConnectOptions&) const = default;
};

inline constexpr int kKeepAliveProbes = 4;
inline constexpr int kKeepAliveIntervalSeconds = 10;

// --- error numbers of a failed Connect -----------------------------------
//
// OnError of a socket whose Connect failed carries one of these numbers
// (the Asio sockets; other failures carry the system error number, always
// below 1000).  The description names host:port and the cause.
inline constexpr int kSocketErrorRefused = 1000;       // nothing listens there (or the peer reset the connect)
inline constexpr int kSocketErrorHostNotFound = 1001;  // the name does not resolve
inline constexpr int kSocketErrorTimedOut = 1002;      // no connection within connectTimeout
inline constexpr int kSocketErrorTls = 1003;           // TLS handshake or certificate verification failed; the
                                                       // description carries OpenSSL's reason and says
                                                       // "certificate" when the certificate is the cause
inline constexpr int kSocketErrorProxy = 1004;         // the proxy refused, failed or spoke nonsense; the
                                                       // description carries the proxy's reply
// A sign-on whose server connection (the authorization connection, or the
// main one before LoggedIn) cannot be made or fails raises LoginError with
// the number above, or with this one for any other socket failure; these
// codes are outside the servers' own.  An Error names host:port and the
// cause.
inline constexpr int kLoginErrorConnectionFailed = 1005;
// Names a timer of a SocketArray; never 0.
using TimerId = std::uint64_t;

// Receives the notifications of every socket of an array (and of the icon
// socket, with index kIconSocketIndex).
class SocketListener {
 public:
  virtual ~SocketListener() = default;
  // New bytes arrived; total is the number of bytes buffered and not yet read.
  virtual void OnDataArrival(int index, std::size_t total) = 0;
  // An outgoing Connect finished.
  virtual void OnConnect(int index) = 0;
  // A listening socket has an incoming connection waiting for Accept.
  virtual void OnConnectionRequest(int index, RequestId request) = 0;
  // The remote side closed the connection.
  virtual void OnClose(int index) = 0;
  // Progress of the queued sends: bytes sent so far by the last SendData and
  // bytes of it still waiting.  Reported once or more per SendData call, in
  // order; the last report of a call has remaining == 0.
  virtual void OnSendProgress(int index, std::size_t sent, std::size_t remaining) = 0;
  // A socket-level failure (resolve, connect, read, write, listen).  For the
  // Asio sockets a failed Connect carries one of the kSocketError* numbers
  // (1000 and up) and a description that names host:port and the cause;
  // any other failure carries the system error number and its text.  A
  // peer that resets or aborts an established connection is reported as
  // OnClose, not as an error.
  virtual void OnError(int index, int number, const std::string& description) = 0;
};

class Socket {
 public:
  virtual ~Socket() = default;
  virtual SocketState State() const = 0;
  // Asynchronous: resolves host (name or address) and connects; completion
  // arrives as OnConnect, failure as OnError.
  virtual void Connect(const std::string& host, std::uint16_t port) = 0;
  // The same with options (TLS, proxy, time-out, keep-alive).  OnConnect
  // comes only once the connection is fully set up (proxy tunnel open, TLS
  // handshake done and verified); until then the socket is not Connected
  // and SendData throws, so no application byte ever leaves before TLS is
  // up.  A socket layer that does not override this serves only options
  // without TLS and proxy (time-out and keep-alive are then its own
  // business) and throws std::invalid_argument for the others rather than
  // connect in the clear.
  virtual void Connect(const std::string& host, std::uint16_t port, const ConnectOptions& options) {
    if (options.tls || options.proxy.kind != ProxyConfig::Kind::None) {
      throw std::invalid_argument("this socket layer offers neither TLS nor proxies");
    }
    Connect(host, port);
  }
  // Harmless on a closed socket.  Discards buffered and queued bytes and
  // cancels every pending operation: no notification of what the socket did
  // before reaches the listener afterwards.  Connect, Listen and Accept
  // close the socket first themselves as well.
  virtual void Close() = 0;
  virtual void SetLocalPort(std::uint16_t port) = 0;
  // While listening or connected: the port bound locally; otherwise the
  // port given to SetLocalPort.
  virtual std::uint16_t LocalPort() const = 0;
  // Listens on the local port (0 picks a free port; LocalPort then tells it),
  // on IPv6 and IPv4 where the host has both.  A failure to listen arrives
  // as OnError.
  virtual void Listen() = 0;
  // This socket, closed first, becomes the connection of that request.  A
  // request may be accepted on any socket of the array, once; the incoming
  // connection waits for it even when the listening socket is closed.  An
  // unknown request gives OnError (Asio) or throws std::logic_error (memory).
  virtual void Accept(RequestId request) = 0;
  // Queues all bytes for sending, in order.  Throws std::logic_error when
  // the socket is not Connected.
  virtual void SendData(const std::string& bytes) = 0;
  // The same for bytes the caller gives up: a socket that queues them takes
  // them over instead of copying them.
  virtual void SendData(std::string&& bytes) { SendData(static_cast<const std::string&>(bytes)); }
  // A string of n bytes (contents unspecified) for a caller that fills it
  // and gives it to SendData(std::string&&): a socket may hand back the
  // storage of a finished send, so a bulk sender does not allocate (and
  // clear) new memory for every piece.
  virtual std::string SendBuffer(std::size_t n) { return std::string(n, '\0'); }
  // Every buffered byte, not consumed.  Bytes that arrived before a remote
  // close stay readable until Close.
  virtual std::string PeekData() const = 0;
  // At most max buffered bytes, not consumed.
  virtual std::string PeekData(std::size_t max) const = 0;
  // Consumes and returns the buffered bytes, at most max when given.
  virtual std::string GetData(std::optional<std::size_t> max = std::nullopt) = 0;
  // Consumes every buffered byte, as GetData() does, and returns a string
  // whose first count bytes are they; what follows them is unspecified.  A
  // socket may so hand over its read storage whole instead of copying it.
  virtual std::string TakeBuffered(std::size_t& count) {
    std::string bytes = GetData();
    count = bytes.size();
    return bytes;
  }
  // Gives back a string GetData or TakeBuffered returned, once the caller is
  // done with its bytes: a socket may read into its storage next instead of
  // allocating (and clearing) new memory.  Ignoring it is always correct.
  virtual void Recycle(std::string&& storage) { (void)storage; }
  // The host text given to the last Connect.
  virtual std::string RemoteHost() const = 0;
  // Every buffered byte without a copy, valid until the next call on the
  // socket; nullopt from a socket that does not offer this (the engine then
  // uses PeekData).
  virtual std::optional<std::string_view> BufferedView() const { return std::nullopt; }
  // Consumes n buffered bytes (at most what is buffered), as GetData(n)
  // does, without returning them.
  virtual void Discard(std::size_t n) { GetData(n); }
  // For bulk data (a file transfer): read up to readSize bytes at a time,
  // and pause reading while pauseAt bytes are buffered unread (resumed once
  // GetData has taken some).  A socket that does not read on its own
  // ignores it.  Kept across Close; the Asio sockets start at 64 KiB and
  // 16 MiB.
  virtual void SetReadBuffering(std::size_t readSize, std::size_t pauseAt) { (void)readSize, (void)pauseAt; }
  // While Connected: the local address of the connection as text (IPv4
  // dotted; IPv6 without brackets; an IPv4-mapped IPv6 address as IPv4).
  // Empty in every other state, and for socket types that cannot tell.
  virtual std::string LocalAddress() const { return {}; }
};

class SocketArray {
 public:
  virtual ~SocketArray() = default;
  // Installs the receiver of all notifications (may be null to detach).
  virtual void SetListener(SocketListener* listener) = 0;
  // The socket at index, or null when none exists there.
  virtual Socket* At(int index) = 0;
  // Creates a socket at index (0..1000); throws std::out_of_range outside it
  // and std::logic_error when one already exists there.
  virtual Socket& Create(int index) = 0;
  // Removes the socket at index (indexes 0 and 1 are never removed).
  virtual void Remove(int index) = 0;
  // The highest index at which a socket exists (at least 1).
  virtual int HighestIndex() const = 0;
  // The extra socket for icon web fetches.
  virtual Socket& IconSocket() = 0;

  // --- timers ----------------------------------------------------------------
  // The engine's only clock, for pacing what it sends.  Now is a monotonic
  // reading in milliseconds (its origin means nothing).  StartTimer runs fn
  // once, on the engine's thread, when delay has passed (at once for a delay
  // of zero or less), never from inside StartTimer itself; what fn throws
  // is the caller's business (the engine guards its callbacks).  After
  // CancelTimer, or once the array is destroyed, fn never runs; an id that
  // is unknown or has fired is ignored.
  virtual std::chrono::milliseconds Now() const = 0;
  virtual TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  virtual void CancelTimer(TimerId id) = 0;
};

// Real TCP sockets on the given io_context; notifications run on the thread
// that runs it.  The io_context must outlive the array.  Destroying the
// array cancels everything; no notification follows.  A socket stops
// reading while 16 MiB are buffered unread and resumes once GetData has
// consumed some of them.
std::unique_ptr<SocketArray> MakeAsioSocketArray(boost::asio::io_context& io);

// In-memory sockets for tests and simulations.
class MemorySocketArray;
std::unique_ptr<MemorySocketArray> MakeMemorySocketArray();

}  // namespace tolvane
