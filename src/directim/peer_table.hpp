// Known direct-IM peers.  A record exists only while its entry is in use:
// made by our proposal or by an incoming one, gone with RejectDC,
// CloseDCConnection, a cancel or sign-off.  Lookups scan in the order the
// entries were made and take the first match.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::directim {

struct PeerEntry {
  int id = 0;  // given by the table
  std::string screenName;
  std::string ip;      // dotted text of where to connect (incoming proposals)
  std::string cookie;  // 8-byte rendezvous cookie
  int port = 0;
  // The socket of the connection; while we listen, the listening socket;
  // 0 while there is none.
  int socketIndex = 0;
  bool listening = false;    // this side listens for the peer
  bool established = false;  // the connection is up and its cookie checked
  std::string inbox;         // bytes of the connection's frame still incomplete
  // Connections accepted on the listening socket whose first frame has not
  // come yet, with the bytes they have sent so far.
  std::map<int, std::string> candidates;
};

class PeerTable {
 public:
  // Entries in use at most; an incoming proposal beyond it is dropped.
  static constexpr std::size_t kMaxEntries = 101;

  // The first entry whose name has the same key; null when none.
  PeerEntry* FindByName(const std::string& name);
  // The entry carrying that socket (indexes 2 and up), as its connection,
  // its listening socket or a connection not checked yet; null when none.
  PeerEntry* FindBySocket(int socketIndex);
  PeerEntry* FindByCookie(const std::string& cookie);
  bool IsPeerSocket(int socketIndex) { return FindBySocket(socketIndex) != nullptr; }

  // A new entry, with its id set.  Throws std::length_error when
  // kMaxEntries are in use.
  PeerEntry& Add(PeerEntry entry);
  void Remove(int id);
  std::size_t Size() const { return entries_.size(); }
  // Every entry's name and sockets (connection, listening, unchecked), for
  // closing them all.
  std::vector<std::pair<std::string, std::vector<int>>> Sockets() const;

  void Reset() noexcept { entries_.clear(); }

 private:
  std::map<int, PeerEntry> entries_;  // by id, in the order made
  int nextId_ = 1;
};

}  // namespace tolvane::directim
