#include "dispatch/request_table.hpp"

#include <stdexcept>

namespace tolvane::dispatch {

void RequestTable::Write(int index, std::string kind, std::string data) {
  ServiceRequest& r = At(index);
  r.kind = std::move(kind);
  r.data = std::move(data);
  r.index = index;
}

ServiceRequest& RequestTable::At(int index) {
  if (index < 0 || index >= kSize) throw std::out_of_range("request table index out of range");
  return records_[static_cast<std::size_t>(index)];
}

const ServiceRequest& RequestTable::At(int index) const {
  if (index < 0 || index >= kSize) throw std::out_of_range("request table index out of range");
  return records_[static_cast<std::size_t>(index)];
}

std::optional<int> RequestTable::FindKind(const std::string& kind) const {
  for (int i = 0; i < kSize; ++i)
    if (records_[static_cast<std::size_t>(i)].kind == kind) return records_[static_cast<std::size_t>(i)].index;
  return std::nullopt;
}

void RequestTable::reset() {
  for (auto& r : records_) r = ServiceRequest{};
}

}  // namespace tolvane::dispatch
