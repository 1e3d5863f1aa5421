// The C interface: status codes and errors, the loop, the engine handle,
// the event table, the diagnostics hook and flow control.  The settings,
// properties and methods are in methods.cpp, the event table's calls in
// event_table.hpp (both generated).
#include "capi/capi_internal.hpp"
#include "capi/event_table.hpp"

#include <tolvane/text.hpp>

#include <boost/asio/post.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace tolvane::capi {
namespace {

// Text of the latest failure that Fail recorded, one per thread, so tolvane_last_error has to be
// called on the thread whose call failed. Another thread sees its own text, which is empty if
// nothing failed there.
thread_local std::string lastError;

}  // namespace

int Fail(std::exception_ptr error) noexcept {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      lastError = "out of memory";
      return TOLVANE_E_NO_MEMORY;
    } catch (const std::invalid_argument& e) {
      lastError = e.what();
      return TOLVANE_E_INVALID_ARGUMENT;
    } catch (const std::domain_error& e) {
      lastError = e.what();
      return TOLVANE_E_INVALID_ARGUMENT;
    } catch (const std::out_of_range& e) {
      lastError = e.what();
      return TOLVANE_E_OUT_OF_RANGE;
    } catch (const std::length_error& e) {
      lastError = e.what();
      return TOLVANE_E_OUT_OF_RANGE;
    } catch (const std::logic_error& e) {
      lastError = e.what();
      return TOLVANE_E_LOGIC;
    } catch (const std::exception& e) {
      lastError = e.what();
      return TOLVANE_E_RUNTIME;
    } catch (...) {
      lastError = "unknown exception";
      return TOLVANE_E_UNKNOWN;
    }
  } catch (...) {
    // Copying the message ran out of memory.
    return TOLVANE_E_NO_MEMORY;
  }
}

// Empties this thread's text, after which tolvane_last_error gives an empty string rather than
// null.
void ClearError() noexcept { lastError.clear(); }

// Turns a pointer and length from C into an owned string. The length is explicit, so zero bytes
// inside the data survive. Null with length 0 is a valid empty string; null with any other length
// throws, since there is nothing to read.
std::string Bytes(const char* data, std::size_t size) {
  if (data == nullptr) {
    if (size != 0) throw std::invalid_argument("a byte string is null but has a length");
    return {};
  }
  return std::string(data, size);
}

// Builds the list entry by entry through Bytes, so each item follows the same null rule: items
// {"ab", null} with sizes {2, 0} give "ab" and "". A count of 0 is accepted before the arrays are
// looked at, so both may then be null.
std::vector<std::string> ByteList(const char* const* items, const std::size_t* sizes, std::size_t count) {
  std::vector<std::string> out;
  if (count == 0) return out;
  if (items == nullptr || sizes == nullptr) throw std::invalid_argument("a list of byte strings is null");
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(Bytes(items[i], sizes[i]));
  return out;
}

namespace {
// Makes the buffer that is handed to C. It comes from malloc because tolvane_free releases it with
// free; new[] would not match. "abc" takes 4 bytes: the three characters and a terminator that the
// reported size leaves out. A value holding zero bytes is copied whole, so readers need the size
// and not strlen.
char* Copy(const std::string& value) {
  auto* p = static_cast<char*>(std::malloc(value.size() + 1));
  if (p == nullptr) throw std::bad_alloc();
  if (!value.empty()) std::memcpy(p, value.data(), value.size());
  p[value.size()] = '\0';
  return p;
}
}  // namespace

// Hands a copy of value to the caller, who releases it with tolvane_free. A null outSize means the
// length is not wanted.
void Store(const std::string& value, char** out, std::size_t* outSize) {
  // Checked before Copy allocates, so a bad out pointer cannot leak the buffer. If Copy throws,
  // neither out nor outSize has been written.
  Required(out);
  *out = Copy(value);
  // Counts the bytes of the value without the added terminator.
  if (outSize != nullptr) *outSize = value.size();
}

}  // namespace tolvane::capi

using tolvane::capi::Call;
using tolvane::capi::Guard;
using tolvane::capi::Required;

extern "C" {

const char* tolvane_status_name(int status) {
  switch (status) {
    case TOLVANE_OK: return "TOLVANE_OK";
    case TOLVANE_E_INVALID_ARGUMENT: return "TOLVANE_E_INVALID_ARGUMENT";
    case TOLVANE_E_OUT_OF_RANGE: return "TOLVANE_E_OUT_OF_RANGE";
    case TOLVANE_E_LOGIC: return "TOLVANE_E_LOGIC";
    case TOLVANE_E_RUNTIME: return "TOLVANE_E_RUNTIME";
    case TOLVANE_E_NO_MEMORY: return "TOLVANE_E_NO_MEMORY";
    case TOLVANE_E_UNKNOWN: return "TOLVANE_E_UNKNOWN";
    default: return "unknown status";
  }
}

// Gives the caller a copy to release with tolvane_free, so the text survives later calls that
// overwrite lastError. Reading does not clear the text. With no error recorded the result is an
// empty string; null means that the copy itself could not be allocated.
char* tolvane_last_error(size_t* len) {
  try {
    char* p = tolvane::capi::Copy(tolvane::capi::lastError);
    if (len != nullptr) *len = tolvane::capi::lastError.size();
    return p;
  } catch (...) {
    if (len != nullptr) *len = 0;
    return nullptr;
  }
}

// Releases buffers made by Copy. Null is allowed, as free ignores it. Loops and engines come from
// new and have their own free functions.
void tolvane_free(void* p) { std::free(p); }

// --- the loop -----------------------------------------------------------------

tolvane_loop* tolvane_loop_new(void) {
  try {
    return new tolvane_loop();
  } catch (...) {
    return nullptr;
  }
}

// Free the engines first: each was built on this loop's io_context and still refers to it. A null
// loop is ignored.
void tolvane_loop_free(tolvane_loop* loop) { delete loop; }

// Runs handlers on the calling thread until no work is left or tolvane_loop_stop is called.
int tolvane_loop_run(tolvane_loop* loop) {
  return Guard([&] {
    Required(loop);
    // An io_context that ran out of work or was stopped returns from run at once until it is
    // restarted. Restarting also wipes a stop that came before this call, which is why
    // stopRequested remembers it separately.
    loop->io.restart();
    // Consumes a stop made before the run: the exchange returns true, run is skipped and the call
    // returns at once. The test must follow restart. A stop arriving after the exchange then
    // reaches the restarted io_context and ends run, whereas with the two steps swapped a stop
    // between them would be lost.
    if (!loop->stopRequested.exchange(false)) loop->io.run();
    // A stop that ended this run has done its work; left set, it would make the next run return
    // without doing anything.
    loop->stopRequested = false;
  });
}

// Same stop handling as tolvane_loop_run, but also returns when the time is up. Work still pending
// stays queued for the next run.
int tolvane_loop_run_for(tolvane_loop* loop, uint32_t milliseconds) {
  return Guard([&] {
    Required(loop);
    loop->io.restart();
    if (!loop->stopRequested.exchange(false)) loop->io.run_for(std::chrono::milliseconds(milliseconds));
    loop->stopRequested = false;
  });
}

int tolvane_loop_stop(tolvane_loop* loop) {
  return Guard([&] {
    Required(loop);
    // Set before io.stop() on purpose. In the other order, a run starting in between could wipe
    // the stop with restart and test the flag before it was set, and would then keep running.
    loop->stopRequested = true;
    loop->io.stop();
  });
}

// Queues fn to run on the thread that runs the loop, never inside this call, which makes it the
// way to reach the engine from another thread. Only the two pointers are copied, so what user
// points to must live until the task has run.
int tolvane_loop_post(tolvane_loop* loop, tolvane_task_fn fn, void* user) {
  return Guard([&] {
    Required(loop);
    // Refused here, where the caller gets a status, rather than crashing later inside the loop.
    if (fn == nullptr) throw std::invalid_argument("the task is null");
    boost::asio::post(loop->io, [fn, user] { fn(user); });
  });
}

// Gives 1 only while the calling thread is inside a run of this loop, so it is 0 on the same
// thread before or after the run. The cast is there because get_executor is not a const member.
int tolvane_loop_in_thread(const tolvane_loop* loop) {
  return loop != nullptr && const_cast<tolvane_loop*>(loop)->io.get_executor().running_in_this_thread() ? 1 : 0;
}

// --- engines ------------------------------------------------------------------

int tolvane_engine_new(tolvane_loop* loop, tolvane_engine** out) {
  // Builds the parts under unique_ptr, so an exception at any step frees what exists already and
  // leaves the caller with a null handle.
  return Guard([&] {
    Required(loop);
    Required(out);
    *out = nullptr;
    auto handle = std::make_unique<tolvane_engine>();
    handle->loop = loop;
    // Must exist before the engine, which receives a plain pointer to it and does not own it.
    handle->events = std::make_unique<tolvane::capi::TableEvents>();
    handle->engine = std::make_unique<tolvane::Tolvane>(loop->io, handle->events.get());
    *out = handle.release();
  });
}

// Takes the engine apart in a fixed order: detach the events, destroy the engine, then free the
// handle with the event object. Null is ignored.
void tolvane_engine_free(tolvane_engine* engine) {
  if (engine == nullptr) return;
  try {
    // Keeps events raised while the engine shuts down from reaching the host, whose user data may
    // be gone already.
    if (engine->engine) engine->engine->SetEvents(nullptr);
    // Destroyed explicitly while the event object still exists, so the order does not depend on
    // how the handle's members are declared.
    engine->engine.reset();
  } catch (...) {
    // Destruction closes sockets; nothing is left to report to.
  }
  delete engine;
}

// Replaces the whole table and user pointer together; entries are not merged with the earlier
// ones. Pass sizeof(tolvane_events) as the host was compiled. A null table turns all callbacks
// off.
int tolvane_set_events(tolvane_engine* engine, const tolvane_events* events, size_t size, void* user) {
  return Call(engine, [&](tolvane::Tolvane&) { engine->events->Install(events, size, user); });
}

// Writes through to the engine's own variable, so it has an effect only during the incoming_packet
// callback that supplied the packet.
int tolvane_packet_set_index(tolvane_packet* packet, int index) {
  return Guard([&] { *Required(Required(packet)->index) = index; });
}

int tolvane_packet_set_data(tolvane_packet* packet, const char* data, size_t data_len) {
  // Bytes copies the input before the packet's string is replaced, so data may point into the
  // packet's current bytes. Null with length 0 empties the packet.
  return Guard([&] { *Required(Required(packet)->data) = tolvane::capi::Bytes(data, data_len); });
}

// Returns 0 for a null packet, which cannot be told apart from a real index 0.
int tolvane_packet_index(const tolvane_packet* packet) {
  return packet != nullptr && packet->index != nullptr ? *packet->index : 0;
}

// Points into the packet's string and is not a copy: do not free it, and fetch it again after
// tolvane_packet_set_data.
const char* tolvane_packet_data(const tolvane_packet* packet, size_t* data_len) {
  if (packet == nullptr || packet->data == nullptr) {
    if (data_len != nullptr) *data_len = 0;
    return nullptr;
  }
  if (data_len != nullptr) *data_len = packet->data->size();
  return packet->data->data();
}

int tolvane_set_diagnostics(tolvane_engine* engine, tolvane_diagnostic_fn fn, void* user) {
  return Call(engine, [&](tolvane::Tolvane& e) {
    if (fn == nullptr) {
      // Empties the hook rather than storing a lambda that would call a null function.
      e.Settings().diagnostics = nullptr;
      return;
    }
    // Captures both pointers by value. The source and reason texts are lent for the length of the
    // call, like event strings, and user must stay valid until the hook is replaced or the engine
    // is freed.
    e.Settings().diagnostics = [fn, user](const tolvane::Diagnostic& d) {
      fn(user, d.index, d.source.data(), d.source.size(), d.reason.data(), d.reason.size());
    };
  });
}

// --- text helpers -------------------------------------------------------------

int tolvane_plain_text(const char* html, size_t html_len, char** out, size_t* out_len) {
  return Guard([&] { tolvane::capi::Store(tolvane::PlainText(tolvane::capi::Bytes(html, html_len)), out, out_len); });
}

int tolvane_html_from_text(const char* text, size_t text_len, char** out, size_t* out_len) {
  return Guard(
      [&] { tolvane::capi::Store(tolvane::HtmlFromText(tolvane::capi::Bytes(text, text_len)), out, out_len); });
}

// --- flow control -------------------------------------------------------------

// Resuming delivers buffered frames, which must not happen inside the
// delivery of another one: it is posted to the loop.
int tolvane_pause_reading(tolvane_engine* engine, int paused) {
  return Call(engine, [&](auto& e) {
    if (paused != 0) {
      e.PauseReading(true);
      return;
    }
    boost::asio::post(engine->loop->io, [engine, alive = std::weak_ptr<char>(engine->alive)] {
      if (alive.expired()) return;
      try {
        engine->engine->PauseReading(false);
      } catch (...) {
        // Each delivery is guarded inside the engine; nothing else can throw.
      }
    });
  });
}

}  // extern "C"
