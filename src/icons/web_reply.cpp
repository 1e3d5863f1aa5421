#include "icons/web_reply.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>

namespace tolvane::icons {
namespace http = boost::beast::http;

namespace {
// Bytes the parser has not taken yet stay buffered; a reply whose headers
// alone pass this is refused (Beast's own header limit is lower).
constexpr std::size_t kMaxUnparsed = 64 * 1024;
}  // namespace

struct WebReply::Impl {
  // The parser stops after the header, so that a declared length over the
  // limit is refused before any of the body is kept; the body is then
  // checked as it grows (the parser's own limit is not relied on).
  explicit Impl(std::size_t bodyLimit) : limit(bodyLimit) {
    parser.body_limit(bodyLimit);
    parser.eager(false);
  }

  bool OverLimit() const {
    if (!parser.is_header_done()) return false;
    const auto declared = parser.content_length();
    return (declared && *declared > limit) || parser.get().body().size() > limit;
  }

  Result Finish() {
    over = true;
    Result r;
    const auto& message = parser.get();
    if (message.result_int() == 200 && !message.body().empty()) {
      r.outcome = Outcome::Icon;
      r.body = message.body();
    } else {
      r.outcome = Outcome::NoIcon;
    }
    return r;
  }

  Result Fail(const std::string& why) {
    over = true;
    Result r;
    r.outcome = Outcome::Failed;
    r.error = why;
    return r;
  }

  http::response_parser<http::string_body> parser;
  std::size_t limit;
  std::string unparsed;
  bool over = false;
};

WebReply::WebReply(std::size_t bodyLimit) : impl_(std::make_unique<Impl>(bodyLimit)) {}
WebReply::~WebReply() = default;

WebReply::Result WebReply::Feed(std::string_view bytes) {
  Impl& m = *impl_;
  if (m.over) return {};
  m.unparsed.append(bytes);
  while (!m.unparsed.empty() && !m.parser.is_done()) {
    boost::beast::error_code ec;
    const std::size_t used = m.parser.put(boost::asio::buffer(m.unparsed.data(), m.unparsed.size()), ec);
    m.unparsed.erase(0, used);
    if (ec == http::error::need_more) break;
    if (ec) return m.Fail(ec.message());
    if (m.OverLimit()) return m.Fail("reply body over " + std::to_string(m.limit) + " bytes");
    if (m.parser.is_header_done()) m.parser.eager(true);
    if (used == 0) break;
  }
  if (m.parser.is_done()) return m.Finish();
  if (m.unparsed.size() > kMaxUnparsed) return m.Fail("reply header too long");
  return {};
}

WebReply::Result WebReply::End() {
  Impl& m = *impl_;
  if (m.over) return {};
  if (!m.parser.got_some() && m.unparsed.empty()) return m.Fail("connection closed without a reply");
  boost::beast::error_code ec;
  m.parser.put_eof(ec);
  if (ec) return m.Fail(ec.message());
  if (m.parser.is_done()) return m.Finish();
  return m.Fail("connection closed before the reply ended");
}

}  // namespace tolvane::icons
