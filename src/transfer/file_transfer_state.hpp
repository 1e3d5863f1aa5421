// The one file transfer an instance carries at a time: what was proposed or
// offered, the connections that carry it, and the file being read or
// written.  The file-transfer code (transfer/file_transfer.cpp) is the only one
// that changes it; the engine asks it which connections belong to
// the transfer.
#pragma once

#include "codec/files.hpp"
#include "transfer/oft2.hpp"

#include <tolvane/sockets.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::transfer {

enum class TransferPhase {
  Idle,        // nothing, or a transfer that has ended
  Offered,     // an incoming proposal waits for AcceptFile or RejectFile
  Listening,   // sender: proposal sent, waiting for the receiver to connect and acknowledge
  Connecting,  // receiver: connecting to the sender
  Prompted,    // receiver: connected, waiting for the sender's prompt
  Streaming,   // file bytes flow
  AwaitingDone,  // sender: every byte handed to the socket, waiting for the done header
};

// A connection accepted on the sender's listener that has not acknowledged
// with the transfer's cookie yet.
struct TransferCandidate {
  int index = 0;
  oft2::HeaderFramer framer;
  bool promptPending = false;  // the prompt's send not yet reported written
  TimerId timer = 0;           // its handshake: the acknowledge is due before it runs out
};

// What the transfer waits for on the network, under its one timer.
enum class TransferWait {
  None,
  Prompt,  // receiver: the connect and the sender's prompt, within the handshake time
  Answer,  // sender: a connection that acknowledges, within the proposal's lifetime
  Idle,    // file bytes flow: a byte in either direction within the idle time
};

// One send handed to the transfer connection and not yet reported done.
struct PendingSend {
  bool fileBytes = false;
  std::size_t size = 0;
};

struct FileTransfer {
  TransferPhase phase = TransferPhase::Idle;
  bool sending = false;

  std::string peerName;
  std::string fileName;
  std::string path;    // the file to send, or the file to write
  std::string peerIp;  // dotted text of an incoming proposal
  std::string cookie;  // 8-byte rendezvous cookie
  int port = 0;
  std::int64_t size = 0;

  int transferSocket = 0;  // the connection carrying the file; 0 before the first
  int listenSocket = 0;    // sender: the listener while it waits
  std::vector<TransferCandidate> candidates;
  oft2::HeaderFramer framer;  // the next header on the transfer connection
  std::string prompt;         // receiver: the prompt the replies echo

  TransferWait wait = TransferWait::None;
  std::optional<TimerId> waitTimer;
  std::chrono::milliseconds lastActivity{0};  // Idle: when the last byte came or went

  // Sender.
  std::ifstream source;
  std::int64_t bytesQueued = 0;   // handed to the socket
  std::int64_t bytesSent = 0;     // reported written by the socket
  std::deque<PendingSend> inFlight;
  std::shared_ptr<std::atomic<bool>> checksumCancel;
  std::future<std::uint32_t> checksum;  // the streamed pass over the file
  std::optional<std::uint32_t> fileChecksum;
  // Connections to the listener that wait for the pass to end (their prompt
  // carries the checksum), and the timer that looks for its end.
  std::vector<RequestId> waitingRequests;
  std::optional<TimerId> checksumTimer;

  // Receiver: the temporary file beside the target, ours alone.
  codec::PartFile part;
  std::int64_t bytesIn = 0;
  std::uint32_t announcedChecksum = 0;
  oft2::Checksum received;
};

class FileTransferState {
 public:
  FileTransferState() = default;
  FileTransferState(const FileTransferState&) = delete;
  FileTransferState& operator=(const FileTransferState&) = delete;
  // An instance that goes away mid-transfer leaves no temporary file (the
  // part file removes itself).
  ~FileTransferState() { StopChecksum(); }

  // Whether the index carries the transfer: its connection, the sender's
  // listener or a connection accepted on it.  Indexes 0 and 1 never do.
  bool IsTransferSocket(int index) const {
    if (index < 2) return false;
    if (index == t_.transferSocket || index == t_.listenSocket) return true;
    for (const TransferCandidate& c : t_.candidates)
      if (c.index == index) return true;
    return false;
  }
  int TransferSocket() const { return t_.transferSocket; }

  // The byte count given to SendFile, or announced by an incoming proposal;
  // 0 while no file is recorded.
  std::int32_t Size() const { return static_cast<std::int32_t>(t_.size); }
  void RecordFileSize(std::int32_t bytes) { t_.size = bytes; }

  // Whether a transfer connects or runs.
  bool Active() const {
    return t_.phase != TransferPhase::Idle && t_.phase != TransferPhase::Offered;
  }

  FileTransfer& Current() { return t_; }
  const FileTransfer& Current() const { return t_; }

  // Cancels a running checksum pass and waits for it to stop.
  void StopChecksum() noexcept {
    if (t_.checksumCancel) t_.checksumCancel->store(true);
    if (t_.checksum.valid()) t_.checksum.wait();
    t_.checksumCancel.reset();
  }

  // Only the record: sockets and files are the caller's to close first.
  void Reset() noexcept {
    StopChecksum();
    t_ = FileTransfer{};
  }

 private:
  FileTransfer t_;
};

}  // namespace tolvane::transfer
