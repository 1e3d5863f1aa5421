// Bytes received and not yet read.  Reading from the front moves an offset;
// the storage is compacted when bytes are appended and the read part
// outweighs the rest, so taking frames one by one off a large buffer stays
// linear and a buffer read to its end is never moved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvane::net {

class ReceiveBuffer {
 public:
  std::size_t Size() const { return data_.size() - head_; }
  void Append(std::string_view bytes) {
    if (Size() == 0) {
      data_.assign(bytes.data(), bytes.size());  // in the storage already there
      head_ = 0;
      return;
    }
    Compact();
    data_.append(bytes);
  }
  // Appends bytes, taking over their storage when nothing is buffered; bytes
  // then holds the buffer's former storage (contents unspecified), for reuse
  // without clearing it.
  void Append(std::string&& bytes) {
    if (Size() == 0) {
      data_.swap(bytes);
      head_ = 0;
    } else {
      Append(std::string_view(bytes));
    }
  }
  std::string Peek(std::optional<std::size_t> max = std::nullopt) const {
    return data_.substr(head_, max ? std::min(*max, Size()) : Size());
  }
  // The unread bytes, valid until the next change.
  std::string_view View() const { return std::string_view(data_).substr(head_); }
  std::string Take(std::optional<std::size_t> max = std::nullopt) {
    const std::size_t n = max ? std::min(*max, Size()) : Size();
    if (head_ == 0 && n == data_.size()) return std::exchange(data_, std::string());  // all of it: no copy
    std::string out = data_.substr(head_, n);
    Drop(n);
    return out;
  }
  // Consumes n bytes (at most what there is) without copying them.  A
  // buffer read to its end keeps its storage (and its size, so handing it
  // back as a read buffer clears nothing); the next append starts over.
  void Drop(std::size_t n) { head_ += std::min(n, Size()); }
  void Clear() { std::string().swap(data_), head_ = 0; }

 private:
  void Compact() {
    if (head_ > 4096 && head_ > data_.size() / 2) {
      data_.erase(0, head_);
      head_ = 0;
    }
  }

  std::string data_;
  std::size_t head_ = 0;
};

}  // namespace tolvane::net
