// The chat room service (family 0x000E): one connection per user and room,
// reached by 01,04 for that family with TLV 0x0001 naming the room
// (exchange, cookie, instance) as the creation reply gave it.
//
// Joining (the client's 01,02 on the room connection):
//   to the joiner  0E,03 the user info blocks of everyone seated, himself
//                  last, in as many SNACs as they need (a few KiB of
//                  blocks each); then 0E,02 the room's description
//   to the others  0E,03 the joiner's block
// Leaving (the connection closes, or its user signs off): 0E,04 with the
// leaver's block to those still seated.
// A message (0E,05: cookie, channel, TLVs 0x0001 public, 0x0006 reflect,
// 0x0005 message information) goes out as 0E,06 -- cookie, channel, TLV
// 0x0003 sender's info block, TLV 0x0001 (empty), TLV 0x0005 as sent -- to
// everyone else seated, and to the sender too when he asked for it.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/chat_rooms.hpp"
#include "testserver/connection.hpp"
#include "testserver/registry.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include <string>

namespace tolvane::testserver {
namespace {

constexpr std::uint16_t kRoomTlv = 0x0001;
constexpr std::uint16_t kReflectTlv = 0x0006;
constexpr std::uint16_t kMessageInfoTlv = 0x0005;

// Error codes.  A room service request that names no room, or a room that
// does not exist (any more), is refused as "service unavailable" (01,01).
constexpr std::uint16_t kErrorNoRoom = 0x0005;
constexpr std::uint16_t kErrorRoomFull = 0x000D;
constexpr std::uint16_t kErrorFormat = 0x000E;  // 0E,01: a message without message information

// Where a room connection sits.
struct RoomSeat {
  World* world = nullptr;
  RoomKey room;
  bool seated = false;
};

void SendToOthers(const ChatRoom& room, const Connection& except, codec::SnacId id,
                  const std::string& body) {
  for (const ChatOccupant& o : room.occupants) {
    if (o.seat == &except) continue;
    if (auto c = o.connection.lock()) c->SendSnac(id, body);
  }
}

// 01,04 for the room service: the room must exist; it is kept with the
// cookie, and the requester is expected in it.  A room whose places are all
// taken (by the seated and those on the way in) refuses him with 0x000D.  The redirect is the same as
// for every other service (no room TLV): real servers carry the room inside
// their opaque cookie, so a client must remember which room it asked for.
void DecideRequest(ServiceRequest& request) {
  auto room = codec::TlvChain::Read(request.tlvs, codec::TlvRule::kLenient).Find(kRoomTlv);
  if (!room) {
    request.error = kErrorNoRoom;
    return;
  }
  RoomKey key = RoomKey::Parse(*room);
  ChatRooms& rooms = ChatRooms::Of(request.world);
  ChatRoom* found = rooms.Find(key);
  if (found == nullptr) {
    request.error = kErrorNoRoom;
    return;
  }
  if (found->IsFullFor(request.requester.Key())) {
    request.error = kErrorRoomFull;
    return;
  }
  rooms.Expect(*found, request.requester.Key());
  request.cookieData = key.Serialize();
}

void Join(SnacContext& c) {
  RoomSeat& seat = c.connection.State<RoomSeat>();
  if (seat.seated) return;  // a repeated client ready
  ChatRooms& rooms = ChatRooms::Of(c.world);
  RoomKey key = RoomKey::Parse(c.connection.CookieData());
  ChatRoom* room = rooms.Find(key);
  if (room == nullptr || c.session == nullptr) {
    c.connection.Close();
    return;
  }
  std::string block = c.world.UserInfoBlock(*c.session);
  std::shared_ptr<Connection> earlier =
      rooms.Seat(*room, c.session->Key(), c.connection.shared_from_this(), block);
  seat = RoomSeat{&c.world, key, true};

  for (const std::string& list : room->OccupantLists(rooms.OccupantBytesPerFrame())) {
    c.connection.SendSnac(snac::kUsersJoined, list);
  }
  c.connection.SendSnac(snac::kRoomInfo, room->InfoBlock());
  if (earlier) {
    // He was seated already on another connection, which gives up its seat:
    // for the others nobody came or went.
    earlier->Close();
  } else {
    SendToOthers(*room, c.connection, snac::kUsersJoined, block);
  }
}

void Leave(Connection& connection) {
  RoomSeat& seat = connection.State<RoomSeat>();
  if (!seat.seated || seat.world == nullptr) return;
  seat.seated = false;
  ChatRooms& rooms = ChatRooms::Of(*seat.world);
  std::optional<ChatOccupant> gone = rooms.Unseat(seat.room, connection);
  if (!gone) return;
  if (ChatRoom* room = rooms.Find(seat.room)) {
    SendToOthers(*room, connection, snac::kUsersLeft, gone->infoBlock);
  }
}

void Message(SnacContext& c) {
  RoomSeat& seat = c.connection.State<RoomSeat>();
  if (!seat.seated) return;
  ChatRoom* room = ChatRooms::Of(c.world).Find(seat.room);
  const ChatOccupant* sender = room ? room->FindOccupant(c.connection) : nullptr;
  if (sender == nullptr) return;

  codec::ByteReader r(c.snac.body);
  std::string_view cookie = r.Bytes(8);
  std::uint16_t channel = r.U16();
  codec::TlvChain tlvs = codec::TlvChain::Read(r.Rest(), codec::TlvRule::kLenient);
  auto info = tlvs.Find(kMessageInfoTlv);
  if (!info) {
    c.ReplyError(kErrorFormat);
    return;
  }
  std::string relay = std::string(cookie) + codec::IntToWord(channel) +
                      codec::MakeTLV(0x0003, sender->infoBlock) + codec::MakeTLV(0x0001, "") +
                      codec::MakeTLV(kMessageInfoTlv, *info);
  SendToOthers(*room, c.connection, snac::kIncomingChatMessage, relay);
  if (tlvs.Has(kReflectTlv)) c.connection.SendSnac(snac::kIncomingChatMessage, relay);
}

// A user who signs off leaves every room and is no longer on his way in.
void SignOff(World& world, Session& session) {
  ChatRooms& rooms = ChatRooms::Of(world);
  rooms.ForgetExpected(session.Key());
  for (const std::shared_ptr<Connection>& c : rooms.ConnectionsOf(session.Key())) c->Close();
}

}  // namespace

void RegisterChatRoomService(Registry& registry) {
  ServiceFamily room;
  room.family = codec::family::kChat;
  room.families = {codec::family::kGeneric, codec::family::kChat};  // the order of real servers' 01,03
  room.onRequest = DecideRequest;
  room.onReady = Join;
  room.onClose = Leave;
  room.On(snac::kSendChatMessage, Message);
  registry.AddService(std::move(room));
  registry.OnSignOff(SignOff);
}

}  // namespace tolvane::testserver
