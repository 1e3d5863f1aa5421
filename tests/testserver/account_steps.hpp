// Steps and data for the tests of the account and directory services: a
// service connection opened through a 01,04 redirect, the frames the real
// server sent for the same requests, and the requests as our client writes
// them.
#pragma once

#include "raw_client.hpp"
#include "steps.hpp"
#include "support/fixtures.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::testserver::testing {

// Asks bos for the service, follows the redirect and brings the new
// connection to client ready (versions, rates, 01,02).  nullptr when a step
// fails; families gets the service's 01,03 list.
std::unique_ptr<RawClient> OpenService(RawClient& bos, std::uint16_t family,
                                       std::vector<std::uint16_t>* families = nullptr);

// The FLAP data (the SNAC, header included) of a frame the real server sent
// on `connection` ("admin", "odir", "bos:alice"...) under a record whose
// label contains `label` and whose SNAC is that command: the first such
// frame, or the one after `skip` others (support/fixtures.hpp).  Empty when
// there is none (the test then fails on the comparison).
inline std::string CapturedSnac(const std::string& connection, const std::string& label, codec::SnacId id,
                                int skip = 0) {
  return tolvane::testing::CapturedSnac(connection, label, id, static_cast<std::size_t>(skip)).value_or(std::string());
}

// Directory fields by TLV type (0x0001 first name ... 0x0021 street).
using DirectoryFields = std::map<std::uint16_t, std::string>;

// 02,09 body: all eleven TLVs, empty fields included, TLV 0x000A = 00 01.
std::string SetDirectoryBody(const DirectoryFields& fields);
// 0F,02 bodies: by interest (TLV 0x000B), by fields (non-empty fields only;
// nickname, ZIP code and street inside the second TLV 0x000A).
std::string InterestSearchBody(const std::string& keyword);
std::string FieldSearchBody(const DirectoryFields& fields);

// The screen names (TLV 0x0009) of a 0F,03 body, read by its counts; throws
// std::out_of_range when the body is cut short.
std::vector<std::string> SearchResultNames(const std::string& body);

}  // namespace tolvane::testserver::testing
