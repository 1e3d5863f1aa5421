#include "dispatch/request_table.hpp"

#include <stdexcept>

namespace tolvane::dispatch {

void RequestTable::Write(int index, RequestKind kind, std::string data) {
  Record& r = At(index);
  r.kind = kind;
  r.data = std::move(data);
  r.index = index;
}

void RequestTable::SetKind(int index, RequestKind kind) { At(index).kind = kind; }

RequestKind RequestTable::KindAt(int index) const { return At(index).kind; }

const std::string& RequestTable::DataAt(int index) const { return At(index).data; }

RequestTable::Record& RequestTable::At(int index) {
  if (index < 0 || index >= kSize) throw std::out_of_range("request table index out of range");
  return records_[static_cast<std::size_t>(index)];
}

const RequestTable::Record& RequestTable::At(int index) const {
  if (index < 0 || index >= kSize) throw std::out_of_range("request table index out of range");
  return records_[static_cast<std::size_t>(index)];
}

std::optional<int> RequestTable::FindKind(RequestKind kind) const {
  for (const Record& r : records_)
    if (r.kind == kind) return r.index;
  return std::nullopt;
}

void RequestTable::Reset() noexcept {
  for (Record& r : records_) {
    r.kind = RequestKind::None;
    r.data.clear();
    r.index = 0;
  }
}

}  // namespace tolvane::dispatch
