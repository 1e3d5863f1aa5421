#include "messaging/online_time.hpp"

#include <algorithm>
#include <limits>

namespace tolvane::messaging {

std::int32_t OnlineTime(const codec::UserInfo& user, std::int64_t nowSeconds) {
  std::int64_t seconds = 0;
  if (const auto online = user.OnlineSeconds())
    seconds = *online;
  else if (const auto since = user.SignonTime())
    seconds = std::max<std::int64_t>(0, nowSeconds - static_cast<std::int64_t>(*since));
  return static_cast<std::int32_t>(std::min<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace tolvane::messaging
