// What the C interface's functions share: the handles behind the opaque
// types, and the one place where exceptions become status codes.
#pragma once

#include <tolvane/tolvane.h>
#include <tolvane/tolvane.hpp>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

struct tolvane_loop {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  std::atomic<bool> stopRequested{false};
};

struct tolvane_packet {
  int* index;
  std::string* data;
};

namespace tolvane::capi {

// Turns the engine's events into calls of the host's table.
class TableEvents;

}  // namespace tolvane::capi

struct tolvane_engine {
  tolvane_loop* loop = nullptr;
  std::unique_ptr<tolvane::capi::TableEvents> events;
  std::unique_ptr<tolvane::Tolvane> engine;
  // Lets work posted for this engine find out that it is gone.
  std::shared_ptr<char> alive = std::make_shared<char>();
};

namespace tolvane::capi {

// The status of the exception being handled; its message becomes the
// thread's last error.
int Fail(std::exception_ptr error) noexcept;
void ClearError() noexcept;

// A byte string from pointer + length; null with a length is refused.
std::string Bytes(const char* data, std::size_t size);
std::vector<std::string> ByteList(const char* const* items, const std::size_t* sizes, std::size_t count);
// A copy for the caller, freed with tolvane_free.
void Store(const std::string& value, char** out, std::size_t* outSize);

template <typename T>
T* Required(T* p) {
  if (p == nullptr) throw std::invalid_argument("a required pointer is null");
  return p;
}

// Runs fn on the engine behind handle (a const engine for a const handle,
// so a C function that takes one reaches only the const members); every
// exception becomes a status.
template <typename Handle, typename Fn>
int Call(Handle* handle, Fn&& fn) noexcept {
  try {
    if (handle == nullptr || !handle->engine) throw std::invalid_argument("the engine handle is null");
    if constexpr (std::is_const_v<Handle>)
      fn(std::as_const(*handle->engine));
    else
      fn(*handle->engine);
    ClearError();
    return TOLVANE_OK;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

// The same for work that needs no engine.
template <typename Fn>
int Guard(Fn&& fn) noexcept {
  try {
    fn();
    ClearError();
    return TOLVANE_OK;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

}  // namespace tolvane::capi
