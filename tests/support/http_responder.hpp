// A small HTTP server for the icon web fetch tests, on 127.0.0.1 and a
// thread of its own.  It reads each request with Beast, records its target
// and headers, and answers /BartSNQuery by the screen name asked for:
//   "gif"       200 with Content-Length and the body set by the test
//   "chunked"   200, chunked, the same body in two chunks
//   "missing"   404
//   "truncated" 200 announcing 100 bytes, sending 10, then closing
//   "huge"      200 with a body of hugeSize bytes
// and anything else with 404.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::testing {

class HttpResponder {
 public:
  explicit HttpResponder(std::string body, std::size_t hugeSize = 2 * 1024 * 1024);
  ~HttpResponder();
  HttpResponder(const HttpResponder&) = delete;
  HttpResponder& operator=(const HttpResponder&) = delete;

  std::uint16_t Port() const;
  // The raw text of every request read so far (start line and headers).
  std::vector<std::string> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::testing
