// The server's chat rooms, shared by the chat navigation service (which
// creates and describes them) and the room service (which seats the
// occupants and relays their messages).  Lives in the World as an
// Extension.
//
// A room is named by its exchange, its cookie and its instance.  The cookie
// is this server's own text (exchange, a random tag, the room name's key):
// clients must take it from the creation reply, they cannot build it.
//
// A room exists while someone sits in it or is on the way in: whoever
// created or requested it and has not joined yet keeps it alive until he
// joins or signs off.  A room nobody keeps is forgotten at once, and a
// later room of the same name gets a new cookie.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver {

class Connection;
class World;

namespace chat {
// The exchanges this server offers, and what it tells clients about them.
inline constexpr std::uint16_t kExchanges[] = {0x0004, 0x0005};
inline constexpr std::uint8_t kMaxJoinedRooms = 10;      // 0D,09 TLV 0x0002
inline constexpr std::uint16_t kMaxRoomNameLength = 100;  // exchange TLV 0x0004
inline constexpr std::uint16_t kRoomFlags = 0x000F;       // TLV 0x00C9
inline constexpr std::uint16_t kMaxMessageLength = 1024;  // TLVs 0x00D1, 0x00DA
inline constexpr std::uint16_t kMaxOccupants = 100;       // TLV 0x00D2, unless the room says otherwise
// The user info blocks of one 0E,03 take at most this many bytes; a longer
// occupant list goes out in several 0E,03.
inline constexpr std::size_t kOccupantBytesPerFrame = 8192;
inline constexpr std::uint8_t kCreatePermission = 0x02;   // TLV 0x00D5
inline constexpr std::uint8_t kDetailLevel = 0x02;
inline constexpr std::uint16_t kInstance = 0x0000;
inline constexpr char kCharset[] = "us-ascii";
inline constexpr char kLanguage[] = "en";

bool IsExchange(std::uint16_t exchange);
}  // namespace chat

// What clients name a room by.
struct RoomKey {
  std::uint16_t exchange = 0;
  std::string cookie;
  std::uint16_t instance = 0;

  auto operator<=>(const RoomKey&) const = default;

  // Wire form of the room TLV: exchange word, cookie with a length byte,
  // instance word.
  std::string Serialize() const;
  // Reads that form (throws std::out_of_range when cut short).
  static RoomKey Parse(std::string_view bytes);
};

struct ChatOccupant {
  std::string accountKey;
  // The seat's connection: identity (valid while it is open) and handle.
  const Connection* seat = nullptr;
  std::weak_ptr<Connection> connection;
  std::string infoBlock;  // the user info block as it stood when he joined
};

struct ChatRoom {
  RoomKey key;
  std::string name;  // as its first creator wrote it
  std::uint32_t created = 0;
  std::vector<ChatOccupant> occupants;  // in the order they joined
  std::set<std::string> expected;       // accounts on the way in
  std::uint16_t maxOccupants = chat::kMaxOccupants;  // seated and on the way in

  const ChatOccupant* FindOccupant(const Connection& connection) const;
  // Every place is taken by someone else: accountKey is neither seated nor
  // expected, and the seated and the expected fill the room.
  bool IsFullFor(const std::string& accountKey) const;
  // The user info blocks of everyone seated, in order, cut into the bodies
  // of as few 0E,03 as hold at most bytesPerFrame bytes of blocks each (a
  // block is never cut).
  std::vector<std::string> OccupantLists(std::size_t bytesPerFrame) const;

  // Exchange, cookie, instance, detail level, TLV count and the room's
  // TLVs: the value of 0D,09 TLV 0x0004 and the body of 0E,02.
  std::string InfoBlock() const;
};

class ChatRooms {
 public:
  // The rooms of this world.
  static ChatRooms& Of(World& world);

  // The room of that name on that exchange (names compare by their key),
  // made when there is none; accountKey is expected to join it.
  ChatRoom& Open(std::uint16_t exchange, std::string_view name, std::uint32_t now,
                 const std::string& accountKey);
  ChatRoom* Find(const RoomKey& key);
  ChatRoom* FindByName(std::uint16_t exchange, std::string_view name);

  // accountKey is on the way into an existing room.
  void Expect(ChatRoom& room, const std::string& accountKey);

  // Seats the user of that connection.  The user is seated once: an earlier
  // connection of his to the same room gives up its seat, and is returned
  // so that the caller can close it.
  std::shared_ptr<Connection> Seat(ChatRoom& room, const std::string& accountKey,
                                   const std::shared_ptr<Connection>& connection,
                                   std::string infoBlock);

  // Takes the occupant of that connection out of the room, forgetting the
  // room if nobody keeps it.  nullopt when he had no seat there.
  std::optional<ChatOccupant> Unseat(const RoomKey& key, const Connection& connection);

  // The user signed off: he is no longer on the way into any room.
  void ForgetExpected(const std::string& accountKey);

  // The seated connections of a user, in every room.
  std::vector<std::shared_ptr<Connection>> ConnectionsOf(const std::string& accountKey) const;

  std::size_t Count() const { return rooms_.size(); }

  // The bytes of user info blocks per 0E,03 (chat::kOccupantBytesPerFrame
  // unless changed).
  std::size_t OccupantBytesPerFrame() const { return occupantBytesPerFrame_; }
  void SetOccupantBytesPerFrame(std::size_t bytes) { occupantBytesPerFrame_ = bytes; }

 private:
  std::string NewCookie(std::uint16_t exchange, std::string_view name) const;
  void ForgetIfUnused(const RoomKey& key);

  std::map<RoomKey, ChatRoom> rooms_;
  std::size_t occupantBytesPerFrame_ = chat::kOccupantBytesPerFrame;
};

}  // namespace tolvane::testserver
