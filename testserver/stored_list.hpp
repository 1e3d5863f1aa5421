// One account's server-stored list (SSI, family 0x0013): the items in the
// order the account stored them, as the server keeps them between logins.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver {

namespace ssi {
inline constexpr std::uint16_t kBuddy = 0x0000;
inline constexpr std::uint16_t kGroup = 0x0001;
inline constexpr std::uint16_t kPermit = 0x0002;
inline constexpr std::uint16_t kDeny = 0x0003;
inline constexpr std::uint16_t kPrivacy = 0x0004;
inline constexpr std::uint16_t kIcon = 0x0014;

inline constexpr std::uint16_t kMembersTlv = 0x00C8;
inline constexpr std::uint16_t kPrivacyModeTlv = 0x00CA;

// Status words of 13,0E.
inline constexpr std::uint16_t kOk = 0x0000;
inline constexpr std::uint16_t kNotFound = 0x0002;
inline constexpr std::uint16_t kAlreadyExists = 0x0003;
inline constexpr std::uint16_t kInvalid = 0x000A;
inline constexpr std::uint16_t kLimitExceeded = 0x000C;

// Privacy modes (TLV 0x00CA of the privacy item).
inline constexpr std::uint8_t kPermitAll = 1;
inline constexpr std::uint8_t kDenyAll = 2;
inline constexpr std::uint8_t kPermitSome = 3;
inline constexpr std::uint8_t kDenySome = 4;
inline constexpr std::uint8_t kPermitBuddies = 5;
}  // namespace ssi

struct SsiItem {
  std::string name;
  std::uint16_t groupId = 0;
  std::uint16_t itemId = 0;
  std::uint16_t type = 0;
  std::string tlvs;  // the raw TLV block

  // Wire form: name length word, name, group id, item id, type, TLV length, TLVs.
  std::string Serialize() const;
};

class StoredList {
 public:
  const std::vector<SsiItem>& Items() const { return items_; }
  std::uint32_t LastChange() const { return lastChange_; }

  // The 13,08 / 13,09 / 13,0A rules; each returns a 13,0E status word.
  // Adding a buddy or a group also records it in its parent's member list
  // (TLV 0x00C8) when the parent is stored; deleting removes it there.  The
  // server never makes a master group of its own: the client stores it.
  std::uint16_t Add(SsiItem item, std::uint32_t now);
  std::uint16_t Update(SsiItem item, std::uint32_t now);
  std::uint16_t Remove(const SsiItem& item, std::uint32_t now);

  const SsiItem* Find(std::uint16_t groupId, std::uint16_t itemId) const;
  const SsiItem* FindGroup(std::string_view name) const;  // normalized compare

  // Convenience for seeding, as a client builds the list: the group's id
  // (storing the master group and the group as needed), then the item with
  // a fresh id.
  std::uint16_t EnsureGroup(std::string_view name, std::uint32_t now);
  void AddBuddy(std::string_view group, std::string_view buddy, std::uint32_t now);
  void AddDeny(std::string_view name, std::uint32_t now);

  // Screen names of the buddy items (as stored), without repeats by key.
  std::vector<std::string> Buddies() const;
  // Counts every change of any list in the process: an index built from the
  // lists is current while this stays the same.
  static std::uint64_t Changes() { return changes_.load(std::memory_order_relaxed); }
  bool HasBuddy(std::string_view name) const;  // normalized compare
  bool HasDeny(std::string_view name) const;
  bool HasPermit(std::string_view name) const;
  // TLV 0x00CA of the privacy item; kDenySome (the deny items apply) when
  // there is no privacy item or it carries no mode.
  std::uint8_t PrivacyMode() const;
  // Whether the owner of this list keeps `other` from seeing or messaging him.
  bool Blocks(std::string_view other) const;

  // 13,06 body: version 00, item count word, items, last-change time.  The
  // server's own order: items outside groups (deny, permit, privacy...)
  // first, then the master group, then each group followed by its buddies.
  std::string Serialize() const;

 private:
  void Touch(std::uint32_t now) {
    lastChange_ = now;
    changes_.fetch_add(1, std::memory_order_relaxed);
  }
  std::uint16_t FreshId(bool group) const;
  SsiItem* FindMutable(std::uint16_t groupId, std::uint16_t itemId);
  void Link(SsiItem item);  // a copy: linking may grow the item vector
  void Unlink(const SsiItem& item);

  std::vector<SsiItem> items_;
  std::uint32_t lastChange_ = 0;
  static inline std::atomic<std::uint64_t> changes_{0};
};

// Parses the items of a 13,08/13,09/13,0A body (throws std::out_of_range
// when cut short).
std::vector<SsiItem> ParseSsiItems(std::string_view body);

}  // namespace tolvane::testserver
