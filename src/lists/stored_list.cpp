#include "lists/stored_list.hpp"

#include "codec/names.hpp"
#include "codec/reader.hpp"
#include "lists/buddy_list_packets.hpp"
#include "lists/handlers.hpp"
#include "net/connection_table.hpp"

namespace tolvane::lists {

namespace {

// Group id, item id, type and TLV-block length after an item's name.
constexpr std::size_t kWordsAfterName = 8;

}  // namespace

std::vector<ListItem> ReadListItems(std::string_view body) {
  std::vector<ListItem> items;
  codec::ByteReader r(body);
  if (r.Remaining() < 3) return items;
  r.Skip(1);  // version
  const std::size_t count = r.U16();
  while (items.size() < count && r.Remaining() >= 2) {
    const std::size_t nameLength = codec::ByteReader(r.Peek()).U16();
    if (r.Remaining() < 2 + nameLength + kWordsAfterName) break;
    ListItem item;
    item.name = std::string(r.WordLenString());
    item.groupId = std::string(r.Bytes(2));
    item.itemId = r.U16();
    item.type = r.U16();
    const std::size_t blockLength = r.U16();
    if (r.Remaining() < blockLength) break;
    r.Skip(blockLength);
    items.push_back(std::move(item));
  }
  return items;
}

ListReport FileStoredList(lists::BuddyStore& store, const std::vector<ListItem>& items,
                          bool report) {
  for (const ListItem& item : items) {
    store.NoteItemId(item.itemId);
    switch (item.type) {
      case kGroupItem: store.FileGroup(item.name, item.groupId); break;
      case kBuddyItem: store.FileBuddy(item.name, item.groupId, item.itemId); break;
      case kDenyItem: store.FileDeny(item.name, item.itemId); break;
      case kPrivacyItem: store.SetPrivacyId(item.itemId); break;
      default: break;
    }
  }
  return report ? store.Report() : ListReport{};
}

// A list split over several 13,06 parts flags every part but the last with
// "more follows": the parts are filed as they come and the list is reported
// once, when its last part is in.  The first whole list of a login is
// followed by the list activation; later lists of the same login are not.
// A later 13,06 reports the whole list known so far again.
void OnStoredList(const ListContext& ctx, int /*index*/, const codec::SnacView& snac) {
  constexpr std::uint16_t kMoreFollows = 0x0001;
  const bool lastPart = (snac.flags & kMoreFollows) == 0;
  const ListReport report = FileStoredList(ctx.store, ReadListItems(snac.body), lastPart);
  if (!lastPart) return;
  if (!ctx.store.ListActivated()) {
    ctx.net.SendPacket(net::kMainIndex, 2, lists::BuildListActivation());
    ctx.store.MarkListActivated();
  }
  ctx.events->IncomingBuddyList(report.buddyList, report.blockedUsers);
}

void OnStoredListAck(const ListContext& ctx, int /*index*/, const codec::SnacView& snac) {
  codec::ByteReader r(snac.body);
  while (r.Remaining() >= 2) {
    const int code = r.U16();
    const std::optional<PendingEdit> edit = ctx.store.TakePending(snac.requestId);
    if (!edit) continue;
    if (code == 0 && edit->change == kListAdd && edit->itemType == kGroupItem) {
      ctx.store.FileGroup(edit->name, edit->groupId);
    } else if (code == 0 && edit->change == kListAdd && edit->itemType == kBuddyItem) {
      ctx.store.FileBuddy(edit->name, edit->groupId, edit->itemId);
    } else if (code == 0 && edit->change == kListRemove && edit->itemType == kBuddyItem) {
      ctx.store.ForgetBuddy(codec::NormalizeName(edit->name));
    }
    ctx.events->ListChangeResult(edit->name, edit->itemType, edit->change, code);
  }
}

}  // namespace tolvane::lists
