/*
 * Stores request records sparsely by connection index: writing creates the record, while reading
 * an absent one returns a shared empty record and leaves the map unchanged.
 */
#include "dispatch/request_table.hpp"

#include <stdexcept>

namespace tolvane::dispatch {

void RequestTable::Write(int index, RequestKind kind, std::string data) {
  // An index out of range throws here, before any record is touched.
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
  return records_[index];
}

const RequestTable::Record& RequestTable::At(int index) const {
  if (index < 0 || index >= kSize) throw std::out_of_range("request table index out of range");
  // Static because callers get a reference, which DataAt passes on and which must outlive this
  // call.
  static const Record kEmpty{};
  const auto found = records_.find(index);
  return found == records_.end() ? kEmpty : found->second;
}

std::optional<int> RequestTable::FindKind(RequestKind kind) const {
  if (kind == RequestKind::None) {
    // Unwritten records count, in index order.
    for (int i = 0; i < kSize; ++i)
      if (At(i).kind == kind) return At(i).index;
    return std::nullopt;
  }
  // The map runs in ascending index order, so records of one kind written at 3 and 5 give 3.
  for (const auto& [slot, r] : records_)
    if (r.kind == kind) return r.index;
  return std::nullopt;
}

void RequestTable::Reset() noexcept {
  // References obtained from DataAt to written records are invalid after this.
  records_.clear();
}

}  // namespace tolvane::dispatch
