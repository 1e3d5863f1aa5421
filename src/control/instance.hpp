// The state of one Tolvane instance.  The facade owns one; every subsystem
// function takes it and works on the tables of its own subsystem.
#pragma once

#include <tolvane/events.hpp>
#include <tolvane/settings.hpp>
#include <tolvane/sockets.hpp>

#include "commands/admin_state.hpp"
#include "commands/buddy_store.hpp"
#include "commands/chat_rooms.hpp"
#include "control/properties.hpp"
#include "control/socket_router.hpp"
#include "dispatch/request_table.hpp"
#include "icons/icon_state.hpp"
#include "net/connection_table.hpp"
#include "peer/file_transfer_state.hpp"
#include "peer/peer_table.hpp"
#include "signon/signon_state.hpp"

#include <memory>

namespace tolvane::detail {

struct Instance {
  explicit Instance(std::unique_ptr<SocketArray> socketArray, TolvaneEvents* sink);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The installed event receiver (a do-nothing one when the host gave none).
  TolvaneEvents& Events() { return *events; }
  void SetEvents(TolvaneEvents* sink);

  TolvaneEvents* events = nullptr;
  TolvaneSettings settings;
  Properties props;
  std::unique_ptr<SocketArray> sockets;

  net::ConnectionTable connections;
  dispatch::RequestTable requests;
  signon::SignonState signon;
  commands::BuddyStore buddies;
  commands::AdminState admin;
  commands::ChatRooms chat;
  peer::PeerTable peers;
  peer::FileTransferState transfer;
  icons::IconState icons;

  SocketRouter router{*this};
};

}  // namespace tolvane::detail
