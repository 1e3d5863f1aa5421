// The fixed packets that bring the main and the service connections up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::signon {

// TLV of a service redirect (01,05) beside the hand-off TLVs of the login.
inline constexpr std::uint16_t kTlvRedirectFamily = 0x000D;  // the family the redirect is for (word)

// FLAP channel-1 data answering a server's greeting: version and cookie.
std::string CookieGreeting(std::string_view cookie);
// 01,17 on the main service connection and on a service connection.
std::string MainFamilyVersions();
std::string ServiceFamilyVersions();
// 01,06 and its acknowledgement 01,08 (rate classes 1 to 5).
std::string RateRequest();
std::string RateAcknowledgement();
// 01,0E.
std::string OwnInformationRequest();
// 13,02 and 13,04.
std::string ListRightsRequest();
std::string ListRequest();
// family,02.
std::string RightsRequest(std::uint16_t family);
// 04,04 and 04,02.
std::string MessageParametersRequest();
std::string MessageParameters();
// 02,0B with the own screen name.
std::string OwnNameQuery(std::string_view ownScreenName);
// 01,02 on the main service connection and on a service connection.
std::string MainClientReady();
std::string ServiceClientReady();
// 01,04 for a service family.
std::string ServiceRequest(std::uint16_t family);

}  // namespace tolvane::signon
