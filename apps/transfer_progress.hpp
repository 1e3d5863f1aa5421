// The one-line progress bar `tolvane chat` draws on standard error while a
// file transfer runs, when standard error is a terminal: percent, bytes,
// rate and time left, redrawn at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tolvane::app {

using ProgressClock = std::chrono::steady_clock;

// The bar's text for bytes of total after seconds (no line end).
std::string ProgressLine(std::int64_t bytes, std::int64_t total, double seconds);

class TransferProgress {
 public:
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

  // Draws on out only when enabled (the caller decides: a terminal).
  TransferProgress(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
  // Hands each drawing to sink instead (an empty line when the bar ends),
  // and draws whether or not out is a terminal.
  void DrawTo(std::function<void(const std::string&)> sink) {
    sink_ = std::move(sink);
    enabled_ = true;
  }

  void Start(std::int64_t total, ProgressClock::time_point now = ProgressClock::now());
  // Redraws when the last drawing is kRedrawEvery old, or at the end;
  // returns whether it drew.
  bool Update(std::int64_t bytes, ProgressClock::time_point now = ProgressClock::now());
  // Ends the bar's line (nothing when nothing was drawn).
  void Finish();
  bool Running() const { return running_; }

 private:
  std::FILE* out_;
  std::function<void(const std::string&)> sink_;
  bool enabled_;
  bool running_ = false;
  bool drawn_ = false;
  std::int64_t total_ = 0;
  ProgressClock::time_point start_{};
  ProgressClock::time_point lastDraw_{};
};

}  // namespace tolvane::app
