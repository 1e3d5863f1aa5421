// Administration, directory and search handler rows.
#pragma once

#include "admin/handlers.hpp"
#include "core/rows.hpp"

namespace tolvane::admin {

inline constexpr core::HandlerRow kRows[] = {
    // Main service connection: directory information and the e-mail search.
    {core::kMain, codec::snac::kDirectoryInfo, core::Call<OnDirectoryInfo>},
    {core::kMain, codec::snac::kUserLookupError, core::Call<OnEmailSearchError>},
    {core::kMain, codec::snac::kFindByEmailReply, core::Call<OnEmailSearchReply>},
    // The administration service.
    {core::kService, codec::snac::kAdminError, core::Call<OnAdminError>},
    {core::kService, codec::snac::kAccountInfoReply, core::Call<OnAccountInfoReply>},
    {core::kService, codec::snac::kAccountChangeReply, core::Call<OnAccountChangeReply>},
    {core::kService, codec::snac::kConfirmReply, core::Call<OnConfirmationReply>},
    // The directory-search service.
    {core::kService, codec::snac::kDirectorySearchReply, core::Call<OnDirectorySearchReply>},
};

}  // namespace tolvane::admin
