// Known direct-IM peers.  A record exists only while its entry is in use:
// made by our proposal or by an incoming one, gone with RejectDC,
// CloseDCConnection, a cancel, an expiry or sign-off.  Lookups scan in the
// order the entries were made and take the first match.
#pragma once

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::directim {

// A connection accepted on the listening socket whose first frame has not
// come yet: the bytes it has sent so far, and the timer of its handshake.
struct PeerCandidate {
  int index = 0;
  std::string bytes;
  TimerId timer = 0;
};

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
  // Connections accepted on the listening socket, in the order they came.
  std::vector<PeerCandidate> candidates;
  // The entry's own wait: the proposal's lifetime while it is unanswered,
  // our connect while it connects (0: none).
  TimerId timer = 0;

  // Whether index is one of the connections not checked yet.
  bool HasCandidate(int index) const {
    for (const PeerCandidate& c : candidates)
      if (c.index == index) return true;
    return false;
  }
  PeerCandidate* Candidate(int index) {
    for (PeerCandidate& c : candidates)
      if (c.index == index) return &c;
    return nullptr;
  }
};

class PeerTable {
 public:
  // Entries in use at most; when the table is full the engine lets the
  // oldest unanswered proposal make room, and an incoming proposal with none
  // to make room is dropped.
  static constexpr std::size_t kMaxEntries = 101;

  // The first entry whose name has the same key; null when none.
  PeerEntry* FindByName(const std::string& name);
  // The entry carrying that socket (indexes 2 and up), as its connection,
  // its listening socket or a connection not checked yet; null when none.
  PeerEntry* FindBySocket(int socketIndex);
  PeerEntry* FindByCookie(const std::string& cookie);
  PeerEntry* FindById(int id);
  // The first entry, in the order made, for which pick is true; null when
  // none.
  template <typename Pick>
  PeerEntry* FindFirst(Pick&& pick) {
    for (auto& [id, e] : entries_)
      if (pick(static_cast<const PeerEntry&>(e))) return &e;
    return nullptr;
  }
  bool IsPeerSocket(int socketIndex) { return FindBySocket(socketIndex) != nullptr; }

  // A new entry, with its id set.  Throws std::length_error when
  // kMaxEntries are in use.
  PeerEntry& Add(PeerEntry entry);
  void Remove(int id);
  std::size_t Size() const { return entries_.size(); }
  bool Full() const { return entries_.size() >= kMaxEntries; }
  // Every entry's name and sockets (connection, listening, unchecked), for
  // closing them all.
  std::vector<std::pair<std::string, std::vector<int>>> Sockets() const;
  // Every timer the entries hold (their own and their candidates').
  std::vector<TimerId> Timers() const;

  void Reset() noexcept { entries_.clear(); }

 private:
  std::map<int, PeerEntry> entries_;  // by id, in the order made
  int nextId_ = 1;
};

}  // namespace tolvane::directim
