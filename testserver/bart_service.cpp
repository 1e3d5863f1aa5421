// The buddy-art service (family 0x0010), reached through a 01,04 redirect,
// and the icon bits of the main service: an icon item stored in the list
// (type 0x0014, TLV 0x00D5 naming an MD5) is answered by 01,21 saying
// whether the server holds that icon (flags 0x01) or wants it uploaded
// (0x41); a user's icon hash goes to his buddies in 03,0B, TLV 0x001D.
//
// 10,02 (type word, data with its length word) stores the data under the
// MD5 the server computes and answers 10,03: code 00, the type, flags 00,
// the hash.  10,04 (screen name, id count, ids) answers 10,05 with the name,
// the first id and the data stored under its hash (empty for an unknown
// hash).  A request the service cannot read closes the connection, as the
// real servers do.
#include "testserver/bart.hpp"
#include "testserver/connection.hpp"
#include "testserver/registry.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"

#include <map>
#include <stdexcept>
#include <string>

namespace tolvane::testserver {
namespace {

constexpr std::uint16_t kIconItemType = 0x0014;
constexpr std::uint16_t kBuddyIcon = 0x0001;
constexpr std::uint8_t kUploadWanted = 0x40;
constexpr const char* kIconKey = "bart.icon";  // AccountRecord::data: the icon hash

// Everything uploaded, by MD5; shared by every connection of the server.
struct ArtStore {
  std::map<std::string, std::string> byHash;
};

ArtStore& Store(World& world) { return world.Extension<ArtStore>("bart"); }

std::string Id(std::uint16_t type, std::uint8_t flags, const std::string& hash) {
  return codec::IntToWord(type) + codec::Byte(flags) + codec::PrefixByteLen(hash);
}

void Upload(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::uint16_t type = r.U16();
  const std::string data(r.WordLenString());
  const std::string hash = codec::Md5Digest(data);
  Store(c.world).byHash.emplace(hash, data);
  c.Reply(snac::kBartUploadReply, codec::Byte(0) + Id(type, 0, hash));
  if (type != kBuddyIcon || c.session == nullptr) return;
  c.session->Record().data[kIconKey] = hash;
  c.world.AnnounceChange(*c.session);
}

void Answer(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::string name(r.ByteLenString());
  const std::uint8_t count = r.U8();
  if (count == 0) throw std::out_of_range("a download names no id");
  const std::uint16_t type = r.U16();
  const std::uint8_t flags = r.U8();
  const std::string hash(r.ByteLenString());
  const auto& stored = Store(c.world).byHash;
  const auto it = stored.find(hash);
  c.Reply(snac::kBartDownloadReply, codec::PrefixByteLen(name) + Id(type, flags, hash) +
                                        codec::PrefixWordLen(it == stored.end() ? std::string() : it->second));
}

void Download(SnacContext& c) {
  try {
    Answer(c);
  } catch (const std::out_of_range&) {
    c.connection.Close();
  }
}

}  // namespace

void NoteIconItems(SnacContext& c, const std::vector<SsiItem>& items) {
  for (const SsiItem& item : items) {
    if (item.type != kIconItemType) continue;
    const std::string value = codec::TlvChain::Read(item.tlvs, codec::TlvRule::kLenient).Value(0x00D5);
    if (value.size() < 2) continue;
    codec::ByteReader r(value);
    const std::uint8_t flags = r.U8();
    const std::string hash(r.ByteLenString());
    const bool held = Store(c.world).byHash.count(hash) != 0;
    c.connection.SendSnac(snac::kExtendedStatus,
                          Id(kBuddyIcon, static_cast<std::uint8_t>(held ? flags | 0x01 : flags | 0x01 | kUploadWanted), hash));
    if (!held) continue;
    c.session->Record().data[kIconKey] = hash;
    c.world.AnnounceChange(*c.session);
  }
}

std::string IconTlv(const AccountRecord& account) {
  const std::string* hash = IconHash(account);
  if (hash == nullptr) return {};
  return codec::MakeTLV(0x001D, Id(kBuddyIcon, 0x01, *hash));
}

const std::string* IconHash(const AccountRecord& account) {
  const auto it = account.data.find(kIconKey);
  return it == account.data.end() ? nullptr : &it->second;
}

void RegisterBartService(Registry& registry) {
  ServiceFamily bart;
  bart.family = codec::family::kBart;
  bart.On(snac::kBartUpload, Upload);
  bart.On(snac::kBartDownload, Download);
  registry.AddService(std::move(bart));
}

}  // namespace tolvane::testserver
