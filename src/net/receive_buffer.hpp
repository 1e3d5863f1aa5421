// Bytes received and not yet read.  Reading from the front moves an offset;
// bytes are added at the end, by copy or by a read straight into the room
// after the unread ones (Room, then Commit).  The unread bytes move to the
// front only when the room behind them runs short or the read part
// outweighs them, so taking frames one by one off a large buffer stays
// linear, and the storage stays allocated from one read to the next.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvane::net {

class ReceiveBuffer {
 public:
  std::size_t Size() const { return end_ - head_; }
  void Append(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    end_ += bytes.size();
  }
  // Appends bytes, taking over their storage when nothing is buffered; bytes
  // then holds the buffer's former storage (contents unspecified), for reuse.
  void Append(std::string&& bytes) {
    if (Size() == 0) {
      data_.swap(bytes);
      head_ = 0;
      end_ = data_.size();
    } else {
      Append(std::string_view(bytes));
    }
  }
  // At least n writable bytes right after the unread ones, valid until the
  // next call that changes the buffer other than Drop; Commit(k) then adds
  // the first k of them.
  char* Room(std::size_t n) {
    if (Size() == 0) {
      head_ = end_ = 0;
      if (data_.size() < n && spare_.size() >= n) {
        data_ = std::exchange(spare_, std::string());
      }
    } else if (data_.size() - end_ < n || (head_ > 4096 && head_ > Size())) {
      std::memmove(data_.data(), data_.data() + head_, Size());
      end_ -= head_;
      head_ = 0;
    }
    if (data_.size() - end_ < n) data_.resize(end_ + n);
    return data_.data() + end_;
  }
  void Commit(std::size_t n) { end_ += std::min(n, data_.size() - end_); }

  std::string Peek(std::optional<std::size_t> max = std::nullopt) const {
    return std::string(View().substr(0, max ? std::min(*max, Size()) : Size()));
  }
  // The unread bytes, valid until the next change.
  std::string_view View() const { return std::string_view(data_).substr(head_, Size()); }
  // Consumes and returns at most max bytes (all without max).  When they
  // are the whole storage, it is handed out instead of copied unless
  // keepStorage (a read into the room may be under way).
  std::string Take(std::optional<std::size_t> max = std::nullopt, bool keepStorage = false) {
    const std::size_t n = max ? std::min(*max, Size()) : Size();
    if (!keepStorage && head_ == 0 && n == end_ && end_ == data_.size()) {
      end_ = 0;
      return std::exchange(data_, std::string());
    }
    std::string out(View().substr(0, n));
    Drop(n);
    return out;
  }
  // Consumes every unread byte and returns a string whose first count bytes
  // are they: the storage itself when they start it and keepStorage is
  // false (what follows them is then unspecified), else a copy.
  std::string TakeStorage(std::size_t& count, bool keepStorage) {
    count = Size();
    if (!keepStorage && head_ == 0 && count > 0) {
      end_ = 0;
      return std::exchange(data_, std::string());
    }
    std::string out(View());
    Drop(count);
    return out;
  }
  // Gives back storage that Take or TakeStorage handed out, once its bytes
  // are used: the next Room that needs new storage takes it instead of new
  // (and cleared) memory.  One such string is kept, the largest; none larger
  // than keepAtMost.
  void Recycle(std::string&& storage, std::size_t keepAtMost) {
    if (storage.size() > spare_.size() && storage.size() <= keepAtMost) spare_ = std::move(storage);
  }
  // Consumes n bytes (at most what there is) without copying them.
  void Drop(std::size_t n) { head_ += std::min(n, Size()); }
  void Clear() {
    std::string().swap(data_);
    std::string().swap(spare_);
    head_ = end_ = 0;
  }

 private:
  std::string data_;      // storage; [head_, end_) unread
  std::string spare_;     // given back by Recycle, for the next Room
  std::size_t head_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tolvane::net
