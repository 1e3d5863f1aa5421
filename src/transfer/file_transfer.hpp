// Single-file transfers between two clients (OFT2).
//
// The sender binds a listener first and proposes the port it got; every
// connection to it is offered the prompt (name, size, checksum), and only
// the one that acknowledges with the transfer's cookie gets the file.  The
// file streams in bounded chunks: the next is read when the socket has
// written the previous one.  The receiver checks the prompt against the
// proposal, writes each piece as it comes to a temporary file beside the
// target (a fresh name, created by us alone: never an existing file or a
// link) and renames it onto the target when the last byte is in; a
// transfer that breaks leaves the target as it was.
//
// A connection has the handshake time to send its prompt or acknowledge
// (the receiver's connect as long to complete), and a transfer under way
// the idle time between two bytes in either direction.
#pragma once

#include "transfer/context.hpp"
#include "rendezvous/rendezvous_block.hpp"

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <string>
#include <string_view>

namespace tolvane::transfer {

// Bytes read from the file per chunk, and chunks handed to the socket at
// once.
inline constexpr std::size_t kFileChunkBytes = std::size_t{1} << 20;
inline constexpr std::size_t kFileChunksInFlight = 4;
// The receiver's socket reads this much at a time and pauses reading while
// this much waits unread: each piece is written to the file before the next
// is read, so no more than that is ever buffered.
inline constexpr std::size_t kTransferReadBytes = std::size_t{1} << 20;
inline constexpr std::size_t kTransferReadPause = std::size_t{4} << 20;
// Connections that may wait on the sender's listener for their acknowledge.
inline constexpr std::size_t kMaxTransferCandidates = 4;
// A connection to the listener that arrives while the file's checksum is
// still being computed waits (unaccepted) for the pass; the pass is looked
// at this often.
inline constexpr std::chrono::milliseconds kChecksumPoll{2};

// Throws before anything is sent when the name does not fit the prompt's
// 64-byte field, the size is negative, or the file cannot be read or has
// another size.  A transfer that connects or runs is ended first (Error).
void StartSendFile(const TransferContext& ctx, const std::string& userName, const std::string& filePath,
                   const std::string& fileName, const std::string& message, std::int32_t fileBytes,
                   const std::string& ip);
void SendOFT2Data(const TransferContext& ctx, const std::string& data);
void AcceptFile(const TransferContext& ctx, const std::string& path);
void RejectFile(const TransferContext& ctx);
bool InFileTransfer(const TransferContext& ctx);
// Ends whatever transfer connects or runs, without an event (sign-off).
void AbortFileTransfer(const TransferContext& ctx) noexcept;

// Rendezvous messages about files, taken apart by the rendezvous code.
// descriptor is the value of TLV 0x2711.
void OnFileProposal(const TransferContext& ctx, const std::string& sender, const std::string& cookie,
                    const std::string& ip, int port, const std::string& descriptor);
// A cancel acts only when it comes from the transfer's peer with its
// cookie; any other throws std::runtime_error and changes nothing.
void OnFileCancel(const TransferContext& ctx, const std::string& sender, const std::string& cookie);
// An incoming 04,0B refusal that direct IM did not claim; true when it
// answered our file proposal.  One with our cookie from another user throws
// std::runtime_error and changes nothing; one from our peer naming no
// proposal we remember is reported to the diagnostics hook (false).
bool OnFileRefusal(const TransferContext& ctx, const std::string& cookie, const std::string& sender);
// userName signed off (03,0C): an offer of theirs that waits for
// AcceptFile or RejectFile is forgotten.
void ForgetOfferFrom(const TransferContext& ctx, const std::string& userName);

// Socket notifications of the transfer's connections.
void ReceiveFileTransfer(const TransferContext& ctx, int index, std::string_view chunk);
void OnTransferConnectionRequest(const TransferContext& ctx, int index, RequestId request);
void OnTransferConnected(const TransferContext& ctx, int index);
void OnTransferClosed(const TransferContext& ctx, int index);
void OnTransferSocketError(const TransferContext& ctx, int index, const std::string& description);
// Send progress of the transfer connection: FileTransferProgress with
// bytes x 100 / size and the file bytes written so far; the next chunk
// goes out once the socket has written one.
void OnSendProgress(const TransferContext& ctx, int index, std::size_t sent, std::size_t remaining);

// An incoming channel-2 message whose block carries the file-transfer
// capability.
void OnFileRendezvous(const TransferContext& ctx, const rendezvous::RendezvousMessage& message);

}  // namespace tolvane::transfer
