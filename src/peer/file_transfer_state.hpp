// The one file transfer an instance carries at a time.  The transfer's
// other fields (peer, file name, path, cookie, received bytes) come with the
// file-transfer code.
#pragma once

#include <cstdint>

namespace tolvane::peer {

class FileTransferState {
 public:
  // Indexes 0 and 1 are always server connections.
  bool IsTransferSocket(int index) const { return index >= 2 && index == transferSocket_; }
  int TransferSocket() const { return transferSocket_; }

  // The byte count given to SendFile, or announced by an incoming proposal;
  // 0 while no file is recorded.
  std::int32_t Size() const { return size_; }
  void RecordFileSize(std::int32_t bytes) { size_ = bytes; }

  void Reset() noexcept {
    size_ = 0;
    transferSocket_ = 0;
  }

 private:
  std::int32_t size_ = 0;
  int transferSocket_ = 0;
};

}  // namespace tolvane::peer
