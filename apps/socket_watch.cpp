/*
 * Puts a forwarding listener between a socket array and its user, so that socket errors can be
 * copied to a callback. WatchedArray owns the real array and hands calls on to it; SetListener
 * alone does more, storing the caller's listener as the target of the Tap and registering the Tap
 * in its place. Events then travel from the inner array through the Tap to the target.
 */
#include "apps/socket_watch.hpp"

namespace tolvane::app {
namespace {

class Tap : public SocketListener {
 public:
  explicit Tap(SocketErrorFn onError) : onError_(std::move(onError)) {}
  void Target(SocketListener* target) { target_ = target; }

  void OnDataArrival(int index, std::size_t total) override {
    if (target_) target_->OnDataArrival(index, total);
  }
  void OnConnect(int index) override {
    if (target_) target_->OnConnect(index);
  }
  void OnConnectionRequest(int index, RequestId request) override {
    if (target_) target_->OnConnectionRequest(index, request);
  }
  void OnClose(int index) override {
    if (target_) target_->OnClose(index);
  }
  void OnSendProgress(int index, std::size_t sent, std::size_t remaining) override {
    if (target_) target_->OnSendProgress(index, sent, remaining);
  }
  void OnError(int index, int number, const std::string& description) override {
    // The target comes first, so the callback finds it already informed of the error. The callback
    // gets the index and the text but not the error number.
    if (target_) target_->OnError(index, number, description);
    if (onError_) onError_(index, description);
  }

 private:
  SocketErrorFn onError_;
  SocketListener* target_ = nullptr;
};

class WatchedArray : public SocketArray {
 public:
  WatchedArray(std::unique_ptr<SocketArray> inner, SocketErrorFn onError)
      : inner_(std::move(inner)), tap_(std::move(onError)) {}
  // Members are destroyed in reverse order, tap_ before inner_, so the inner array must let go of
  // its pointer to tap_ first.
  ~WatchedArray() override { inner_->SetListener(nullptr); }

  void SetListener(SocketListener* listener) override {
    tap_.Target(listener);
    // A null listener detaches the Tap as well, so the callback hears nothing until a listener is
    // set again.
    inner_->SetListener(listener ? &tap_ : nullptr);
  }
  Socket* At(int index) override { return inner_->At(index); }
  Socket& Create(int index) override { return inner_->Create(index); }
  void Remove(int index) override { inner_->Remove(index); }
  int HighestIndex() const override { return inner_->HighestIndex(); }
  Socket& IconSocket() override { return inner_->IconSocket(); }
  std::chrono::milliseconds Now() const override { return inner_->Now(); }
  TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    return inner_->StartTimer(delay, std::move(fn));
  }
  void CancelTimer(TimerId id) override { inner_->CancelTimer(id); }

 private:
  std::unique_ptr<SocketArray> inner_;
  Tap tap_;
};

}  // namespace

std::unique_ptr<SocketArray> WatchSocketErrors(std::unique_ptr<SocketArray> inner, SocketErrorFn onError) {
  return std::make_unique<WatchedArray>(std::move(inner), std::move(onError));
}

}  // namespace tolvane::app
