// The C interface: status codes and errors, the loop, the engine handle,
// the event table, the diagnostics hook, settings and properties.
#include "capi/capi_internal.hpp"

#include <boost/asio/post.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace tolvane::capi {
namespace {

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

void ClearError() noexcept { lastError.clear(); }

std::string Bytes(const char* data, std::size_t size) {
  if (data == nullptr) {
    if (size != 0) throw std::invalid_argument("a byte string is null but has a length");
    return {};
  }
  return std::string(data, size);
}

std::vector<std::string> ByteList(const char* const* items, const std::size_t* sizes, std::size_t count) {
  std::vector<std::string> out;
  if (count == 0) return out;
  if (items == nullptr || sizes == nullptr) throw std::invalid_argument("a list of byte strings is null");
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(Bytes(items[i], sizes[i]));
  return out;
}

namespace {
char* Copy(const std::string& value) {
  auto* p = static_cast<char*>(std::malloc(value.size() + 1));
  if (p == nullptr) throw std::bad_alloc();
  if (!value.empty()) std::memcpy(p, value.data(), value.size());
  p[value.size()] = '\0';
  return p;
}
}  // namespace

void Store(const std::string& value, char** out, std::size_t* outSize) {
  Required(out);
  *out = Copy(value);
  if (outSize != nullptr) *outSize = value.size();
}

class TableEvents final : public TolvaneEvents {
 public:
  void Install(const tolvane_events* table, std::size_t size, void* user) {
    std::memset(&table_, 0, sizeof table_);
    if (table != nullptr) std::memcpy(&table_, table, size < sizeof table_ ? size : sizeof table_);
    user_ = user;
  }

  void IncomingPacket(int& index, std::string& data) override {
    if (!table_.incoming_packet) return;
    tolvane_packet packet{&index, &data};
    table_.incoming_packet(user_, &packet, index, data.data(), data.size());
  }

  void LoggedIn(const std::string& user_name) override {
    if (table_.logged_in) table_.logged_in(user_, user_name.data(), user_name.size());
  }
  void LoggedOff(const std::string& user_name) override {
    if (table_.logged_off) table_.logged_off(user_, user_name.data(), user_name.size());
  }
  void IncomingIM(const std::string& user_name, const std::string& message) override {
    if (table_.incoming_im) table_.incoming_im(user_, user_name.data(), user_name.size(), message.data(), message.size());
  }
  void Error(const std::string& description) override {
    if (table_.error) table_.error(user_, description.data(), description.size());
  }
  void LoginError(int error_code) override {
    if (table_.login_error) table_.login_error(user_, error_code);
  }
  void ChatJoined(const std::string& room_name, int room_exchange, int room_id) override {
    if (table_.chat_joined) table_.chat_joined(user_, room_name.data(), room_name.size(), room_exchange, room_id);
  }
  void ChatUpdate(int room_id, const std::string& user_name, bool in_room) override {
    if (table_.chat_update) table_.chat_update(user_, room_id, user_name.data(), user_name.size(), in_room ? 1 : 0);
  }
  void ChatLeft(int room_id, const std::string& user_name) override {
    if (table_.chat_left) table_.chat_left(user_, room_id, user_name.data(), user_name.size());
  }
  void ConnectionEstablished(int index) override {
    if (table_.connection_established) table_.connection_established(user_, index);
  }
  void ConnectionClosed(int index) override {
    if (table_.connection_closed) table_.connection_closed(user_, index);
  }
  void AdminResult(int type, bool success) override {
    if (table_.admin_result) table_.admin_result(user_, type, success ? 1 : 0);
  }
  void IncomingUserNamesOnEmail(const std::string& email_address, const std::string& user_names, std::int32_t user_count) override {
    if (table_.incoming_user_names_on_email) table_.incoming_user_names_on_email(user_, email_address.data(), email_address.size(), user_names.data(), user_names.size(), user_count);
  }
  void IncomingWarning(std::int32_t new_warning_level) override {
    if (table_.incoming_warning) table_.incoming_warning(user_, new_warning_level);
  }
  void IncomingProfile(const std::string& user_name, const std::string& profile, const std::string& away_message, std::int32_t online_time) override {
    if (table_.incoming_profile) table_.incoming_profile(user_, user_name.data(), user_name.size(), profile.data(), profile.size(), away_message.data(), away_message.size(), online_time);
  }
  void IncomingCapabilities(const std::string& user_name, const std::string& capabilities) override {
    if (table_.incoming_capabilities) table_.incoming_capabilities(user_, user_name.data(), user_name.size(), capabilities.data(), capabilities.size());
  }
  void IncomingBuddyList(const std::string& buddy_list, const std::string& blocked_users) override {
    if (table_.incoming_buddy_list) table_.incoming_buddy_list(user_, buddy_list.data(), buddy_list.size(), blocked_users.data(), blocked_users.size());
  }
  void BuddyUpdate(const std::string& user_name, int update_type) override {
    if (table_.buddy_update) table_.buddy_update(user_, user_name.data(), user_name.size(), update_type);
  }
  void RateLimitChange(int rate_type, bool is_rated) override {
    if (table_.rate_limit_change) table_.rate_limit_change(user_, rate_type, is_rated ? 1 : 0);
  }
  void IncomingChatMessage(int room_id, const std::string& user_name, const std::string& message) override {
    if (table_.incoming_chat_message) table_.incoming_chat_message(user_, room_id, user_name.data(), user_name.size(), message.data(), message.size());
  }
  void IncomingBuddyIcon(const std::string& user_name, const std::string& icon_data) override {
    if (table_.incoming_buddy_icon) table_.incoming_buddy_icon(user_, user_name.data(), user_name.size(), icon_data.data(), icon_data.size());
  }
  void IncomingDirectoryInfo(const std::string& user_name, const std::string& first_name, const std::string& last_name, const std::string& middle_name, const std::string& maiden_name, const std::string& country_abrev, const std::string& state, const std::string& city, const std::string& nick_name, const std::string& zip, const std::string& address) override {
    if (table_.incoming_directory_info) table_.incoming_directory_info(user_, user_name.data(), user_name.size(), first_name.data(), first_name.size(), last_name.data(), last_name.size(), middle_name.data(), middle_name.size(), maiden_name.data(), maiden_name.size(), country_abrev.data(), country_abrev.size(), state.data(), state.size(), city.data(), city.size(), nick_name.data(), nick_name.size(), zip.data(), zip.size(), address.data(), address.size());
  }
  void IncomingRendevousRequest(const std::string& request_id, const std::string& user_name, const std::string& user_class, const std::string& user_status, const std::string& ip, int port, const std::string& extension_data) override {
    if (table_.incoming_rendevous_request) table_.incoming_rendevous_request(user_, request_id.data(), request_id.size(), user_name.data(), user_name.size(), user_class.data(), user_class.size(), user_status.data(), user_status.size(), ip.data(), ip.size(), port, extension_data.data(), extension_data.size());
  }
  void IncomingNoIcon(const std::string& user_name) override {
    if (table_.incoming_no_icon) table_.incoming_no_icon(user_, user_name.data(), user_name.size());
  }
  void IncomingAccountInfo(const std::string& info, int type) override {
    if (table_.incoming_account_info) table_.incoming_account_info(user_, info.data(), info.size(), type);
  }
  void IncomingUsersFound(const std::string& users) override {
    if (table_.incoming_users_found) table_.incoming_users_found(user_, users.data(), users.size());
  }
  void IncomingNoUsersFound() override {
    if (table_.incoming_no_users_found) table_.incoming_no_users_found(user_);
  }
  void IncomingDCRequest(const std::string& user_name) override {
    if (table_.incoming_dc_request) table_.incoming_dc_request(user_, user_name.data(), user_name.size());
  }
  void DCEstablished(const std::string& user_name) override {
    if (table_.dc_established) table_.dc_established(user_, user_name.data(), user_name.size());
  }
  void DCRejected(const std::string& user_name) override {
    if (table_.dc_rejected) table_.dc_rejected(user_, user_name.data(), user_name.size());
  }
  void IncomingDCFile(const std::string& user_name, const std::string& file_name, const std::string& file) override {
    if (table_.incoming_dc_file) table_.incoming_dc_file(user_, user_name.data(), user_name.size(), file_name.data(), file_name.size(), file.data(), file.size());
  }
  void IncomingDCMessage(const std::string& user_name, const std::string& message) override {
    if (table_.incoming_dc_message) table_.incoming_dc_message(user_, user_name.data(), user_name.size(), message.data(), message.size());
  }
  void IncomingFileTransfer(const std::string& user_name, const std::string& file_name, std::int32_t bytes) override {
    if (table_.incoming_file_transfer) table_.incoming_file_transfer(user_, user_name.data(), user_name.size(), file_name.data(), file_name.size(), bytes);
  }
  void IncomingTransferComplete(const std::string& file_data) override {
    if (table_.incoming_transfer_complete) table_.incoming_transfer_complete(user_, file_data.data(), file_data.size());
  }
  void IncomingFileDirectoryBlocked(const std::string& user_name) override {
    if (table_.incoming_file_directory_blocked) table_.incoming_file_directory_blocked(user_, user_name.data(), user_name.size());
  }
  void IncomingFileTransferProgress(std::int32_t percent, std::int32_t bytes_in) override {
    if (table_.incoming_file_transfer_progress) table_.incoming_file_transfer_progress(user_, percent, bytes_in);
  }
  void FileTransferComplete() override {
    if (table_.file_transfer_complete) table_.file_transfer_complete(user_);
  }
  void FileTransferRejected(const std::string& user_name) override {
    if (table_.file_transfer_rejected) table_.file_transfer_rejected(user_, user_name.data(), user_name.size());
  }
  void FileTransferProgress(std::int32_t percent, std::int32_t bytes_out) override {
    if (table_.file_transfer_progress) table_.file_transfer_progress(user_, percent, bytes_out);
  }
  void FileTransferConnectionEstablished() override {
    if (table_.file_transfer_connection_established) table_.file_transfer_connection_established(user_);
  }
  void DataDropped(int index, const std::string& data) override {
    if (table_.data_dropped) table_.data_dropped(user_, index, data.data(), data.size());
  }
 private:
  tolvane_events table_{};
  void* user_ = nullptr;
};

}  // namespace tolvane::capi

using tolvane::capi::Call;
using tolvane::capi::Guard;
using tolvane::capi::Required;
using tolvane::capi::Store;

namespace {
template <typename Settings>
auto& SettingOf(Settings& s, int setting) {
  switch (setting) {
    case TOLVANE_SETTING_SERVICE_WEB_HOST: return s.serviceWebHost;
    case TOLVANE_SETTING_ICON_WEB_HOST: return s.iconWebHost;
    case TOLVANE_SETTING_TALK_ADDRESS: return s.talkAddress;
    case TOLVANE_SETTING_ROASTING_TABLE: return s.roastingTable;
    case TOLVANE_SETTING_DEFAULT_PROFILE: return s.defaultProfile;
  }
  throw std::invalid_argument("unknown setting " + std::to_string(setting));
}

template <typename Settings>
auto& LimitOf(Settings& s, int limit) {
  switch (limit) {
    case TOLVANE_LIMIT_ICON_REPLY: return s.iconReplyLimit;
    case TOLVANE_LIMIT_DIRECT_IM_PAYLOAD: return s.directImPayloadLimit;
  }
  throw std::invalid_argument("unknown limit " + std::to_string(limit));
}
}  // namespace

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

void tolvane_free(void* p) { std::free(p); }

// --- the loop -----------------------------------------------------------------

tolvane_loop* tolvane_loop_new(void) {
  try {
    return new tolvane_loop();
  } catch (...) {
    return nullptr;
  }
}

void tolvane_loop_free(tolvane_loop* loop) { delete loop; }

int tolvane_loop_run(tolvane_loop* loop) {
  return Guard([&] {
    Required(loop);
    loop->io.restart();
    if (!loop->stopRequested.exchange(false)) loop->io.run();
    loop->stopRequested = false;
  });
}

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
    loop->stopRequested = true;
    loop->io.stop();
  });
}

int tolvane_loop_post(tolvane_loop* loop, tolvane_task_fn fn, void* user) {
  return Guard([&] {
    Required(loop);
    if (fn == nullptr) throw std::invalid_argument("the task is null");
    boost::asio::post(loop->io, [fn, user] { fn(user); });
  });
}

int tolvane_loop_in_thread(const tolvane_loop* loop) {
  return loop != nullptr && const_cast<tolvane_loop*>(loop)->io.get_executor().running_in_this_thread() ? 1 : 0;
}

// --- engines ------------------------------------------------------------------

int tolvane_engine_new(tolvane_loop* loop, tolvane_engine** out) {
  return Guard([&] {
    Required(loop);
    Required(out);
    *out = nullptr;
    auto handle = std::make_unique<tolvane_engine>();
    handle->loop = loop;
    handle->events = std::make_unique<tolvane::capi::TableEvents>();
    handle->engine = std::make_unique<tolvane::Tolvane>(loop->io, handle->events.get());
    *out = handle.release();
  });
}

void tolvane_engine_free(tolvane_engine* engine) {
  if (engine == nullptr) return;
  try {
    if (engine->engine) engine->engine->SetEvents(nullptr);
    engine->engine.reset();
  } catch (...) {
    // Destruction closes sockets; nothing is left to report to.
  }
  delete engine;
}

int tolvane_set_events(tolvane_engine* engine, const tolvane_events* events, size_t size, void* user) {
  return Call(engine, [&](tolvane::Tolvane&) { engine->events->Install(events, size, user); });
}

int tolvane_packet_set_index(tolvane_packet* packet, int index) {
  return Guard([&] { *Required(Required(packet)->index) = index; });
}

int tolvane_packet_set_data(tolvane_packet* packet, const char* data, size_t data_len) {
  return Guard([&] { *Required(Required(packet)->data) = tolvane::capi::Bytes(data, data_len); });
}

int tolvane_packet_index(const tolvane_packet* packet) {
  return packet != nullptr && packet->index != nullptr ? *packet->index : 0;
}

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
      e.Settings().diagnostics = nullptr;
      return;
    }
    e.Settings().diagnostics = [fn, user](const tolvane::Diagnostic& d) {
      fn(user, d.index, d.source.data(), d.source.size(), d.reason.data(), d.reason.size());
    };
  });
}

// --- settings -----------------------------------------------------------------


int tolvane_get_setting(const tolvane_engine* engine, int setting, char** out, size_t* out_len) {
  return Call(engine, [&](const tolvane::Tolvane& e) { Store(SettingOf(e.Settings(), setting), out, out_len); });
}

int tolvane_set_setting(tolvane_engine* engine, int setting, const char* value, size_t value_len) {
  return Call(engine, [&](tolvane::Tolvane& e) {
    std::string bytes = tolvane::capi::Bytes(value, value_len);
    if (setting == TOLVANE_SETTING_ROASTING_TABLE && bytes.empty())
      throw std::invalid_argument("the roasting table cannot be empty");
    SettingOf(e.Settings(), setting) = std::move(bytes);
  });
}

int tolvane_get_limit(const tolvane_engine* engine, int limit, uint64_t* out) {
  return Call(engine, [&](const tolvane::Tolvane& e) {
    Required(out);
    *out = LimitOf(e.Settings(), limit);
  });
}

int tolvane_set_limit(tolvane_engine* engine, int limit, uint64_t value) {
  return Call(engine, [&](tolvane::Tolvane& e) {
    if (value > std::numeric_limits<std::size_t>::max()) throw std::out_of_range("limit too large");
    LimitOf(e.Settings(), limit) = static_cast<std::size_t>(value);
  });
}

// --- properties ---------------------------------------------------------------

#define TOLVANE_BOOL_PROPERTY(cname, member)                                                        \
  int tolvane_get_##cname(const tolvane_engine* engine, int* out) {                                 \
    return Call(engine, [&](const tolvane::Tolvane& e) { *Required(out) = e.member() ? 1 : 0; });   \
  }                                                                                                 \
  int tolvane_set_##cname(tolvane_engine* engine, int value) {                                      \
    return Call(engine, [&](tolvane::Tolvane& e) { e.member(value != 0); });                        \
  }
TOLVANE_BOOL_PROPERTY(ghost, Ghost)
TOLVANE_BOOL_PROPERTY(hashed_pass, HashedPass)
TOLVANE_BOOL_PROPERTY(secure_id, SecureID)
TOLVANE_BOOL_PROPERTY(md5_login, MD5Login)
TOLVANE_BOOL_PROPERTY(logged_in, LoggedIn)
#undef TOLVANE_BOOL_PROPERTY

int tolvane_get_last_message_cookie(const tolvane_engine* engine, char** out, size_t* out_len) {
  return Call(engine, [&](const tolvane::Tolvane& e) { Store(e.LastMessageCookie(), out, out_len); });
}
int tolvane_set_last_message_cookie(tolvane_engine* engine, const char* value, size_t value_len) {
  return Call(engine, [&](tolvane::Tolvane& e) { e.LastMessageCookie(tolvane::capi::Bytes(value, value_len)); });
}
int tolvane_get_width(const tolvane_engine* engine, int* out) {
  return Call(engine, [&](const tolvane::Tolvane& e) { *Required(out) = e.Width(); });
}
int tolvane_get_height(const tolvane_engine* engine, int* out) {
  return Call(engine, [&](const tolvane::Tolvane& e) { *Required(out) = e.Height(); });
}
int tolvane_resize(tolvane_engine* engine, int width, int height) {
  return Call(engine, [&](tolvane::Tolvane& e) { e.Resize(width, height); });
}

}  // extern "C"
