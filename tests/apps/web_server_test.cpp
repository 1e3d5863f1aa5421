// `tolvane web`'s HTTP and WebSocket gate, over real TCP on 127.0.0.1: who
// may fetch the page, open a tab's WebSocket and upload, and what bad input
// gets; and a tab's engine signing on over verified TLS (`tolvane web
// --tls`).  The page in a browser is tests/web/.
#include "apps/web_server.hpp"

#include "support/test_pki.hpp"
#include "testserver/server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

namespace tolvane::app {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using ::testing::HasSubstr;

// Runs a real WebServer on a background thread while the test thread plays the browser with
// blocking sockets. SetUp starts io_ on thread_, Request sends one plain HTTP exchange, and
// OpenTab takes a token from Token and leaves a WebSocket open. Server state is read through Tabs,
// which hops onto the server's thread.
class WebGate : public ::testing::Test {
 protected:
  virtual WebOptions Options() {
    WebOptions options;
    // Port 0 lets the system pick a free port, so parallel runs don't collide; Start returns the
    // one taken.
    options.listen = {"127.0.0.1", 0};
    // Kept small so that a body of 1001 bytes is already over the limit.
    options.uploadLimit = 1000;
    options.allowHosts = {"tolvane.test"};
    return options;
  }
  // Options is virtual and called here, not in a constructor, so a derived fixture's override
  // takes effect. port_ is stored before the thread starts, so later reads of it need no lock.
  void SetUp() override {
    server_ = std::make_unique<WebServer>(io_, Options());
    port_ = server_->Start();
    thread_ = std::thread([this] { io_.run(); });
  }
  // The order matters: Stop must run on the server's own thread, and dropping the work guard lets
  // run() return when idle. The pause gives closing handlers time, stop() ends whatever is left,
  // and only after the join is the server destroyed, when no handler can still be using it.
  void TearDown() override {
    boost::asio::post(io_, [this] { server_->Stop(); });
    work_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    io_.stop();
    thread_.join();
    server_.reset();
  }

  // The port belongs in the value: the server refuses its own address without it.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  // Each call opens a fresh connection on its own io_context, so requests share no state with each
  // other or with an open tab.
  http::response<http::string_body> Request(http::verb verb, const std::string& target, const std::string& host,
                                            std::string body = {},
                                            std::vector<std::pair<std::string, std::string>> headers = {}) {
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, host);
    for (const auto& [name, value] : headers) req.set(name, value);
    // A POST with an empty body still goes through prepare_payload, so it carries a Content-Length
    // of 0.
    if (!body.empty() || verb == http::verb::post) {
      req.body() = std::move(body);
      req.prepare_payload();
    }
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    beast::error_code ec;
    // A default-constructed response says 200, so a failed read has to be overwritten with unknown
    // or a dropped connection would pass as success.
    http::read(stream, buffer, res, ec);
    if (ec) res.result(http::status::unknown);  // closed without an answer
    return res;
  }

  // Fetches the page anew and cuts the 64 hex digits out of its meta tag, so each call yields a
  // token that no tab has used yet. If the tag is missing the expectation fails and the result is
  // empty.
  std::string Token() {
    const auto page = Request(http::verb::get, "/", Host());
    std::smatch m;
    // The match holds iterators into this string, so it needs a named copy that lives until m[1]
    // has been turned into the returned string.
    const std::string body = page.body();
    EXPECT_TRUE(std::regex_search(body, m, std::regex("name=\"tolvane-token\" content=\"([0-9a-f]{64})\"")));
    return m[1];
  }

  // Opens the WebSocket; the status of the refusal when it is refused.
  struct Opened {
    // Null when the handshake was refused; tests assert on it before using the tab.
    std::unique_ptr<websocket::stream<tcp::socket>> ws;
    http::status refusal = http::status::unknown;
  };
  // A refused tab comes back as a null ws plus a status such as 403; an accepted one keeps refusal
  // at unknown. Comparing refusal with forbidden therefore also fails if the tab was wrongly let
  // in.
  Opened OpenTab(const std::string& token, const std::string& origin) {
    Opened out;
    // clientIo_ is never run, since the stream makes only blocking calls. It is a fixture member
    // so that it outlives the tabs held by test bodies.
    out.ws = std::make_unique<websocket::stream<tcp::socket>>(clientIo_);
    out.ws->next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
    // The decorator edits the upgrade request while the handshake builds it, which is how Origin
    // gets in.
    out.ws->set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    websocket::response_type res;
    beast::error_code ec;
    out.ws->handshake(res, Host(), "/ws?token=" + token, ec);
    if (ec) {
      out.ws.reset();
      // Beast keeps no refused answer: ask once more by hand for its status.
      out.refusal = Request(http::verb::get, "/ws?token=" + token, Host(), {},
                            {{"Connection", "Upgrade"},
                             {"Upgrade", "websocket"},
                             {"Sec-WebSocket-Version", "13"},
                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                             {"Origin", origin}})
                        .result();
    }
    return out;
  }

  // The count is taken on the server's thread and handed back through the promise. Capturing by
  // reference is fine because get() blocks until the value is set; for the same reason this must
  // not be called from the io_ thread, nor after io_ has stopped.
  std::size_t Tabs() {
    std::promise<std::size_t> count;
    boost::asio::post(io_, [&] { count.set_value(server_->TabCount()); });
    return count.get_future().get();
  }

  boost::asio::io_context io_;
  // Keeps run() from returning while the server has nothing to do; TearDown releases it.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
      boost::asio::make_work_guard(io_);
  boost::asio::io_context clientIo_;
  // Declared after io_, so even on implicit destruction the server goes before the context it
  // uses.
  std::unique_ptr<WebServer> server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST_F(WebGate, ServesThePageWithAFreshTokenAndAPolicyThatRunsOnlyItsOwnScript) {
  const auto page = Request(http::verb::get, "/", Host());
  ASSERT_EQ(page.result(), http::status::ok);
  EXPECT_THAT(page.body(), HasSubstr("<label for=\"signon-user\">Screen name</label>"));
  EXPECT_THAT(std::string(page["Content-Security-Policy"]), HasSubstr("script-src 'self'"));
  EXPECT_THAT(std::string(page["Content-Security-Policy"]), HasSubstr("connect-src 'self' ws://" + Host()));
  // Two page loads must not share a token.
  EXPECT_NE(Token(), Token());
  EXPECT_EQ(Request(http::verb::get, "/app.js", Host()).result(), http::status::ok);
  EXPECT_EQ(Request(http::verb::get, "/nothing", Host()).result(), http::status::not_found);
  // A download with a token that was never issued answers like an unknown path.
  EXPECT_EQ(Request(http::verb::get, "/download/abc?token=none", Host()).result(), http::status::not_found);
}

// A name that does not belong to this server is what DNS rebinding sends;
// IP addresses, localhost and the names allowed are this server.
TEST_F(WebGate, AnswersOnlyTheHostNamesOfThisServer) {
  const std::string port = std::to_string(port_);
  const std::pair<std::string, http::status> cases[] = {
      {"127.0.0.1:" + port, http::status::ok},
      {"localhost:" + port, http::status::ok},
      {"tolvane.test:" + port, http::status::ok},
      {"evil.example:" + port, http::status::misdirected_request},
      {"127.0.0.1:1", http::status::misdirected_request},
      {"127.0.0.1", http::status::misdirected_request},
      {"", http::status::misdirected_request},
  };
  for (const auto& [host, status] : cases) EXPECT_EQ(Request(http::verb::get, "/", host).result(), status) << host;
}

TEST_F(WebGate, OpensATabOnlyFromThePagesOwnOriginWithAFreshTokenUsedOnce) {
  const std::string origin = "http://" + Host();
  // These refusals each take a fresh token, so only the origin can be the cause.
  EXPECT_EQ(OpenTab(Token(), "http://evil.example").refusal, http::status::forbidden);
  EXPECT_EQ(OpenTab(Token(), "http://localhost:" + std::to_string(port_)).refusal, http::status::forbidden);
  EXPECT_EQ(OpenTab(Token(), "null").refusal, http::status::forbidden);
  // Right length and alphabet, but never handed out, so a check of the form alone would let it in.
  EXPECT_EQ(OpenTab(std::string(64, 'a'), origin).refusal, http::status::forbidden);
  EXPECT_EQ(OpenTab("", origin).refusal, http::status::forbidden);

  const std::string token = Token();
  Opened tab = OpenTab(token, origin);
  ASSERT_TRUE(tab.ws);
  EXPECT_EQ(OpenTab(token, origin).refusal, http::status::forbidden);  // used
  // None of the refused attempts above may have left a tab behind.
  EXPECT_EQ(Tabs(), 1u);

  // Bad messages are answered and change nothing; the tab stays open.
  for (const std::string bad : {"not json", "[1,2]", "{\"t\":\"nothing\"}", "{\"t\":\"im\",\"to\":\"bob\"}",
                                "{\"t\":\"signOn\",\"user\":\"alice\",\"password\":\"hunter2\",\"server\":\"\"}",
                                "{\"t\":\"say\",\"id\":\"x\"}"}) {
    tab.ws->write(boost::asio::buffer(bad));
    beast::flat_buffer answer;
    // Each write is paired with one read, so an unexpected extra message would be judged in place
    // of the next answer.
    tab.ws->read(answer);
    const std::string text = beast::buffers_to_string(answer.data());
    EXPECT_THAT(text, ::testing::AnyOf(HasSubstr("\"t\":\"error\""), HasSubstr("\"t\":\"signOnFailed\""))) << bad;
    EXPECT_THAT(text, ::testing::Not(HasSubstr("hunter2")));
  }
  // A message larger than the bound closes the tab, and its engine ends.
  beast::error_code ec;
  // The server may close while this is still being written, so the write's error is not checked;
  // the read below overwrites ec and must fail.
  tab.ws->write(boost::asio::buffer(std::string(kMaxWebSocketMessage + 1, 'x')), ec);
  beast::flat_buffer rest;
  tab.ws->read(rest, ec);
  EXPECT_TRUE(ec);
  // The client can see the close before the server has dropped the tab, hence polling for up to
  // 200 times 10 ms, two seconds.
  for (int i = 0; i < 200 && Tabs() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Tabs(), 0u);
}

TEST_F(WebGate, UploadsNeedTheTabsTokenAndStayUnderTheLimit) {
  const std::string origin = "http://" + Host();
  const std::string token = Token();
  // Must stay open through the uploads: they are accepted by the token that opened this tab.
  Opened tab = OpenTab(token, origin);
  ASSERT_TRUE(tab.ws);
  // The file name travels percent-encoded in a header: a%20b.txt stands for "a b.txt".
  const auto upload = [&](const std::string& body, const std::string& withToken, const std::string& fromOrigin) {
    return Request(http::verb::post, "/upload", Host(), body,
                   {{"X-Tolvane-Token", withToken}, {"X-Tolvane-Name", "a%20b.txt"}, {"Origin", fromOrigin}});
  };
  const auto ok = upload("hello", token, origin);
  EXPECT_EQ(ok.result(), http::status::ok);
  EXPECT_THAT(ok.body(), HasSubstr("\"upload\":\""));
  EXPECT_EQ(upload("hello", Token(), origin).result(), http::status::forbidden);  // a token no tab has
  EXPECT_EQ(upload("hello", token, "http://evil.example").result(), http::status::forbidden);
  EXPECT_EQ(upload(std::string(1001, 'x'), token, origin).result(), http::status::payload_too_large);
  // Four bytes are already too many on another path; the 1000-byte allowance belongs to /upload.
  EXPECT_EQ(Request(http::verb::post, "/", Host(), "body").result(), http::status::payload_too_large);
}

TEST_F(WebGate, ATabThatClosesEndsItsEngine) {
  Opened tab = OpenTab(Token(), "http://" + Host());
  ASSERT_TRUE(tab.ws);
  EXPECT_EQ(Tabs(), 1u);
  tab.ws->close(websocket::close_code::normal);
  for (int i = 0; i < 200 && Tabs() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Tabs(), 0u);
}

}  // namespace
}  // namespace tolvane::app

namespace tolvane::app {
namespace {

// The tabs' engines with --tls and --ca-file, against the loopback server
// serving TLS on every listener with a certificate of the test CA.
class WebGateOverTls : public WebGate {
 protected:
  // TLS is set for the engine's connection to the sign-on server only; the page and the tab's
  // WebSocket still use plain HTTP.
  WebOptions Options() override {
    WebOptions options = WebGate::Options();
    options.engine.transport.tls = true;
    options.engine.transport.caFile = caFile;
    return options;
  }
  // The messages a tab gets after asking to sign on, up to the answer.
  std::vector<std::string> SignOn() {
    testserver::ServerOptions o;
    o.accounts = {{"alice", "secret1", "alice@example.com"}};
    o.tlsCert = test::TestPki::Get().serverCert;
    o.tlsKey = test::TestPki::Get().serverKey;
    // Declared before the tab, so it is destroyed after it and the engine has its server until the
    // tab is gone.
    testserver::ServerThread oscar(o);
    Opened tab = OpenTab(Token(), "http://" + Host());
    EXPECT_TRUE(tab.ws);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the early exit is written
    // out.
    if (!tab.ws) return {};
    tab.ws->write(boost::asio::buffer("{\"t\":\"signOn\",\"user\":\"alice\",\"password\":\"secret1\",\"server\":\"127.0.0.1:" +
                                      std::to_string(oscar.AuthPort()) + "\"}"));
    std::vector<std::string> seen;
    // The tab's own sign-on time limit ends the wait at the latest.
    while (seen.size() < 50) {
      beast::flat_buffer message;
      beast::error_code ec;
      tab.ws->read(message, ec);
      if (ec) break;
      seen.push_back(beast::buffers_to_string(message.data()));
      if (seen.back().find("\"t\":\"signedOn\"") != std::string::npos ||
          seen.back().find("\"t\":\"signOnFailed\"") != std::string::npos)
        break;
    }
    tab.ws->close(websocket::close_code::normal);
    return seen;
  }
  // Set when the fixture is constructed, before SetUp reads it through Options; a derived fixture
  // can still replace it in between.
  std::string caFile = test::TestPki::Get().caCert;
};

TEST_F(WebGateOverTls, ATabSignsOnOverVerifiedTls) {
  const std::vector<std::string> seen = SignOn();
  ASSERT_FALSE(seen.empty());
  EXPECT_THAT(seen.back(), HasSubstr("\"t\":\"signedOn\"")) << seen.back();
}

class WebGateOverTlsOtherCa : public WebGateOverTls {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which copies caFile into the server's options. The engine
    // then trusts a different CA from the one behind the server's certificate.
    caFile = test::TestPki::Get().otherCaCert;
    WebGateOverTls::SetUp();
  }
};

TEST_F(WebGateOverTlsOtherCa, ATabIsToldTheCertificateIsRefused) {
  const std::vector<std::string> seen = SignOn();
  ASSERT_FALSE(seen.empty());
  EXPECT_THAT(seen.back(), HasSubstr("\"t\":\"signOnFailed\""));
  // Asking for the word keeps a failure with another cause, such as a wrong password, from passing
  // here.
  EXPECT_THAT(seen.back(), HasSubstr("certificate")) << seen.back();
  for (const std::string& m : seen) EXPECT_THAT(m, ::testing::Not(HasSubstr("secret1")));
}

}  // namespace
}  // namespace tolvane::app
