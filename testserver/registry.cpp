#include "testserver/registry.hpp"

#include "codec/bytes.hpp"
#include "testserver/connection.hpp"

#include <mutex>

namespace tolvane::testserver {

void SnacContext::Reply(std::uint16_t family, std::uint16_t subtype, std::string_view body) const {
  connection.SendSnac(family, subtype, body, snac.requestId);
}

void SnacContext::ReplyError(std::uint16_t code) const {
  connection.SendSnac(snac.family, 0x0001, codec::IntToWord(code), snac.requestId);
}

void Registry::OnBos(std::uint16_t family, std::uint16_t subtype, SnacHandler handler) {
  bos_[{family, subtype}] = std::move(handler);
}

const SnacHandler* Registry::FindBos(std::uint16_t family, std::uint16_t subtype) const {
  auto it = bos_.find({family, subtype});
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
  for (const auto& [id, family] : services_) out.push_back(id);
  return out;
}

void Registry::OnSignOn(std::function<void(World&, Session&)> hook) {
  signOn_.push_back(std::move(hook));
}

void Registry::OnSignOff(std::function<void(World&, Session&)> hook) {
  signOff_.push_back(std::move(hook));
}

namespace {

struct ModuleList {
  std::mutex mutex;
  std::vector<std::pair<std::string, Module>> modules;
};

ModuleList& Modules() {
  static ModuleList list;  // built on first use, so initialisation order does not matter
  return list;
}

}  // namespace

bool RegisterModule(std::string name, Module module) {
  ModuleList& list = Modules();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.modules.emplace_back(std::move(name), std::move(module));
  return true;
}

std::vector<std::pair<std::string, Module>> RegisteredModules() {
  ModuleList& list = Modules();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.modules;
}

}  // namespace tolvane::testserver
