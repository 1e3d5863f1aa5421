// net::Connections on the memory sockets, for the tests of the connection
// layer: an upstream that keeps what was dropped and what was handed back
// unsent (and fails the test on a diagnostic), and the connections over a
// memory socket array.
#pragma once

#include "net/connections.hpp"

#include <tolvane/memory_sockets.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::testing {

struct RecordingUpstream : net::Upstream {
  std::map<int, net::Traffic> traffic;  // Frames where not named
  std::vector<std::pair<int, std::vector<std::string>>> unsent;  // index, SNACs, per report
  std::vector<std::string> dropped;

  net::Traffic TrafficOf(int index) override {
    const auto it = traffic.find(index);
    return it == traffic.end() ? net::Traffic::Frames : it->second;
  }
  void OnFrame(int, std::string&) override {}
  void OnChunk(int, net::Traffic, std::string_view) override {}
  void OnConnected(int) override {}
  void OnConnectionRequest(int, RequestId) override {}
  void OnRemoteClose(int) override {}
  void OnSendProgress(int, std::size_t, std::size_t) override {}
  void OnSocketError(int, int, const std::string&) override {}
  void OnDataDropped(int, const std::string& data) override { dropped.push_back(data); }
  void OnUnsent(int index, std::vector<std::string>&& snacs) override { unsent.emplace_back(index, std::move(snacs)); }
  void OnDiagnostic(const Diagnostic& d) override { ADD_FAILURE() << d.source << ": " << d.reason; }

  // Every SNAC reported unsent, in all.
  std::size_t UnsentCount() const {
    std::size_t n = 0;
    for (const auto& report : unsent) n += report.second.size();
    return n;
  }
};

struct ConnectionsRig {
  ConnectionsRig() {
    auto sockets = MakeMemorySocketArray();
    mem = sockets.get();
    net = std::make_unique<net::Connections>(std::move(sockets), up);
  }
  // A connection at index, connected.
  void Connect(int index, const std::string& host = "server.test") {
    net->Connect(index, host, 5190);
    mem->CompleteConnect(index);
  }

  RecordingUpstream up;
  MemorySocketArray* mem = nullptr;
  std::unique_ptr<net::Connections> net;
};

}  // namespace tolvane::testing
