// The fixed packets that bring the main and the service connections up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::signon {

// TLV of a service redirect (01,05) beside the hand-off TLVs of the login.
inline constexpr std::uint16_t kTlvRedirectFamily = 0x000D;  // the family the redirect is for (word)

// FLAP channel-1 data answering a server's greeting: version and cookie.
std::string BuildCookieGreeting(std::string_view cookie);
// 01,17 on the main service connection and on a service connection.
std::string BuildMainFamilyVersions();
std::string BuildServiceFamilyVersions();
// 01,06 and its acknowledgement 01,08 (rate classes 1 to 5).
std::string BuildRateRequest();
std::string BuildRateAcknowledgement();
// 01,0E.
std::string BuildOwnInformationRequest();
// 13,02 and 13,04.
std::string BuildListRightsRequest();
std::string BuildListRequest();
// family,02.
std::string BuildRightsRequest(std::uint16_t family);
// 04,04 and 04,02.
std::string BuildMessageParametersRequest();
std::string BuildMessageParameters();
// 02,0B with the own screen name.
std::string BuildOwnNameQuery(std::string_view ownScreenName);
// 01,02 on the main service connection and on a service connection.
std::string BuildMainClientReady();
std::string BuildServiceClientReady();
// 01,04 for a service family; with askSsl it asks for an SSL endpoint.
std::string BuildServiceRequest(std::uint16_t family, bool askSsl = false);

}  // namespace tolvane::signon
