#include "peer/file_transfer_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "peer/capabilities.hpp"

namespace tolvane::peer {
namespace {

std::string Rendezvous(std::string_view cookie, std::string_view userName, int messageType, std::string_view inner) {
  std::string block = codec::IntToWord(messageType);
  block += cookie;
  block += CapabilityBytes(kFileTransferGuid);
  block += inner;
  return codec::SnacHeader(codec::snac::kSendMessage, 0, 0) + std::string(cookie) + codec::IntToWord(2) +
         codec::PrefixByteLen(userName) + codec::MakeTLV(0x0005, block);
}

}  // namespace

std::string FileDescriptor(std::string_view fileName, std::uint32_t size) {
  // The literal 00 08 is the length of "us-ascii", so the two must change together. The name gets
  // no length field of its own: the zero byte behind it marks its end.
  return codec::HexToBin("00 01 00 01") + codec::NumToDWord(size) + std::string(fileName) + std::string(1, '\0') +
         codec::HexToBin("27 12 00 08") + "us-ascii" + codec::HexToBin("00 03 00 00");
}

std::string FileProposal(std::string_view cookie, std::string_view userName, std::string_view message,
                         std::string_view ip, std::uint16_t port, std::string_view fileName, std::uint32_t size) {
  const std::string inner = codec::MakeTLV(0x000A, codec::HexToBin("00 01")) + codec::MakeTLV(0x000F, "") +
                            codec::MakeTLV(0x000E, "en") + codec::MakeTLV(0x000D, "us-ascii") +
                            codec::MakeTLV(0x000C, message) + codec::MakeTLV(0x0003, codec::IPToBin(ip)) +
                            codec::MakeTLV(0x0005, codec::IntToWord(port)) +
                            codec::MakeTLV(0x2711, FileDescriptor(fileName, size));
  return Rendezvous(cookie, userName, 0x0000, inner);
}

std::string FileAcceptance(std::string_view cookie, std::string_view userName) {
  return Rendezvous(cookie, userName, 0x0002, "");
}

std::string FileRefusal(std::string_view cookie, std::string_view userName) {
  return codec::SnacHeader(codec::snac::kClientMessageError, 0, 0) + std::string(cookie) + codec::IntToWord(2) +
         codec::PrefixByteLen(userName) + codec::HexToBin("00 03 00 02 00 04");
}

}  // namespace tolvane::peer
