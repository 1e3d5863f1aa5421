/*
 * Serves the chat page over HTTP and gives each open tab its own WebSocket and session. Accept
 * hands a socket to an HttpConnection, which reads a request, routes it and answers; the page
 * carries a fresh token, which its WebSocket request spends in TakeToken. OpenTab then moves the
 * socket into a TabLink and joins it to a WebSession, and the token stays that tab's key for
 * uploads and downloads until CloseTab. The maps and counters in Impl are shared without locks, so
 * one thread must run the io_context, as RunWeb does.
 */
#include "apps/web_server.hpp"

#include "apps/exit_codes.hpp"
#include "apps/output.hpp"
#include "apps/web_assets.hpp"
#include "apps/web_text.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <csignal>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <unistd.h>

namespace tolvane::app {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Also covers the wait for the next request on a kept connection, so one that stays silent ends
// after 30 seconds.
constexpr std::chrono::seconds kRequestTimeout{30};
constexpr std::size_t kHeaderLimit = 16 * 1024;
// A tab that was paused stays paused until fewer than 1048576 bytes wait for it; kPauseQueuedBytes
// only decides when the pause begins.
constexpr std::size_t kResumeQueuedBytes = 1024 * 1024;

std::string RandomToken() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string token;
  for (int i = 0; i < 8; ++i) {
    // Each round takes 32 bits, lowest byte first and the high digit before the low one:
    // 0x1234abcd becomes cdab3412. Eight rounds give 64 hex digits, which need no escaping in the
    // page, in a query or in a folder name.
    const unsigned word = device();
    for (int shift = 0; shift < 32; shift += 8) {
      token += kHex[(word >> (shift + 4)) & 15];
      token += kHex[(word >> shift) & 15];
    }
  }
  return token;  // 256 bits
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// IPv6 counts only in brackets, as a Host header writes it: [::1] passes, while a bare ::1 goes to
// the IPv4 parser and fails.
bool IsIpLiteral(const std::string& host) {
  boost::system::error_code ec;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    (void)asio::ip::make_address_v6(host.substr(1, host.size() - 2), ec);
    return !ec;
  }
  (void)asio::ip::make_address_v4(host, ec);
  return !ec;
}

// The query parameter name of a target ("/ws?token=..."), empty when absent.
std::string QueryParameter(std::string_view target, std::string_view name) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The first match wins, and its value is returned without percent-decoding, which is enough
    // for hex tokens: /ws?token=ab&x=1 gives ab. The size test keeps pair[name.size()] in range; a
    // name without '=' does not match.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// Without a '?' find returns npos, and substr then yields the whole target.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string PercentDecode(std::string_view text) {
  const auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape that is cut short or has a wrong digit is copied as it stands: a%20b%2 becomes "a
    // b%2".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Works byte by byte, so a UTF-8 character becomes several escapes: the bytes C3 A9 are written
// %C3%A9. The cast to unsigned keeps the index u >> 4 within 0 to 15.
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '.' || c == '-' || c == '_')
      out += c;
    else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Both kinds of quotes are replaced, so the result fits an attribute quoted either way.
std::string HtmlAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, as that is found at every position.
std::string Replace(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// --- the WebSocket of one tab ----------------------------------------------------

class TabLink : public std::enable_shared_from_this<TabLink> {
 public:
  using Stream = websocket::stream<beast::tcp_stream>;

  TabLink(tcp::socket socket, std::chrono::seconds idle) : ws_(std::move(socket)) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(10);
    timeouts.idle_timeout = idle;
    // Pings go out on a quiet connection, so a tab where nothing happens stays open as long as its
    // browser answers; the idle timeout ends one that does not.
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxWebSocketMessage);
  }

  // The owner sets these three before Accept. onClosed runs at most once, and all three are gone
  // after Closed, so the link does not call its owner again.
  std::function<void(const std::string&)> onMessage;
  std::function<void()> onClosed;
  std::function<void(bool)> onPressure;

  void Accept(http::request<http::empty_body> request) {
    // The WebSocket stream keeps its own timeouts, and a deadline left on the TCP stream below
    // would cut across them.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "tolvane"); }));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Closed();
      self->Read();
    });
  }

  void Send(const std::string& text) {
    if (closed_) return;
    queued_ += text.size();
    queue_.push_back(text);
    if (queued_ > kMaxQueuedBytes) {  // the tab reads nothing at all any more
      Close();
      return;
    }
    // paused_ makes this a single call at the crossing rather than one for each further message;
    // the call with false comes from the write handler.
    if (!paused_ && queued_ > kPauseQueuedBytes) {
      paused_ = true;
      if (onPressure) onPressure(true);
    }
    // The stream takes one write at a time. While one is under way the message waits in queue_,
    // and the write's completion starts the next.
    if (!writing_) Write();
  }

  // Ends the connection without a WebSocket closing handshake. Closed comes first, so when the
  // pending read fails because of the shutdown, its handler finds closed_ set and does nothing
  // more.
  void Close() {
    if (closed_) return;
    Closed();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Closed();
      if (!self->ws_.got_text()) return self->Close();  // the page sends text only
      const std::string text = beast::buffers_to_string(self->buffer_.data());
      // The buffer gathers one whole message; unless it is emptied, the next one would be appended
      // to this text.
      self->buffer_.consume(self->buffer_.size());
      if (self->onMessage) self->onMessage(text);
      // onMessage may have closed the link, for instance when a reply overfills the queue, and
      // then no further read is started.
      if (!self->closed_) self->Read();
    });
  }

  void Write() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->queued_ -= self->queue_.front().size();
      self->queue_.pop_front();
      if (ec) {
        self->writing_ = false;
        return self->Closed();
      }
      if (self->paused_ && self->queued_ < kResumeQueuedBytes) {
        self->paused_ = false;
        if (self->onPressure) self->onPressure(false);
      }
      if (self->queue_.empty() || self->closed_)
        self->writing_ = false;
      else
        self->Write();
    });
  }

  void Closed() {
    // Failed reads, failed writes and Close all lead here, so the flag lets only the first one
    // report the end.
    if (closed_) return;
    closed_ = true;
    queue_.clear();
    queued_ = 0;
    // Moved out first, so the callback no longer hangs on the member while it runs, and a later
    // end finds nothing to call.
    if (auto fn = std::move(onClosed)) fn();
    onMessage = nullptr;
    onPressure = nullptr;
  }

  Stream ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::size_t queued_ = 0;
  bool writing_ = false;
  bool paused_ = false;
  bool closed_ = false;
};

}  // namespace

// --- the server ------------------------------------------------------------------

struct WebServer::Impl : std::enable_shared_from_this<WebServer::Impl> {
  // One open page. Both link and session belong to the tab, but pending operations can keep the
  // link alive a little longer, so CloseTab closes it before the session goes.
  struct Tab {
    std::shared_ptr<TabLink> link;
    std::unique_ptr<WebSession> session;
    std::filesystem::path folder;
  };

  Impl(asio::io_context& io, WebOptions options) : io(io), options(std::move(options)), acceptor(io) {}

  // Held by reference: the io_context must outlive the server and every handler that still refers
  // to it.
  asio::io_context& io;
  WebOptions options;
  tcp::acceptor acceptor;
  // The port really bound, which AllowedHost compares with the one in the Host header.
  std::uint16_t port = 0;
  std::filesystem::path root;  // this run's folder for the tabs' files
  std::map<std::string, Clock::time_point> pending;  // tokens served with the page, not used yet
  // Keyed by the token that opened the tab. The same token then finds the session for uploads and
  // downloads, although it has left pending.
  std::map<std::string, Tab> tabs;
  // Counts living HttpConnection objects through their constructor and destructor. A WebSocket is
  // not among them, since its socket has moved to a TabLink; tabs have their own limit.
  std::size_t connections = 0;
  bool stopped = false;

  bool AllowedHost(std::string_view hostHeader) const;
  std::string IssueToken();
  bool TakeToken(const std::string& token);
  void OpenTab(tcp::socket socket, http::request<http::empty_body> request, const std::string& token);
  void CloseTab(const std::string& token);
  // The pointer is good only within the current handler: CloseTab may free the session on a later
  // turn, so look it up again after each asynchronous step.
  WebSession* SessionOf(const std::string& token) {
    const auto it = tabs.find(token);
    return it == tabs.end() ? nullptr : it->second.session.get();
  }
  void Accept();
};

namespace {

// One HTTP connection: requests one after the other (keep-alive), each
// read and answered within kRequestTimeout (an upload: each piece).
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(tcp::socket socket, std::shared_ptr<WebServer::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {
    ++server_->connections;
  }
  ~HttpConnection() { --server_->connections; }

  void Start() { ReadHeader(); }

 private:
  using Response = http::response<http::string_body>;

  void ReadHeader() {
    // A parser serves one message, so each request on a kept connection gets a new one. buffer_
    // stays, as it may already hold the start of that request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // A body is read only by an upload, with its own limit; any other
    // request with one is answered and closed without reading it.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(kRequestTimeout);
    // On an error, which includes a timeout, an oversized header or the browser hanging up,
    // nothing is started. The handler then holds the last reference, and the connection is
    // destroyed with its socket.
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec) self->Route();
                            });
  }

  // Decides what a request gets, and the order counts: the host is checked before anything else is
  // looked at, upgrades come before plain requests, and Upload comes before the refusal of bodies,
  // being the only path that takes one.
  void Route() {
    const auto& req = parser_->get();
    const std::string host(req[http::field::host]);
    // Stop leaves open HTTP connections alone; their next request ends here without an answer, and
    // the connection goes with its last reference.
    if (server_->stopped) return;
    version_ = req.version();
    keepAlive_ = req.keep_alive();
    head_ = req.method() == http::verb::head;
    if (!server_->AllowedHost(host)) return Reply(http::status::misdirected_request, "text/plain", "unknown host\n", true);
    host_ = host;
    const std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = PathOf(target);
    // Even a Content-Length of 0 counts as a body. The refusal below closes the connection,
    // because unread body bytes would otherwise be parsed as the next request.
    const bool hasBody = req.has_content_length() || req[http::field::transfer_encoding].size() > 0;

    if (websocket::is_upgrade(req)) {
      if (path != "/ws") return Reply(http::status::not_found, "text/plain", "no such WebSocket\n", true);
      const std::string origin(req[http::field::origin]);
      if (LowerAscii(origin) != "http://" + LowerAscii(host))
        return Reply(http::status::forbidden, "text/plain", "this page's own origin only\n", true);
      const std::string token = QueryParameter(target, "token");
      if (!server_->TakeToken(token))
        return Reply(http::status::forbidden, "text/plain", "no valid token\n", true);
      if (server_->tabs.size() >= kMaxTabs)
        return Reply(http::status::service_unavailable, "text/plain", "too many tabs\n", true);
      // The deadline set for reading the header must not follow the socket into the WebSocket.
      // After the release this object has no operation pending and is destroyed, which lowers the
      // connection count.
      stream_.expires_never();
      server_->OpenTab(stream_.release_socket(), parser_->release(), token);
      return;
    }
    if (req.method() == http::verb::post && path == "/upload") return Upload();
    if (hasBody) return Reply(http::status::payload_too_large, "text/plain", "no body expected\n", true);
    if (req.method() != http::verb::get && req.method() != http::verb::head)
      return Reply(http::status::method_not_allowed, "text/plain", "GET only\n", true);
    if (path == "/" || path == "/index.html") return Page();
    // "/download/" is 10 characters long; what follows it is the file's id.
    if (path.rfind("/download/", 0) == 0) return Download(std::string(path.substr(10)), QueryParameter(target, "token"));
    for (const auto& asset : WebAssets())
      if (asset.path == path && asset.path != "/index.html")
        return Reply(http::status::ok, std::string(asset.type), std::string(asset.body), false);
    Reply(http::status::not_found, "text/plain", "not found\n", false);
  }

  // no-store matters for the page, since a cached copy would bring back a token already spent. The
  // policy names the WebSocket address by host_, which Route sets only after AllowedHost has
  // accepted it.
  void SetCommonHeaders(http::response_header<>& res) const {
    res.set(http::field::server, "tolvane");
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "no-referrer");
    res.set("X-Frame-Options", "DENY");
    res.set("Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src "
            "'self' ws://" +
                host_ + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  }

  void Page() {
    const WebAsset* page = nullptr;
    for (const auto& asset : WebAssets())
      if (asset.path == "/index.html") page = &asset;
    // A copy, because each load of the page gets its own token.
    std::string body(page->body);
    // The token goes in before the server's name: in the other order, a name containing {{TOKEN}}
    // would be filled in as well.
    body = Replace(std::move(body), "{{TOKEN}}", server_->IssueToken());
    body = Replace(std::move(body), "{{SERVER}}", HtmlAttribute(server_->options.server));
    Reply(http::status::ok, std::string(page->type), std::move(body), false);
  }

  // Sends a whole answer and then either reads the next request or shuts the connection. Pass
  // close as true when a request body may be left unread.
  void Reply(http::status status, const std::string& type, std::string body, bool close) {
    auto res = std::make_shared<Response>(status, version_);
    SetCommonHeaders(res->base());
    res->set(http::field::content_type, type);
    res->keep_alive(!close && keepAlive_);
    if (!head_) res->body() = std::move(body);
    res->prepare_payload();
    stream_.expires_after(kRequestTimeout);
    // The write only refers to the response, so the handler holds res until it is done.
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec || !res->keep_alive()) return self->Shut();
      self->ReadHeader();
    });
  }

  void Shut() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  // POST /upload with the tab's token in X-Tolvane-Token and the file's
  // name (percent-encoded) in X-Tolvane-Name: the body goes to a file of the
  // tab's folder, at most the upload limit.
  void Upload() {
    const auto& req = parser_->get();
    const std::string origin(req[http::field::origin]);
    if (LowerAscii(origin) != "http://" + LowerAscii(host_))
      return Reply(http::status::forbidden, "text/plain", "this page's own origin only\n", true);
    // Kept in a member, as ReadUpload needs it again once the request has been moved away.
    token_ = std::string(req["X-Tolvane-Token"]);
    WebSession* session = server_->SessionOf(token_);
    if (!session) return Reply(http::status::forbidden, "text/plain", "no valid token\n", true);
    if (!req.has_content_length())
      return Reply(http::status::length_required, "text/plain", "the length first\n", true);
    const auto length = parser_->content_length().value_or(0);
    if (length > server_->options.uploadLimit)
      return Reply(http::status::payload_too_large, "text/plain",
                   "larger than the upload limit of " + std::to_string(server_->options.uploadLimit) + " bytes\n",
                   true);
    uploadName_ = PercentDecode(std::string(req["X-Tolvane-Name"]));
    // The path comes from the session alone. The name the browser sent is not part of it and is
    // only handed to AddUpload at the end.
    uploadPath_ = session->UploadPath();
    // Turns the header parser into one that writes the body to a file, which works only while no
    // body byte has been parsed. From here on parser_ is moved from, and req must not be used.
    body_.emplace(std::move(*parser_));
    body_->body_limit(server_->options.uploadLimit);
    beast::error_code ec;
    body_->get().body().open(uploadPath_.string().c_str(), beast::file_mode::write, ec);
    if (ec) return Reply(http::status::internal_server_error, "text/plain", "cannot store the file\n", true);
    ReadUpload();
  }

  // Reads one piece and calls itself until the body is complete. The deadline starts anew for each
  // piece, so a large upload may take longer than 30 seconds as long as data keeps coming.
  void ReadUpload() {
    stream_.expires_after(kRequestTimeout);
    http::async_read_some(stream_, buffer_, *body_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        // The file is closed before it is removed, so no part of a broken upload stays in the
        // tab's folder.
        self->body_->get().body().close();
        std::error_code removed;
        std::filesystem::remove(self->uploadPath_, removed);
        if (ec == http::error::body_limit)
          return self->Reply(http::status::payload_too_large, "text/plain", "larger than the upload limit\n", true);
        return self->Shut();
      }
      if (!self->body_->is_done()) return self->ReadUpload();
      self->body_->get().body().close();
      // The tab may have closed while the body was arriving, so the session is looked up again and
      // not carried over from Upload.
      WebSession* session = self->server_->SessionOf(self->token_);
      if (!session) {
        std::error_code removed;
        std::filesystem::remove(self->uploadPath_, removed);
        return self->Reply(http::status::gone, "text/plain", "the tab has gone\n", true);
      }
      std::error_code sizeError;
      const auto size = std::filesystem::file_size(self->uploadPath_, sizeError);
      const std::string id = session->AddUpload(self->uploadPath_, self->uploadName_, sizeError ? 0 : size);
      self->Reply(http::status::ok, "application/json", nlohmann::json({{"upload", id}}).dump(), false);
    });
  }

  void Download(const std::string& id, const std::string& token) {
    WebSession* session = server_->SessionOf(token);
    // An unknown token and an unknown id get the same answer.
    const auto file = session ? session->FindDownload(id) : std::nullopt;
    if (!file) return Reply(http::status::not_found, "text/plain", "no such file\n", false);
    auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, version_);
    SetCommonHeaders(res->base());
    // With this type and the attachment below, the browser saves the file and does not show it as
    // a page of this origin.
    res->set(http::field::content_type, "application/octet-stream");
    const std::string name = SafeFileName(file->name);
    std::string ascii;
    // The plain name replaces each byte that is not ASCII, and quotes and backslashes, by '_'. A
    // name of the bytes C3 A9 and .txt becomes __.txt here and %C3%A9.txt in the extended form.
    for (char c : name) ascii += (static_cast<unsigned char>(c) < 0x80 && c != '"' && c != '\\') ? c : '_';
    res->set(http::field::content_disposition,
             "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + PercentEncode(name));
    beast::error_code ec;
    // Once open, the file can be read to its end even if the tab closes and its folder is removed
    // meanwhile.
    res->body().open(file->path.string().c_str(), beast::file_mode::scan, ec);
    if (ec) return Reply(http::status::not_found, "text/plain", "the file is gone\n", false);
    res->keep_alive(false);
    res->prepare_payload();
    serializer_.emplace(*res);
    // The serializer refers to the response and does not own it, so download_ keeps it alive
    // across the writes.
    download_ = res;
    WriteDownload();
  }

  void WriteDownload() {
    stream_.expires_after(kRequestTimeout);
    http::async_write_some(stream_, *serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec || self->serializer_->is_done()) return self->Shut();
      self->WriteDownload();
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::shared_ptr<WebServer::Impl> server_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::request_parser<http::file_body>> body_;
  std::shared_ptr<http::response<http::file_body>> download_;
  // Declared after download_, so it is destroyed before the response it refers to.
  std::optional<http::response_serializer<http::file_body>> serializer_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool head_ = false;
  std::string host_;
  std::string token_;
  std::string uploadName_;
  std::filesystem::path uploadPath_;
};

}  // namespace

bool WebServer::Impl::AllowedHost(std::string_view hostHeader) const {
  if (hostHeader.empty()) return false;
  // The second argument is the port handed over for the parse; the result must match the port the
  // server is bound to.
  const Parsed<Endpoint> where = ParseEndpoint(hostHeader, 80, false);
  if (!where || where.value->port != port) return false;
  std::string host = LowerAscii(where.value->host);
  // Puts back the brackets for an IPv6 address, since IsIpLiteral accepts it only in that form.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  // An address or localhost passes by itself. Any other name must be listed in allowHosts, as a
  // foreign name can be made to resolve to this machine.
  if (host == "localhost" || IsIpLiteral(host)) return true;
  for (const auto& allowed : options.allowHosts)
    if (LowerAscii(allowed) == host) return true;
  return false;
}

std::string WebServer::Impl::IssueToken() {
  const auto now = Clock::now();
  std::erase_if(pending, [now](const auto& entry) { return now - entry.second > kTokenLifetime; });
  // Makes room for the new token. The map is ordered by token and not by age, so the oldest has to
  // be searched for; its page can then no longer connect.
  while (pending.size() >= kMaxPendingTokens) {
    auto oldest = pending.begin();
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (it->second < oldest->second) oldest = it;
    pending.erase(oldest);
  }
  std::string token = RandomToken();
  pending[token] = now;
  return token;
}

bool WebServer::Impl::TakeToken(const std::string& token) {
  const auto it = pending.find(token);
  if (it == pending.end()) return false;
  const bool fresh = Clock::now() - it->second <= kTokenLifetime;
  // Erased whether fresh or not, so a token opens at most one tab.
  pending.erase(it);
  return fresh;
}

void WebServer::Impl::OpenTab(tcp::socket socket, http::request<http::empty_body> request, const std::string& token) {
  // The folder shows only 16 of the token's 64 digits, so its name does not give the token away.
  std::filesystem::path folder = root / token.substr(0, 16);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto link = std::make_shared<TabLink>(std::move(socket), options.idleTimeout);
  // The session only borrows the link: what it sends after the link has gone is dropped.
  std::weak_ptr<TabLink> weakLink = link;
  auto session = std::make_unique<WebSession>(io, options.engine, folder, [weakLink](const std::string& json) {
    if (auto l = weakLink.lock()) l->Send(json);
  });
  WebSession* raw = session.get();
  // Weak, because the server holds the link in tabs; a strong reference back from the link would
  // keep both alive for good.
  std::weak_ptr<Impl> weakSelf = shared_from_this();
  // A plain pointer is enough, as the link drops this callback in Closed, and CloseTab closes the
  // link before the session is freed.
  link->onMessage = [raw](const std::string& text) { raw->OnMessage(text); };
  link->onPressure = [raw](bool paused) { raw->PauseReading(paused); };
  link->onClosed = [weakSelf, token] {
    // Not inside the link's own handler or an engine event: posted.
    if (auto self = weakSelf.lock())
      asio::post(self->io, [weakSelf, token] {
        if (auto s = weakSelf.lock()) s->CloseTab(token);
      });
  };
  // The tab is entered and its callbacks are set before the handshake starts, so whatever the
  // handshake leads to finds it in place.
  tabs[token] = Tab{link, std::move(session), folder};
  link->Accept(std::move(request));
}

void WebServer::Impl::CloseTab(const std::string& token) {
  const auto it = tabs.find(token);
  if (it == tabs.end()) return;
  // Taken out of the map first, so a second call for the same token, such as one already posted by
  // onClosed, finds nothing and returns.
  Tab tab = std::move(it->second);
  tabs.erase(it);
  // Without this, Close would report back and post another CloseTab for a tab already being
  // closed.
  tab.link->onClosed = nullptr;
  tab.link->Close();
  tab.session->End();
  // The engine may still have work posted: it goes away on a later turn.
  auto session = std::shared_ptr<WebSession>(std::move(tab.session));
  asio::post(io, [session, folder = tab.folder]() mutable {
    // The session goes before the folder it was given.
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}

void WebServer::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    // Stop closes the acceptor, which completes this wait with an error; the flag keeps that from
    // being retried.
    if (self->stopped) return;
    if (!ec) {
      if (self->connections >= kMaxHttpConnections) {
        // Over the limit the connection is dropped without an answer, and accepting goes on for
        // when others have ended.
        boost::system::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<HttpConnection>(std::move(socket), self)->Start();
      }
      self->Accept();
      return;
    }
    // Out of descriptors and the like: try again shortly, not at once.
    auto timer = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(100));
    // The handler holds the timer too, as destroying it would cancel the wait.
    timer->async_wait([self, timer](beast::error_code) {
      if (!self->stopped) self->Accept();
    });
  });
}

WebServer::WebServer(asio::io_context& io, WebOptions options)
    : impl_(std::make_shared<Impl>(io, std::move(options))) {}

WebServer::~WebServer() { Stop(); }

std::uint16_t WebServer::Start() {
  auto& s = *impl_;
  // The host must be an address, since make_address throws on a name; RunWeb reports that like any
  // other failed start.
  const tcp::endpoint endpoint(asio::ip::make_address(s.options.listen.host), s.options.listen.port);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(asio::socket_base::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  // Read back from the socket, because with port 0 the system picks one.
  s.port = s.acceptor.local_endpoint().port();
  char pattern[] = "/tmp/tolvane-web-XXXXXX";
  const std::filesystem::path temp = std::filesystem::temp_directory_path() / "tolvane-web-XXXXXX";
  std::string name = temp.string();
  // mkdtemp replaces the X's in place and creates a folder only this user can enter. If the usual
  // temporary directory does not work, /tmp is tried.
  if (::mkdtemp(name.data()) == nullptr) {
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a folder for the tabs' files");
    name = pattern;
  }
  s.root = name;
  // Last, so no tab can open before root is set.
  s.Accept();
  return s.port;
}

void WebServer::Stop() {
  auto& s = *impl_;
  if (s.stopped) return;
  s.stopped = true;
  boost::system::error_code ignored;
  s.acceptor.close(ignored);
  // The tokens are copied because CloseTab erases from the map, which would break a loop over it.
  std::vector<std::string> tokens;
  for (const auto& entry : s.tabs) tokens.push_back(entry.first);
  for (const auto& token : tokens) s.CloseTab(token);
  // root is empty when Start failed before making the folder, and then there is nothing to remove.
  if (!s.root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(s.root, ec);
  }
}

std::size_t WebServer::TabCount() const { return impl_->tabs.size(); }

int RunWeb(const WebOptions& options) {
  asio::io_context io;
  // Declared after io, so it is destroyed first, while the io_context it refers to still exists.
  WebServer server(io, options);
  std::uint16_t port = 0;
  try {
    port = server.Start();
  } catch (const std::exception& e) {
    PrintNote("cannot listen on " + FormatEndpoint(options.listen.host, options.listen.port) + ": " + e.what());
    return kExitFailure;
  }
  // Prints the bound port, which differs from the requested one when that was 0.
  PrintLine("Listening\thttp://" + FormatEndpoint(options.listen.host, port) + "/");
  PrintNote("open that address in a browser; stop with Ctrl-C");
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    server.Stop();
    // Let the sign-offs go out, then end.
    auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(200));
    // Connections still open would keep run() going, so it is stopped outright. The 200
    // milliseconds also let the clean-up posted by CloseTab run.
    timer->async_wait([&io, timer](const boost::system::error_code&) { io.stop(); });
  });
  io.run();
  return kExitOk;
}

}  // namespace tolvane::app
