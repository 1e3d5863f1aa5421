// The one file transfer an instance carries at a time.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::peer {

struct FileTransferState {
  std::string peerScreenName;
  std::int32_t size = 0;
  std::int32_t bytesReceived = 0;
  std::string fileName;
  std::string path;
  std::string peerIp;
  std::string cookie;
  int port = 0;
  int transferSocket = 0;
  std::string storedHeader;
  std::string receivedData;

  // Indexes 0 and 1 are always server connections.
  bool IsTransferSocket(int index) const { return index >= 2 && index == transferSocket; }
  void reset() { *this = FileTransferState{}; }
};

}  // namespace tolvane::peer
