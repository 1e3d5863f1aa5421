// Handlers for the answers to the account and search commands.  Each gets
// the connection index and the SNAC as the dispatcher parsed it.
#pragma once

#include "admin/context.hpp"
#include "codec/snac.hpp"

namespace tolvane::admin {

// Main service connection.
void OnEmailSearchError(const AdminContext& ctx, int index, const codec::SnacView& snac);  // 0A,01
void OnEmailSearchReply(const AdminContext& ctx, int index, const codec::SnacView& snac);  // 0A,03
void OnDirectoryInfo(const AdminContext& ctx, int index, const codec::SnacView& snac);     // 02,0C

// Administration and directory-search service connections.
void OnAdminError(const AdminContext& ctx, int index, const codec::SnacView& snac);           // 07,01
void OnAccountInfoReply(const AdminContext& ctx, int index, const codec::SnacView& snac);     // 07,03
void OnAccountChangeReply(const AdminContext& ctx, int index, const codec::SnacView& snac);   // 07,05
void OnConfirmationReply(const AdminContext& ctx, int index, const codec::SnacView& snac);    // 07,07
void OnDirectorySearchReply(const AdminContext& ctx, int index, const codec::SnacView& snac);  // 0F,03

}  // namespace tolvane::admin
