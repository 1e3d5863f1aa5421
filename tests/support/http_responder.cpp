/*
 * Runs a small HTTP server on one background thread and picks each answer by the text after
 * "screenname=" in the request target. The constructor opens the port, queues the first accept and
 * starts the thread; each connection then passes through read, record, write and shutdown as
 * completion handlers there. The list of requests is what that thread changes and the test reads
 * meanwhile, so a mutex guards it. Destruction stops the io_context, then joins the thread.
 */
#include "support/http_responder.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

namespace tolvane::testing {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Takes the rest of the target, so a parameter after the name would become part of it and lead to
// the 404, as does the empty name returned when the key is absent.
std::string NameIn(const std::string& target) {
  const std::string key = "screenname=";
  const std::size_t at = target.find(key);
  return at == std::string::npos ? std::string() : target.substr(at + key.size());
}

std::string Reply(const std::string& name, const std::string& body, std::size_t hugeSize) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n";
  if (name == "gif") return ok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  if (name == "chunked") {
    // A body of 5 bytes goes out as chunks of 2 and 3. The body needs at least two bytes: a first
    // chunk of size 0 would end the message.
    const std::size_t half = body.size() / 2;
    std::ostringstream out;
    out << ok << "Transfer-Encoding: chunked\r\n\r\n" << std::hex << half << "\r\n"
        << body.substr(0, half) << "\r\n" << (body.size() - half) << "\r\n" << body.substr(half) << "\r\n0\r\n\r\n";
    return out.str();
  }
  if (name == "truncated") return ok + "Content-Length: 100\r\n\r\n" + std::string(10, 'x');
  if (name == "huge")
    return ok + "Content-Length: " + std::to_string(hugeSize) + "\r\n\r\n" + std::string(hugeSize, 'x');
  return "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
}

}  // namespace

struct HttpResponder::Impl {
  Impl(std::string b, std::size_t huge) : body(std::move(b)), hugeSize(huge) {
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    // Queued before the thread starts, because run() returns at once when it has no work.
    Accept();
    thread = std::thread([this] { io.run(); });
  }

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      Serve(std::make_shared<Exchange>(std::move(socket)));
      Accept();
    });
  }

  // State of one connection, kept alive by the shared pointer in the handlers; reply must outlive
  // the write, since asio::buffer just points into it.
  struct Exchange {
    explicit Exchange(tcp::socket s) : stream(std::move(s)) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    std::string reply;
  };

  void Serve(const std::shared_ptr<Exchange>& x) {
    x->stream.expires_after(std::chrono::seconds(5));
    http::async_read(x->stream, x->buffer, x->parser, [this, x](beast::error_code ec, std::size_t) {
      if (ec) return;
      const auto& request = x->parser.get();
      std::ostringstream text;
      text << request.method_string() << ' ' << request.target() << " HTTP/" << request.version() / 10 << '.'
           << request.version() % 10 << "\r\n";
      for (const auto& field : request) text << field.name_string() << ": " << field.value() << "\r\n";
      {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(text.str());
      }
      x->reply = Reply(NameIn(std::string(request.target())), body, hugeSize);
      asio::async_write(x->stream.socket(), asio::buffer(x->reply), [x](beast::error_code, std::size_t) {
        // Ending the sending side is what shows the client that a truncated body stops short.
        beast::error_code ignored;
        x->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      });
    });
  }

  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::string body;
  std::size_t hugeSize;
  mutable std::mutex mutex;
  std::vector<std::string> requests;
  std::thread thread;
};

HttpResponder::HttpResponder(std::string body, std::size_t hugeSize)
    : impl_(std::make_unique<Impl>(std::move(body), hugeSize)) {}

HttpResponder::~HttpResponder() {
  // The pending accept would keep run() going, so the join has to come after the stop.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t HttpResponder::Port() const { return impl_->port; }

std::vector<std::string> HttpResponder::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace tolvane::testing
