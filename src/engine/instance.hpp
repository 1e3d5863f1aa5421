// The state of one Tolvane instance: one owner per feature, each a class
// that only its own operations change.  Only the engine sees the whole;
// every feature works on the narrow context it declares, which the engine
// makes (engine/contexts.cpp).
#pragma once

#include <tolvane/events.hpp>
#include <tolvane/settings.hpp>
#include <tolvane/sockets.hpp>

#include "admin/admin_state.hpp"
#include "lists/buddy_store.hpp"
#include "chat/chat_rooms.hpp"
#include "core/event_sink.hpp"
#include "core/properties.hpp"
#include "engine/socket_router.hpp"
#include "core/service_requests.hpp"
#include "icons/icon_state.hpp"
#include "net/connections.hpp"
#include "transfer/file_transfer_state.hpp"
#include "directim/peer_table.hpp"
#include "rendezvous/proposal_table.hpp"
#include "session/session_state.hpp"
#include "signon/signon_state.hpp"

#include <memory>
#include <string>

namespace tolvane::detail {

struct Instance {
  explicit Instance(std::unique_ptr<SocketArray> socketArray, TolvaneEvents* sink);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The event receiver; null installs a do-nothing one.
  void SetEvents(TolvaneEvents* sink) { events.Set(sink); }

  // The host's sign-on: a new session (session/session.hpp), then
  // BeginSignOn.
  void Login(const std::string& userName, const std::string& password, const std::string& server, int port);
  // Empties the stored list, the requests and the rooms of the last login,
  // hands the connection settings (queue bound, pacing, keep-alive) to the
  // connections, then signs on.
  void BeginSignOn(const std::string& userName, const std::string& password, const std::string& server, int port);
  // A reconnection's sign-on: the server connections of the lost session
  // are closed (quietly), then BeginSignOn with the credentials kept.
  void SignOnAgain();
  // Raises LoggedOff, resets every owner and closes every connection.  Each
  // step is attempted; a failure is reported as a Diagnostic.
  void LogOff() noexcept;
  void ApplyConnectionSettings();

  core::EventSink events;
  TolvaneSettings settings;
  core::Properties props;

  SocketRouter router{*this};
  net::Connections net;  // the sockets, reporting to router

  core::ServiceRequests requests;
  signon::SignonState signon;
  lists::BuddyStore buddies;
  admin::AdminState admin;
  chat::ChatRooms chat;
  rendezvous::ProposalTable proposals;
  directim::PeerTable peers;
  transfer::FileTransferState transfer;
  icons::IconState icons;
  session::SessionState session;
};

}  // namespace tolvane::detail
