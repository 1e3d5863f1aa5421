// What each future service connection is for.  A public operation that needs
// a service the main connection does not carry records its request at the
// index the next connection will get; when that connection is ready the
// dispatcher acts on the record's kind.  One record per connection index
// (0..1000), kept only once written; a record is overwritten without a
// check and stays after use until the table is reset.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tolvane::dispatch {

enum class RequestKind {
  None,            // no request recorded
  Chat,            // JoinChat: data "room:exchange"; the chat navigation connection
  ChatCreate,      // the same record once the navigation rights came: the room is being created
  ChatJoin,        // the room's own connection: data is the room cookie
  UserNameFormat,  // UpdateUserNameFormat: the new format
  Email,           // UpdateEmail: the new address
  Confirm,         // ConfirmAccount
  Password,        // UpdatePassword: "old:new"
  AccountInfo,     // GetAccountInfo: the request type in decimal
  RegStatus,       // UpdateRegStatus: the new status in decimal
  FindByInterest,  // FindByInterest: the interest
  FindByInfo,      // FindByInformation: the ten fields joined by ":"
  BuddyIcon,       // the icon upload
  BartCustom,      // a custom buddy-art item
};

class RequestTable {
 public:
  static constexpr int kSize = 1001;

  // Overwrites the record at index (0..1000; std::out_of_range otherwise).
  void Write(int index, RequestKind kind, std::string data);
  // A record moves on to its next step; its data stays.
  void SetKind(int index, RequestKind kind);
  // std::out_of_range outside 0..1000.
  RequestKind KindAt(int index) const;
  const std::string& DataAt(int index) const;
  // The index the lowest record of that kind was made for.
  std::optional<int> FindKind(RequestKind kind) const;
  void Reset() noexcept;

 private:
  struct Record {
    RequestKind kind = RequestKind::None;
    std::string data;
    int index = 0;  // the connection index the record was made for
  };
  Record& At(int index);
  const Record& At(int index) const;  // an empty record where none was written

  std::map<int, Record> records_;  // by index
};

}  // namespace tolvane::dispatch
