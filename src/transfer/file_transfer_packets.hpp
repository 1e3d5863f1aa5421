// The rendezvous messages of a file transfer: the proposal, the acceptance
// and the refusal.  Pure builders; each returns the whole SNAC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::transfer {

// File descriptor (TLV 0x2711 of the proposal) of one file.
std::string BuildFileDescriptor(std::string_view fileName, std::uint32_t size);
// 04,06 file proposal to userName, for the listener at ip:port.
std::string BuildFileProposal(std::string_view cookie, std::string_view userName, std::string_view message,
                         std::string_view ip, std::uint16_t port, std::string_view fileName, std::uint32_t size);
// 04,06 acceptance of the proposal with that cookie.
std::string BuildFileAcceptance(std::string_view cookie, std::string_view userName);
// 04,0B refusal of the file proposal with that cookie.
std::string BuildFileRefusal(std::string_view cookie, std::string_view userName);

}  // namespace tolvane::transfer
