/*
 * Keeps the rooms of one World in a map keyed by exchange, cookie and instance, and builds the
 * byte blocks that describe them. An account first goes into a room's expected set through Open or
 * Expect, then Seat turns that into an occupant entry, and Unseat or ForgetExpected takes it out
 * again. Both ways out end in ForgetIfUnused, which drops a room with neither occupants nor
 * expected accounts. Pointers and references to rooms therefore hold only until one of those calls
 * removes the room.
 */
#include "testserver/chat_rooms.hpp"

#include "codec/bytes.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/world.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tolvane::testserver {

namespace chat {
bool IsExchange(std::uint16_t exchange) {
  return std::find(std::begin(kExchanges), std::end(kExchanges), exchange) != std::end(kExchanges);
}
}  // namespace chat

std::string RoomKey::Serialize() const {
  return codec::IntToWord(exchange) + codec::PrefixByteLen(cookie) + codec::IntToWord(instance);
}

// Reads the fields in the order Serialize writes them; the two must change together. The
// 16-character cookie "4-5f1c09a2-lobby" makes a key of 2 + 1 + 16 + 2 = 21 bytes.
RoomKey RoomKey::Parse(std::string_view bytes) {
  codec::ByteReader r(bytes);
  RoomKey key;
  key.exchange = r.U16();
  key.cookie = std::string(r.ByteLenString());
  key.instance = r.U16();
  return key;
}

const ChatOccupant* ChatRoom::FindOccupant(const Connection& connection) const {
  for (const ChatOccupant& o : occupants) {
    if (o.seat == &connection) return &o;
  }
  return nullptr;
}

// Counts accounts, not entries. With maxOccupants 100, 98 seated and 2 expected fill the room for
// a newcomer, but if one of those 2 is also seated only 99 places are taken and he gets in.
bool ChatRoom::IsFullFor(const std::string& accountKey) const {
  if (expected.contains(accountKey)) return false;
  std::size_t taken = expected.size();
  for (const ChatOccupant& o : occupants) {
    if (o.accountKey == accountKey) return false;
    if (!expected.contains(o.accountKey)) ++taken;  // seated and asking again: one place
  }
  return taken >= maxOccupants;
}

std::vector<std::string> ChatRoom::OccupantLists(std::size_t bytesPerFrame) const {
  // Starting with one empty list means an empty room still yields one list, with nothing in it.
  std::vector<std::string> lists(1);
  for (const ChatOccupant& o : occupants) {
    // With a limit of 100, blocks of 60, 30 and 20 bytes give lists of 90 and 20. A block above
    // the limit gets a list of its own.
    if (!lists.back().empty() && lists.back().size() + o.infoBlock.size() > bytesPerFrame) {
      lists.emplace_back();
    }
    lists.back() += o.infoBlock;
  }
  return lists;
}

std::string ChatRoom::InfoBlock() const {
  // The TLVs in the order real servers write them.
  std::string tlvs;
  tlvs += codec::MakeTLV(0x00C9, codec::IntToWord(chat::kRoomFlags));
  tlvs += codec::MakeTLV(0x00CA, codec::NumToDWord(created));
  tlvs += codec::MakeTLV(0x00D1, codec::IntToWord(chat::kMaxMessageLength));
  tlvs += codec::MakeTLV(0x00D2, codec::IntToWord(maxOccupants));
  tlvs += codec::MakeTLV(0x00D5, codec::Byte(chat::kCreatePermission));
  tlvs += codec::MakeTLV(0x006A, name);  // fully qualified name
  tlvs += codec::MakeTLV(0x00D3, name);
  tlvs += codec::MakeTLV(0x00DA, codec::IntToWord(chat::kMaxMessageLength));
  // Must equal the number of TLVs appended above.
  constexpr int kTlvCount = 8;
  return key.Serialize() + codec::Byte(chat::kDetailLevel) + codec::IntToWord(kTlvCount) + tlvs;
}

ChatRooms& ChatRooms::Of(World& world) { return world.Extension<ChatRooms>("chat-rooms"); }

std::string ChatRooms::NewCookie(std::uint16_t exchange, std::string_view name) const {
  // exchange-tag-key, e.g. "4-5f1c09a2-lobby"; the tag keeps a room made
  // again after the last one of that name went from getting the old cookie.
  std::string key = codec::NormalizeName(name);
  for (int attempt = 0; attempt < 64; ++attempt) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08llx", codec::RandomInRange(0, 0xFFFFFFFFLL));
    std::string cookie = std::to_string(exchange) + "-" + tag + "-" + key;
    if (!rooms_.contains(RoomKey{exchange, cookie, chat::kInstance})) return cookie;
  }
  throw std::runtime_error("no free room cookie");
}

ChatRoom& ChatRooms::Open(std::uint16_t exchange, std::string_view name, std::uint32_t now,
                          const std::string& accountKey) {
  // An existing room keeps its first name, creation time and cookie; only the expected set grows.
  if (ChatRoom* room = FindByName(exchange, name)) {
    Expect(*room, accountKey);
    return *room;
  }
  ChatRoom room;
  room.key = RoomKey{exchange, NewCookie(exchange, name), chat::kInstance};
  room.name = std::string(name);
  room.created = now;
  room.expected.insert(accountKey);
  RoomKey key = room.key;
  // Map nodes stay put, so the returned reference survives the opening of other rooms.
  return rooms_.emplace(key, std::move(room)).first->second;
}

ChatRoom* ChatRooms::Find(const RoomKey& key) {
  auto it = rooms_.find(key);
  return it == rooms_.end() ? nullptr : &it->second;
}

ChatRoom* ChatRooms::FindByName(std::uint16_t exchange, std::string_view name) {
  for (auto& [key, room] : rooms_) {
    if (key.exchange == exchange && codec::SameName(room.name, name)) return &room;
  }
  return nullptr;
}

void ChatRooms::Expect(ChatRoom& room, const std::string& accountKey) {
  room.expected.insert(accountKey);
}

std::shared_ptr<Connection> ChatRooms::Seat(ChatRoom& room, const std::string& accountKey,
                                            const std::shared_ptr<Connection>& connection,
                                            std::string infoBlock) {
  // Capacity is not checked here: the place was granted when the account became expected.
  room.expected.erase(accountKey);
  for (ChatOccupant& o : room.occupants) {
    if (o.accountKey != accountKey) continue;
    // Taken before the entry is overwritten. Once seat points to the new connection, Unseat for
    // the earlier one finds nothing, so its closing cannot remove the user.
    std::shared_ptr<Connection> earlier = o.connection.lock();
    o.seat = connection.get();
    o.connection = connection;
    o.infoBlock = std::move(infoBlock);
    return earlier;
  }
  room.occupants.push_back(
      ChatOccupant{accountKey, connection.get(), connection, std::move(infoBlock)});
  return nullptr;
}

std::optional<ChatOccupant> ChatRooms::Unseat(const RoomKey& key, const Connection& connection) {
  ChatRoom* room = Find(key);
  if (room == nullptr) return std::nullopt;
  auto it = std::find_if(room->occupants.begin(), room->occupants.end(),
                         [&](const ChatOccupant& o) { return o.seat == &connection; });
  if (it == room->occupants.end()) return std::nullopt;
  // Moved out before the erase, since ForgetIfUnused may then destroy the room itself.
  ChatOccupant gone = std::move(*it);
  room->occupants.erase(it);
  ForgetIfUnused(key);
  return gone;
}

void ChatRooms::ForgetExpected(const std::string& accountKey) {
  // Keys are collected first because erasing a room inside the loop would invalidate its iterator.
  std::vector<RoomKey> keys;
  for (auto& [key, room] : rooms_) {
    if (room.expected.erase(accountKey) > 0) keys.push_back(key);
  }
  for (const RoomKey& key : keys) ForgetIfUnused(key);
}

std::vector<std::shared_ptr<Connection>> ChatRooms::ConnectionsOf(
    const std::string& accountKey) const {
  // Owning handles in a separate list let the caller close each connection even if that changes
  // the occupants or removes rooms.
  std::vector<std::shared_ptr<Connection>> found;
  for (const auto& [key, room] : rooms_) {
    for (const ChatOccupant& o : room.occupants) {
      if (o.accountKey != accountKey) continue;
      if (auto c = o.connection.lock()) found.push_back(std::move(c));
    }
  }
  return found;
}

void ChatRooms::ForgetIfUnused(const RoomKey& key) {
  auto it = rooms_.find(key);
  if (it != rooms_.end() && it->second.occupants.empty() && it->second.expected.empty()) {
    rooms_.erase(it);
  }
}

}  // namespace tolvane::testserver
