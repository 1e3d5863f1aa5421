/*
 * Builds and reads the chat SNAC bodies for the tests and walks a signed-on user through the steps
 * to a seat in a room. The navigation connection comes from a service request on the user's BOS
 * connection. The creation reply on it yields a RoomInfo, whose identifying fields go back over
 * BOS in a second request, and that redirect leads to the room's own connection. A step without a
 * usable answer ends the walk with nullptr or nullopt, while malformed room information throws.
 */
#include "testserver/chat_test_fixture.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "testserver/chat_rooms.hpp"
#include "testserver/world.hpp"
#include "support/hex.hpp"

#include <stdexcept>

namespace tolvane::testserver::chattest {

using tolvane::testing::Hex;

// Gives the first TLV of that type. A missing type and a TLV with no data both come back as an
// empty string.
std::string RoomInfo::Value(std::uint16_t type) const {
  for (const auto& [t, v] : tlvs) {
    if (t == type) return v;
  }
  return {};
}

std::string RoomInfo::RequestTlv() const {
  return codec::MakeTLV(0x0001, codec::IntToWord(exchange) + codec::PrefixByteLen(cookie) +
                                    codec::IntToWord(instance));
}

RoomInfo ParseRoomInfo(std::string_view bytes) {
  codec::ByteReader r(bytes);
  RoomInfo info;
  info.exchange = r.U16();
  info.cookie = std::string(r.ByteLenString());
  info.instance = r.U16();
  info.detail = r.U8();
  const std::uint16_t count = r.U16();
  // The count word ends the chain after that many TLVs, so whatever follows them is left for the
  // AtEnd check.
  const codec::TlvChain tlvs = codec::TlvChain::Read(r, codec::TlvRule::kStrict, count);
  for (const codec::Tlv& t : tlvs.Items()) {
    info.tlvs.emplace_back(t.type, std::string(t.value));
  }
  if (!r.AtEnd()) throw std::out_of_range("bytes after the room information");
  return info;
}

std::string CreateRoomBody(std::uint16_t exchange, std::string_view name) {
  // Same layout as ParseRoomInfo reads: "create" stands in the cookie's place, FF FF is the
  // instance, 01 the detail and 00 03 the TLV count. The count has to change with the number of
  // TLVs appended here.
  return codec::IntToWord(exchange) + codec::PrefixByteLen("create") + Hex("FF FF 01 00 03") +
         codec::MakeTLV(0x00D6, "us-ascii") + codec::MakeTLV(0x00D3, name) + codec::MakeTLV(0x00D7, "en");
}

std::string MessageBody(std::string_view cookie, std::string_view text, bool reflect) {
  // The cookie goes in without a length byte, so its own length decides where the channel word
  // lands.
  std::string body = std::string(cookie) + codec::IntToWord(3) + codec::MakeTLV(0x0001, "");
  if (reflect) body += codec::MakeTLV(0x0006, "");
  body += codec::MakeTLV(0x0005, codec::MakeTLV(0x0002, "us-ascii") + codec::MakeTLV(0x0003, "en") +
                                     codec::MakeTLV(0x0001, text));
  return body;
}

ChatServerTest::ChatServerTest() {
  ServerOptions options;
  options.accounts = {{"Al Ice", "secret1", "alice@example.com"},
                      {"bob", "secret2", "bob@example.com"},
                      {"carol", "secret3", "carol@example.com"}};
  options.enforceRates = false;  // the room tests send faster than a client may
  server_ = std::make_unique<ServerThread>(options);
}

std::unique_ptr<TestUser> ChatServerTest::SignOn(const std::string& name) {
  // Only the exact spelling "Al Ice" picks secret1; "alice" would be sent with carol's password.
  const std::string password = name == "Al Ice" ? "secret1" : name == "bob" ? "secret2" : "secret3";
  return TestUser::SignOn(server_->Address(), server_->AuthPort(), name, password);
}

std::unique_ptr<RawClient> ChatServerTest::OpenNavigation(TestUser& user) {
  auto reply = user.RequestService(0x000D);
  if (!reply.redirect) return nullptr;
  auto nav = TestUser::OpenService(*reply.redirect, false);
  if (!nav) return nullptr;
  // Rights and room creation are both answered by kChatNavInfo, so the rights reply is awaited
  // here, before CreateRoom waits for its own.
  if (!nav->SendSnac(codec::snac::kChatNavRightsRequest, {}, 0x02) || !nav->PickSnac(codec::snac::kChatNavInfo))
    return nullptr;
  if (!nav->SendSnac(codec::snac::kClientReady,
                     Hex("00 01 00 03 00 10 07 39 00 0D 00 01 00 10 07 39"), 0x02))
    return nullptr;
  return nav;
}

std::optional<RoomInfo> ChatServerTest::CreateRoom(RawClient& nav, std::uint16_t exchange,
                                                   std::string_view name) {
  if (!nav.SendSnac(codec::snac::kCreateRoom, CreateRoomBody(exchange, name))) return std::nullopt;
  auto reply = nav.PickSnac(codec::snac::kChatNavInfo);
  if (!reply) return std::nullopt;
  auto room = codec::TlvChain::Read(reply->body, codec::TlvRule::kLenient).Find(0x0004);
  if (!room) return std::nullopt;
  return ParseRoomInfo(*room);
}

std::optional<RoomInfo> ChatServerTest::MakeRoom(TestUser& user, std::uint16_t exchange,
                                                 std::string_view name) {
  // The navigation connection lives only until this returns; the caller keeps just the room's
  // description.
  auto nav = OpenNavigation(user);
  if (!nav) return std::nullopt;
  return CreateRoom(*nav, exchange, name);
}

std::optional<Seat> ChatServerTest::Join(TestUser& user, const RoomInfo& room) {
  const std::string tlv = room.RequestTlv();
  // Drops the TLV's type and length words (4 bytes), because JoinWith wraps the value in a TLV
  // 0x0001 again.
  return JoinWith(user, std::string_view(tlv).substr(4));
}

std::optional<Seat> ChatServerTest::JoinWith(TestUser& user, std::string_view roomTlvValue) {
  auto reply = user.RequestService(0x000E, codec::MakeTLV(0x0001, roomTlvValue));
  if (!reply.redirect) return std::nullopt;
  Seat seat;
  seat.connection = TestUser::OpenService(*reply.redirect, true, &seat.familyList);
  if (!seat.connection) return std::nullopt;
  // The joiner's SNACs, in the order they come: the occupant list (in one
  // 0E,03 or several) and the room's description.
  while (seat.order.size() < 2) {
    auto frame = seat.connection->Next();
    if (!frame) return std::nullopt;
    if (!frame->HasSnac()) continue;
    const codec::SnacView s = frame->Snac();
    // Only lists that come before the room's description count. If the description comes first,
    // order stays at one entry and the loop runs until Next gives nothing, so the join fails.
    if (s.Id() == codec::snac::kUsersJoined && !seat.room) {
      seat.occupantBlocks += std::string(s.body);
      for (std::string& name : ScreenNames(s.body)) seat.occupants.push_back(std::move(name));
      // Three 0E,03 in a row give occupantFrames 3 but a single entry in order.
      if (seat.occupantFrames++ == 0) seat.order.push_back(s.subtype);
    } else if (s.Id() == codec::snac::kRoomInfo && !seat.room) {
      seat.room = ParseRoomInfo(s.body);
      seat.order.push_back(s.subtype);
    }
  }
  return seat;
}

std::size_t ChatServerTest::RoomCount() {
  std::size_t count = 0;
  // The lambda writes to a local by reference, so this relies on Run returning only after the
  // lambda has finished.
  server_->Run([&](Server& s) { count = ChatRooms::Of(s.GetWorld()).Count(); });
  return count;
}

}  // namespace tolvane::testserver::chattest
