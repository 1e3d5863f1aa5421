/*
 * Keeps handlers in tables keyed by command or family and gives them a way to reply. The lookups
 * return pointers into those tables, or null when nothing is registered. Registering again under
 * the same key replaces the old entry, while hooks add up.
 */
#include "testserver/registry.hpp"

#include "codec/bytes.hpp"
#include "testserver/connection.hpp"

namespace tolvane::testserver {

void SnacContext::Reply(codec::SnacId id, std::string_view body) const {
  connection.SendSnac(id, body, snac.requestId);
}

void SnacContext::ReplyError(std::uint16_t code) const {
  connection.SendSnac(codec::snac::ErrorOf(snac.family), codec::IntToWord(code), snac.requestId);
}

void Registry::OnBos(codec::SnacId id, SnacHandler handler) {
  bos_[id.Key()] = std::move(handler);
  // A caller that keeps a found handler compares this count to know when to look it up again.
  ++bosChanges_;
}

const SnacHandler* Registry::FindBos(codec::SnacId id) const {
  auto it = bos_.find(id.Key());
  return it == bos_.end() ? nullptr : &it->second;
}

void Registry::AddService(ServiceFamily family) {
  const std::uint16_t id = family.family;
  services_[id] = std::move(family);
}

const ServiceFamily* Registry::FindService(std::uint16_t family) const {
  auto it = services_.find(family);
  return it == services_.end() ? nullptr : &it->second;
}

std::vector<std::uint16_t> Registry::ServiceFamilies() const {
  std::vector<std::uint16_t> out;
  // The map is ordered, so the families come out in ascending order.
  for (const auto& [id, family] : services_) out.push_back(id);
  return out;
}

void Registry::OnSignOn(std::function<void(World&, Session&)> hook) {
  signOn_.push_back(std::move(hook));
}

void Registry::OnSignOff(std::function<void(World&, Session&)> hook) {
  signOff_.push_back(std::move(hook));
}

}  // namespace tolvane::testserver
