// The loopback server behind tolvane/loopback_server.h.
#include <tolvane/loopback_server.h>

#include "capi/capi_internal.hpp"
#include "testserver/server.hpp"

// Sole owner of the server thread object, so deleting the handle also destroys the ServerThread.
struct tolvane_server {
  std::unique_ptr<tolvane::testserver::ServerThread> thread;
};

using tolvane::capi::Bytes;
using tolvane::capi::Guard;
using tolvane::capi::Required;

extern "C" {

int tolvane_server_start(const char* address, uint16_t port, tolvane_server** out) {
  return Guard([&] {
    // Checked before any thread exists, because without out a started server could not be handed
    // back. Clearing *out next means a later failure leaves the caller with null.
    Required(out);
    *out = nullptr;
    tolvane::testserver::ServerOptions options;
    // A null address keeps whatever default ServerOptions holds.
    if (address != nullptr) options.address = address;
    options.authPort = port;
    // Held by a unique_ptr until release(), so a throwing ServerThread constructor frees the
    // half-built handle.
    auto server = std::make_unique<tolvane_server>();
    server->thread = std::make_unique<tolvane::testserver::ServerThread>(options);
    *out = server.release();
  });
}

int tolvane_server_add_account(tolvane_server* server, const char* name, size_t name_len, const char* password,
                               size_t password_len) {
  return Guard([&] {
    Required(server);
    tolvane::testserver::Account account{Bytes(name, name_len), Bytes(password, password_len), ""};
    if (account.name.empty()) throw std::invalid_argument("an account needs a name");
    account.email = account.name + "@example.com";
    // The lambda refers to the local account, so Run must finish it before returning.
    server->thread->Run([&](tolvane::testserver::Server& s) { s.AddAccount(account); });
  });
}

int tolvane_server_add_stored_buddy(tolvane_server* server, const char* owner, size_t owner_len, const char* group,
                                    size_t group_len, const char* buddy, size_t buddy_len) {
  return Guard([&] {
    Required(server);
    const std::string o = Bytes(owner, owner_len), g = Bytes(group, group_len), b = Bytes(buddy, buddy_len);
    server->thread->Run([&](tolvane::testserver::Server& s) { s.AddStoredBuddy(o, g, b); });
  });
}

// Runs outside Guard: a null handle yields 0 and leaves the thread's last error as it was.
uint16_t tolvane_server_port(const tolvane_server* server) { return server == nullptr ? 0 : server->thread->AuthPort(); }

int tolvane_server_is_online(tolvane_server* server, const char* name, size_t name_len) {
  bool online = false;
  const int status = Guard([&] {
    Required(server);
    const std::string who = Bytes(name, name_len);
    server->thread->Run([&](tolvane::testserver::Server& s) { online = s.IsOnline(who); });
  });
  // A failed call also reads as 0, so only the last error tells it from an offline user.
  return status == TOLVANE_OK && online ? 1 : 0;
}

void tolvane_server_stop(tolvane_server* server) {
  try {
    delete server;
  } catch (...) {
    // The server thread is joined by then; nothing is left to report to.
  }
}

}  // extern "C"
