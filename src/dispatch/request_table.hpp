// What each future service connection is for.  A public operation that needs
// a service the main connection does not carry records its request at the
// index the next connection will get; when that connection is ready the
// dispatcher acts on the record's kind.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace tolvane::dispatch {

struct ServiceRequest {
  std::string kind;
  std::string data;
  int index = 0;
};

class RequestTable {
 public:
  static constexpr int kSize = 1001;

  // Overwrites the record at index (0..1000; std::out_of_range otherwise).
  void Write(int index, std::string kind, std::string data);
  ServiceRequest& At(int index);
  const ServiceRequest& At(int index) const;
  // The lowest index whose kind is exactly kind.
  std::optional<int> FindKind(const std::string& kind) const;
  void reset();

 private:
  std::array<ServiceRequest, kSize> records_{};
};

}  // namespace tolvane::dispatch
