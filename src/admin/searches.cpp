// Search replies: by e-mail on the main service connection, by interest or
// directory fields on a directory-search service connection.
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "admin/admin_packets.hpp"
#include "admin/handlers.hpp"

namespace tolvane::admin {

void OnEmailSearchError(const AdminContext& ctx, int /*index*/, const codec::SnacView& /*snac*/) {
  ctx.events->IncomingUserNamesOnEmail("ERR", "ERR", 0);
  ctx.admin.EmailSearchAnswered();
}

// The body is a chain of TLVs 0x0001, one screen name each.
void OnEmailSearchReply(const AdminContext& ctx, int /*index*/, const codec::SnacView& snac) {
  std::string names;
  std::int32_t count = 0;
  for (std::string_view name : codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient).FindAll(kTlvEmailScreenName)) {
    names.append(name);
    names += "\r\n";
    ++count;
  }
  const std::string email = ctx.admin.SearchedEmail();
  ctx.events->IncomingUserNamesOnEmail(email, names, count);
  ctx.admin.EmailSearchAnswered();
}

// Body: a status word, a word, the result count, then per result a TLV
// count and its TLVs; TLV 0x0009 of a result is the user's screen name.  The
// connection stays open for the next search.
void OnDirectorySearchReply(const AdminContext& ctx, int /*index*/, const codec::SnacView& snac) {
  std::string users;
  codec::ByteReader r(snac.body);
  if (r.Remaining() >= 6) {
    r.Skip(4);
    const std::size_t results = r.U16();
    for (std::size_t i = 0; i < results && !r.AtEnd(); ++i) {
      for (std::string_view name :
           codec::TlvChain::Read(r, codec::TlvRule::kLenient, codec::TlvCount::WordAt(0)).FindAll(kTlvFoundScreenName)) {
        if (name.empty()) continue;
        users.append(name);
        users += "\r\n";
      }
    }
  }
  if (users.empty()) {
    ctx.events->IncomingNoUsersFound();
  } else {
    ctx.events->IncomingUsersFound(users);
  }
}

}  // namespace tolvane::admin
