/*
 * Lets the script's thread drive an engine that runs on a thread of its own. Commands go one way,
 * posted by Call, which blocks until they have run or time out; events come back through OnLine,
 * which stores each split line under mutex_ and wakes a waiting ExpectIf. lines_ and taken_ grow
 * together and are not trimmed, so an index stays valid and a taken line cannot satisfy a second
 * wait.
 */
#include "apps/demo_user.hpp"

#include "apps/output.hpp"

#include "testserver/server.hpp"

#include <boost/asio/post.hpp>

#include <future>

namespace tolvane::app {
namespace {

// A line ending in a TAB gives an empty last field, which the demo's check for no away text relies
// on. An empty line gives one empty field, so at(0) is valid.
Fields Split(const std::string& line) {
  Fields fields;
  std::size_t start = 0;
  while (true) {
    const auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::string Describe(const Fields& prefix) {
  std::string out;
  for (const auto& f : prefix) out += (out.empty() ? "" : " ") + f;
  return out;
}

constexpr auto kCallTimeout = std::chrono::seconds(5);

}  // namespace

// thread_ is the last member, so OnLine finds the mutex and the vectors already built; the work
// guard keeps run() from returning while the engine is idle.
DemoUser::DemoUser(std::string name, std::string password, bool print)
    : name_(std::move(name)),
      password_(std::move(password)),
      print_(print),
      work_(boost::asio::make_work_guard(io_)),
      events_([this](const std::string& line) { OnLine(line); }),
      engine_(io_, &events_),
      thread_([this] { io_.run(); }) {}

DemoUser::~DemoUser() {
  work_.reset();
  io_.stop();
  thread_.join();
  // engine_ is destroyed after mutex_ and lines_, so an event raised during its destruction must
  // no longer reach OnLine. Done after the join, when the user's thread has stopped using the
  // engine.
  engine_.SetEvents(nullptr);
}

void DemoUser::OnLine(const std::string& line) {
  if (print_) PrintLine(name_ + "\t" + line);
  std::lock_guard lock(mutex_);
  lines_.push_back(Split(line));
  taken_.push_back(false);
  arrived_.notify_all();
}

void DemoUser::Call(const std::function<void(Tolvane&)>& fn) {
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  boost::asio::post(io_, [this, fn, done] {
    try {
      fn(engine_);
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  if (result.wait_for(kCallTimeout) != std::future_status::ready)
    throw StepFailed(name_ + "'s engine did not answer within 5 s");
  result.get();
}

Fields DemoUser::Expect(const Fields& prefix, std::chrono::milliseconds timeout, std::size_t from) {
  return ExpectIf(
      prefix.at(0),
      [&prefix](const Fields& fields) {
        if (fields.size() < prefix.size()) return false;
        for (std::size_t i = 1; i < prefix.size(); ++i)
          if (fields[i] != prefix[i]) return false;
        return true;
      },
      Describe(prefix), timeout, from);
}

// match runs with mutex_ held, so it must not call Count or Expect on the same user.
Fields DemoUser::ExpectIf(const std::string& event, const std::function<bool(const Fields&)>& match,
                          const std::string& what, std::chrono::milliseconds timeout, std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  std::size_t checked = from;
  while (true) {
    for (; checked < lines_.size(); ++checked) {
      if (taken_[checked] || lines_[checked].at(0) != event || !match(lines_[checked])) continue;
      taken_[checked] = true;
      return lines_[checked];
    }
    // A timeout is final once no unchecked line is left; a line that arrived just as the wait
    // ended gets another pass.
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && checked >= lines_.size())
      throw StepFailed(name_ + " saw no " + what + " within " +
                       std::to_string(timeout.count() / 1000) + " s");
  }
}

}  // namespace tolvane::app

namespace tolvane::app {
bool WaitUntilOnline(testserver::ServerThread& server, const std::string& name, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    bool online = false;
    server.Run([&](testserver::Server& s) { online = s.IsOnline(name); });
    if (online) return true;
    // Tested after the query, so even a zero timeout asks the server once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::size_t DemoUser::Count() {
  std::lock_guard lock(mutex_);
  return lines_.size();
}
}  // namespace tolvane::app
