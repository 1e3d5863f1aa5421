// Administration, directory and search handler rows.
#pragma once

#include "admin/handlers.hpp"
#include "core/rows.hpp"

namespace tolvane::admin {

inline constexpr core::HandlerRow kRows[] = {
    // Main service connection: directory information and the e-mail search.
    {core::kMain, codec::snac::kDirectoryInfo, core::Call<HandleDirectoryInfo>},
    {core::kMain, codec::snac::kUserLookupError, core::Call<HandleEmailSearchError>},
    {core::kMain, codec::snac::kFindByEmailReply, core::Call<HandleEmailSearchReply>},
    // The administration service.
    {core::kService, codec::snac::kAdminError, core::Call<HandleAdminError>},
    {core::kService, codec::snac::kAccountInfoReply, core::Call<HandleAccountInfoReply>},
    {core::kService, codec::snac::kAccountChangeReply, core::Call<HandleAccountChangeReply>},
    {core::kService, codec::snac::kConfirmReply, core::Call<HandleConfirmationReply>},
    // The directory-search service.
    {core::kService, codec::snac::kDirectorySearchReply, core::Call<HandleDirectorySearchReply>},
};

}  // namespace tolvane::admin
