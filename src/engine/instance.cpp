#include "engine/instance.hpp"

#include "core/context.hpp"
#include "net/guard.hpp"
#include "directim/direct_im.hpp"
#include "icons/icons.hpp"
#include "transfer/file_transfer.hpp"
#include "icons/context.hpp"
#include "icons/icons.hpp"
#include "session/context.hpp"
#include "session/session.hpp"
#include "signon/login.hpp"

#include <algorithm>
#include <chrono>

namespace tolvane::detail {

Instance::Instance(std::unique_ptr<SocketArray> socketArray, TolvaneEvents* sink)
    : events(sink), net(std::move(socketArray), router) {}

void Instance::Login(const std::string& userName, const std::string& password, const std::string& server,
                     int port) {
  signon::CheckLogin(settings, port);
  session::OnHostLogin(ContextOf<session::SessionContext>(*this));
  icons::OnSessionLost(ContextOf<icons::IconContext>(*this), false);
  BeginSignOn(userName, password, server, port);
}

void Instance::BeginSignOn(const std::string& userName, const std::string& password, const std::string& server,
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

void Instance::SignOnAgain() {
  // Every server connection above the main one (services, rooms, buddy art)
  // belonged to the lost session.
  const icons::IconContext iconContext = ContextOf<icons::IconContext>(*this);
  for (int index = net.NextIndex() - 1; index > net::kMainIndex; --index) {
    if (net.OwnerOf(index) != nullptr) continue;  // a peer's
    icons::OnServiceConnectionLost(iconContext, index);
    if (net.IsConnected(index))
      net.Kill(index);
    else
      net.Discard(index);
  }
  // A buddy-art service asked for and not opened yet has no socket above.
  icons::OnSessionLost(iconContext, true);
  const std::string name = signon.LoginName(), password = signon.Password(), server = signon.AuthServer();
  BeginSignOn(name, password, server, signon.AuthPort());
}

void Instance::ApplyConnectionSettings() {
  net.SetMaxQueuedSnacs(settings.maxQueuedSnacs);
  net.SetPacing(settings.pacing);
  net.SetKeepAlive(std::chrono::seconds(std::max(0, settings.keepAliveSeconds)));
}

void Instance::LogOff() noexcept {
  session::OnLogOff(ContextOf<session::SessionContext>(*this));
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
