#include "transfer/file_transfer_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/rendezvous_block.hpp"
#include "rendezvous/rendezvous_packets.hpp"

namespace tolvane::transfer {

using rendezvous::BuildRendezvous;
using rendezvous::BuildRendezvousRefusal;
using rendezvous::CapabilityBytes;
using rendezvous::RendezvousOut;
using rendezvous::kAccept;
using rendezvous::kFileTransferGuid;
using rendezvous::kProposal;
using rendezvous::kRefuseFile;
namespace {

std::string Rendezvous(std::string_view cookie, std::string_view userName, std::uint16_t messageType,
                       std::string_view inner) {
  const std::string capability = CapabilityBytes(kFileTransferGuid);
  RendezvousOut m;
  m.cookie = cookie;
  m.recipient = userName;
  m.type = messageType;
  m.capability = capability;
  m.innerTlvs = inner;
  return BuildRendezvous(m);
}

}  // namespace

std::string BuildFileDescriptor(std::string_view fileName, std::uint32_t size) {
  return codec::HexToBin("00 01 00 01") + codec::NumToDWord(size) + std::string(fileName) + std::string(1, '\0') +
         codec::HexToBin("27 12 00 08") + "us-ascii" + codec::HexToBin("00 03 00 00");
}

std::string BuildFileProposal(std::string_view cookie, std::string_view userName, std::string_view message,
                         std::string_view ip, std::uint16_t port, std::string_view fileName, std::uint32_t size) {
  const std::string inner = codec::MakeTLV(0x000A, codec::HexToBin("00 01")) + codec::MakeTLV(0x000F, "") +
                            codec::MakeTLV(0x000E, "en") + codec::MakeTLV(0x000D, "us-ascii") +
                            codec::MakeTLV(0x000C, message) + codec::MakeTLV(0x0003, codec::IPToBin(ip)) +
                            codec::MakeTLV(0x0005, codec::IntToWord(port)) +
                            codec::MakeTLV(0x2711, BuildFileDescriptor(fileName, size));
  return Rendezvous(cookie, userName, kProposal, inner);
}

std::string BuildFileAcceptance(std::string_view cookie, std::string_view userName) {
  return Rendezvous(cookie, userName, kAccept, "");
}

std::string BuildFileRefusal(std::string_view cookie, std::string_view userName) {
  return BuildRendezvousRefusal(cookie, userName, kRefuseFile);
}

}  // namespace tolvane::transfer
