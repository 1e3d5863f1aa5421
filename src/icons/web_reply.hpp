// The reply of one icon web fetch, taken apart by Beast's HTTP response
// parser as its bytes arrive.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tolvane::icons {

class WebReply {
 public:
  enum class Outcome {
    NeedMore,  // the reply is not complete yet
    Icon,      // status 200 with a body: the body is the icon
    NoIcon,    // any other status, or an empty body
    Failed,    // malformed, over the body limit, or cut short
  };
  struct Result {
    Outcome outcome = Outcome::NeedMore;
    std::string body;   // Icon: exactly the reply's body
    std::string error;  // Failed: what went wrong
  };

  explicit WebReply(std::size_t bodyLimit);
  ~WebReply();
  WebReply(const WebReply&) = delete;
  WebReply& operator=(const WebReply&) = delete;

  // The next bytes of the reply.  Once an outcome other than NeedMore was
  // returned, the reply is over and further bytes are ignored (NeedMore).
  Result Feed(std::string_view bytes);
  // The server closed the connection: a reply that runs to the close ends
  // here; any other unfinished reply failed.
  Result End();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::icons
