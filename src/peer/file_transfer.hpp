// Single-file transfers between two clients.
#pragma once

#include <string>

#include <tolvane/sockets.hpp>

namespace tolvane::detail {
struct Instance;
}

namespace tolvane::peer {

void SendOFT2Data(detail::Instance& inst, const std::string& data);
void AcceptFile(detail::Instance& inst, const std::string& path);
void RejectFile(detail::Instance& inst);
bool InFileTransfer(detail::Instance& inst);

// Socket notifications of the transfer connection.
void ReceiveFileTransfer(detail::Instance& inst, const std::string& chunk);
void OnTransferConnectionRequest(detail::Instance& inst, int index, RequestId request);

}  // namespace tolvane::peer
