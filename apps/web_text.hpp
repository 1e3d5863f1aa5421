// The small translations `tolvane web` makes between the engine's texts and
// what the page shows.  Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

// Why a sign-on failed, for a person: the server's codes (wrong password,
// suspended account, connecting too often, ...) and the engine's connect
// failures (1000 refused, 1001 host not found, 1002 timed out, 1003 TLS,
// 1004 proxy, 1005 another connect failure); the code is named at the end.
std::string LoginErrorText(int code);

struct BuddyGroup {
  std::string name;
  std::vector<std::string> buddies;
};
// The groups of an IncomingBuddyList text: "Group [NAME]" CR LF, then the
// group's buddies, each followed by CR LF.  Names before any group line go
// into a group without a name.
std::vector<BuddyGroup> ReadBuddyListText(std::string_view list);
// The names of a text that ends every name with CR LF.
std::vector<std::string> ReadNameLines(std::string_view text);

// A data: URL for icon bytes that are a GIF, JPEG, PNG or BMP image (by
// their first bytes); empty for anything else.
std::string ImageDataUrl(std::string_view bytes);
std::string Base64(std::string_view bytes);

// A file name to offer or to write: the last part of a path, without
// control characters, quotes or separators, at most 200 bytes; "file" when
// nothing is left.
std::string SafeFileName(std::string_view name);

}  // namespace tolvane::app
