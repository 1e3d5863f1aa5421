// One user of the demo: an engine on an io_context of its own, run by a
// thread of its own, with every event recorded and printed as
// "name<TAB>event line".  The demo script drives it from the main thread.
#pragma once

#include <tolvane/event_lines.hpp>
#include <tolvane/tolvane.hpp>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testserver {
class ServerThread;
}

namespace tolvane::app {

// A step of the script did not happen in time.
class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Fields = std::vector<std::string>;  // an event line split at its TABs

class DemoUser {
 public:
  // print: write each event line on standard output as it arrives.
  DemoUser(std::string name, std::string password, bool print = true);
  ~DemoUser();
  DemoUser(const DemoUser&) = delete;
  DemoUser& operator=(const DemoUser&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Password() const { return password_; }

  // Runs fn with the engine on the user's thread and waits for it.  An
  // engine exception is rethrown here.
  void Call(const std::function<void(Tolvane&)>& fn);

  // Waits for an event line that no earlier Expect took and whose first
  // fields are exactly prefix (the event name, then arguments); returns
  // all its fields.  Lines that arrived before the call count, from the
  // line numbered from on (Count() taken earlier).
  Fields Expect(const Fields& prefix, std::chrono::milliseconds timeout, std::size_t from = 0);
  // The same with any test on the fields.
  Fields ExpectIf(const std::string& event, const std::function<bool(const Fields&)>& match,
                  const std::string& what, std::chrono::milliseconds timeout, std::size_t from = 0);
  // The number of event lines so far.
  std::size_t Count();

 private:
  void OnLine(const std::string& line);

  std::string name_;
  std::string password_;
  bool print_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  EventLineWriter events_;
  Tolvane engine_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Fields> lines_;
  std::vector<bool> taken_;
  std::thread thread_;
};

// Whether the server counts name as signed on and ready (past its client
// ready) within the timeout: LoggedIn reaches the client a moment before
// the server has read the client's last set-up command, and messages to a
// user who is not ready yet are refused.
bool WaitUntilOnline(testserver::ServerThread& server, const std::string& name, std::chrono::milliseconds timeout);

}  // namespace tolvane::app
