/*
 * Picks two kinds of SNAC out of raw FLAP frames. Both readers go through SnacOf, which checks
 * length, start byte, channel and command before the body is looked at. When it refuses a frame,
 * they give nullopt.
 */
#include "apps/server_frames.hpp"

#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "lists/stored_list.hpp"

#include <stdexcept>

namespace tolvane::app {
namespace {

constexpr std::size_t kFlapHeaderSize = 6;
constexpr char kSnacChannel = 2;

// The SNAC of a channel-2 frame when it is the command wanted.
std::optional<codec::SnacView> SnacOf(std::string_view frame, codec::SnacId wanted) {
  // The length test comes first so that frame[0] and frame[1] exist and ParseSnac gets a full
  // header.
  if (frame.size() < kFlapHeaderSize + codec::kSnacHeaderSize || frame[0] != '*' || frame[1] != kSnacChannel)
    return std::nullopt;
  const codec::SnacView snac = codec::ParseSnac(frame.substr(kFlapHeaderSize));
  if (snac.Id() != wanted) return std::nullopt;
  return snac;
}

}  // namespace

// Body: the 8-byte cookie, the channel word, the screen name (byte length),
// the notice word.
std::optional<TypingNotice> ReadTypingNotice(std::string_view frame) {
  const auto snac = SnacOf(frame, codec::snac::kTypingNotice);
  if (!snac) return std::nullopt;
  try {
    codec::ByteReader r(snac->body);
    // Cookie and channel are read only to step over them.
    r.Bytes(8);
    r.U16();
    TypingNotice notice;
    notice.user = std::string(r.ByteLenString());
    notice.state = r.U16();
    return notice;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

std::optional<std::vector<StoredBuddyItem>> ReadStoredBuddies(std::string_view frame) {
  const auto snac = SnacOf(frame, codec::snac::kStoredList);
  if (!snac) return std::nullopt;
  std::vector<StoredBuddyItem> buddies;
  for (const auto& item : lists::ReadListItems(snac->body)) {
    // Items without a two-byte group id are skipped, since the shift below reads both bytes.
    if (item.type != lists::kBuddyItem || item.groupId.size() != 2) continue;
    // Big-endian: bytes 01 02 give 258. The casts stop a byte from 0x80 up from being
    // sign-extended.
    const auto group = static_cast<std::uint16_t>((static_cast<unsigned char>(item.groupId[0]) << 8) |
                                                  static_cast<unsigned char>(item.groupId[1]));
    buddies.push_back(StoredBuddyItem{item.name, group, item.itemId});
  }
  return buddies;
}

}  // namespace tolvane::app
