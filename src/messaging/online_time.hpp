// How long a user has been online, from the user info block of a profile
// reply.
#pragma once

#include "codec/userinfo.hpp"

#include <cstdint>

namespace tolvane::messaging {

// TLV 0x000F when present; otherwise now minus the sign-on time of TLV
// 0x0003 (0 when that lies in the future); otherwise 0.  Clamped to the
// largest 32-bit signed number.
std::int32_t OnlineTime(const codec::UserInfo& user, std::int64_t nowSeconds);

}  // namespace tolvane::messaging
