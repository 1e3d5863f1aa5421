#include "engine/instance.hpp"

#include "core/context.hpp"
#include "net/guard.hpp"
#include "directim/direct_im.hpp"
#include "icons/icons.hpp"
#include "transfer/file_transfer.hpp"
#include "signon/login.hpp"

#include <algorithm>
#include <chrono>

namespace tolvane::detail {

Instance::Instance(std::unique_ptr<SocketArray> socketArray, TolvaneEvents* sink)
    : events(sink), net(std::move(socketArray), router) {}

void Instance::Login(const std::string& userName, const std::string& password, const std::string& server,
                     int port) {
  signon::CheckLogin(settings, port);
  // The stored list is gathered afresh for every login, and the requests and
  // rooms of an earlier session are gone, as LogOff leaves them.
  buddies.Reset();
  requests.Reset();
  chat.Reset();
  net.ClearServiceAsks();
  ApplyConnectionSettings();
  signon::Login(ContextOf<signon::SignonContext>(*this), userName, password, server, port);
}

void Instance::ApplyConnectionSettings() {
  net.SetMaxQueuedSnacs(settings.maxQueuedSnacs);
  net.SetPacing(settings.pacing);
  net.SetKeepAlive(std::chrono::seconds(std::max(0, settings.keepAliveSeconds)));
}

void Instance::LogOff() noexcept {
  net::Guarded(router, net::kMainIndex, "logoff", [&] {
    const std::string name = signon.LoginName();
    events->LoggedOff(name);
  });
  props.loggedIn = false;

  net.Reset();
  chat.Reset();
  requests.Reset();
  buddies.Reset();
  net::Guarded(router, net::kMainIndex, "logoff", [&] { directim::CloseAllPeers(ContextOf<directim::DirectImContext>(*this)); });
  peers.Reset();
  proposals.Reset();
  transfer::AbortFileTransfer(ContextOf<transfer::TransferContext>(*this));
  icons::StopIconWaits(ContextOf<icons::IconContext>(*this));

  net.KillAll();

  admin.Reset();
  signon.Reset();
  icons.Reset();
  transfer.Reset();
}

}  // namespace tolvane::detail
