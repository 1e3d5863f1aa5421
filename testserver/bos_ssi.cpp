// BOS family 0x0013: the server-stored list.  Every change is answered by
// 13,0E with one status word per item, and presence follows what the list
// now says.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/bart.hpp"
#include "testserver/services.hpp"
#include "testserver/stored_list.hpp"
#include "testserver/world.hpp"

#include <array>

namespace tolvane::testserver {

namespace {

// Serves the user's stored list from his account record: its limits, the list itself, and edits.
// Adds, updates and deletes all go through Edit, which differs only in the StoredList method it is
// given. That method returns the status word for each item; after the acknowledgement, presence
// and icons are brought in line with the list.
void Rights(SnacContext& c) {
  // Most items of each type, by type number.
  constexpr std::array<std::uint16_t, 21> kMostItems{0x01F4, 0x003D, 0x00DC, 0x00DC, 0x0001, 0x0001, 0x0032,
                                                     0x0000, 0x0000, 0x0003, 0x0000, 0x0000, 0x0000, 0x0080,
                                                     0x00FF, 0x0014, 0x00C8, 0x0001, 0x0000, 0x0001, 0x00C8};
  std::string counts;
  // The position in the table is the item type: types 2 and 3 get 0x00DC, type 0x0014 gets the
  // last entry, 0x00C8. The 21 words make a value of 42 bytes.
  for (std::uint16_t n : kMostItems) counts += codec::IntToWord(n);
  std::string body = codec::MakeTLV(0x0002, codec::IntToWord(0x00FE));  // longest item name
  body += codec::MakeTLV(0x0003, codec::IntToWord(0x01FC));             // longest TLV block
  body += codec::MakeTLV(0x0004, counts);
  body += codec::MakeTLV(0x0005, codec::IntToWord(0x0000));
  body += codec::MakeTLV(0x0006, codec::IntToWord(0x0061));
  body += codec::MakeTLV(0x0007, codec::IntToWord(0x00C8));
  body += codec::MakeTLV(0x0008, codec::IntToWord(0x000A));
  body += codec::MakeTLV(0x0009, codec::NumToDWord(0x000D2F00));
  body += codec::MakeTLV(0x000A, codec::NumToDWord(0x000D2F00));
  c.Reply(snac::kStoredListRights, body);
}

void List(SnacContext& c) { c.Reply(snac::kStoredList, c.session->Record().list.Serialize()); }

// 13,05: the list only when it changed since the client's copy.
void ListIfChanged(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::uint32_t time = r.U32();
  const std::uint16_t count = r.U16();
  const StoredList& list = c.session->Record().list;
  // Both the time and the item count must match the client's copy. If either differs the whole
  // list is sent, never just the changes.
  if (time == list.LastChange() && count == list.Items().size()) {
    c.Reply(snac::kStoredListUnchanged, codec::NumToDWord(time) + codec::IntToWord(count));
  } else {
    c.Reply(snac::kStoredList, list.Serialize());
  }
}

// Edit start and end open no transaction: each change between them is applied and acknowledged as
// it comes.
void Accept(SnacContext&) {
  // Activation and edit start/end carry nothing to answer.
}

// The change is called with the list and one item and returns that item's status word. The
// account's own list is edited in place, so a later item in the same request sees what earlier
// ones did.
template <class Change>
void Edit(SnacContext& c, Change change) {
  const std::vector<SsiItem> items = ParseSsiItems(c.snac.body);
  Session& owner = *c.session;
  // One snapshot covers the whole request, so presence is compared once, between the list before
  // the first item and after the last. Taken after the loop, it would hide every change.
  const World::PresenceSnapshot before = c.world.Snapshot(owner);
  std::string statuses;
  // Statuses are matched to items by position alone, so each item adds exactly one word, whatever
  // its outcome: three items give six bytes. A refused item does not stop those after it.
  for (const SsiItem& item : items) statuses += codec::IntToWord(change(owner.Record().list, item));
  c.Reply(snac::kStoredListAck, statuses);
  c.world.ApplyPresence(owner, before);
  // Called after the acknowledgement, so the client gets its 13,0E before any 01,21 about an icon.
  NoteIconItems(c, items);
}

void AddItems(SnacContext& c) {
  // Read once, so that all items of the request carry the same change time.
  const std::uint32_t now = c.world.Now();
  Edit(c, [now](StoredList& list, const SsiItem& item) { return list.Add(item, now); });
}

void UpdateItems(SnacContext& c) {
  const std::uint32_t now = c.world.Now();
  Edit(c, [now](StoredList& list, const SsiItem& item) { return list.Update(item, now); });
}

void RemoveItems(SnacContext& c) {
  const std::uint32_t now = c.world.Now();
  // Removal is passed the time as well, as ListIfChanged relies on the list's last change.
  Edit(c, [now](StoredList& list, const SsiItem& item) { return list.Remove(item, now); });
}

}  // namespace

void RegisterSsiHandlers(Registry& registry) {
  registry.OnBos(snac::kStoredListRightsRequest, Rights);
  registry.OnBos(snac::kStoredListRequest, List);
  registry.OnBos(snac::kStoredListRequestIfChanged, ListIfChanged);
  registry.OnBos(snac::kStoredListActivate, Accept);
  registry.OnBos(snac::kStoredListAdd, AddItems);
  registry.OnBos(snac::kStoredListUpdate, UpdateItems);
  registry.OnBos(snac::kStoredListDelete, RemoveItems);
  registry.OnBos(snac::kStoredListEditStart, Accept);
  registry.OnBos(snac::kStoredListEditEnd, Accept);
}

}  // namespace tolvane::testserver
