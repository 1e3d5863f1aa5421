/*
 * Formats a transfer's progress as one line of text and paces how often it is drawn. Start records
 * the total and the start time, Update sends a line to the sink or the stream, and Finish clears
 * or ends it. running_ and drawn_ tie these together: Update draws nothing outside a transfer, and
 * Finish writes nothing unless something was drawn.
 */
#include "apps/transfer_progress.hpp"

#include <algorithm>

namespace tolvane::app {
namespace {

std::string Size(double bytes) {
  static const char* kUnits[] = {"B", "KiB", "MiB", "GiB"};
  int unit = 0;
  // GiB is the last unit, so larger sizes keep growing in it; 1536 becomes 1.5 KiB.
  while (bytes >= 1024 && unit < 3) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string Duration(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string ProgressLine(std::int64_t bytes, std::int64_t total, double seconds) {
  constexpr int kWidth = 24;
  // A total of zero counts as done. Both divisions round down: 1 of 3 bytes gives 33 percent, and
  // 33 * 24 / 100 fills 7 cells.
  const std::int64_t percent = total <= 0 ? 100 : std::clamp<std::int64_t>(bytes * 100 / total, 0, 100);
  const auto filled = static_cast<int>(percent * kWidth / 100);
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] ";
  char pct[8];
  std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(percent));
  line += pct;
  line += "  " + Size(static_cast<double>(bytes)) + " / " + Size(static_cast<double>(total));
  if (seconds > 0 && bytes > 0) {
    const double rate = static_cast<double>(bytes) / seconds;
    line += "  " + Size(rate) + "/s";
    if (bytes < total) line += "  " + Duration(static_cast<double>(total - bytes) / rate) + " left";
  }
  return line;
}

void TransferProgress::Start(std::int64_t total, ProgressClock::time_point now) {
  if (running_) Finish();
  running_ = true;
  drawn_ = false;
  total_ = total;
  start_ = now;
}

bool TransferProgress::Update(std::int64_t bytes, ProgressClock::time_point now) {
  if (!running_ || !enabled_) return false;
  // The first drawing and one that reaches the total are not held back.
  if (drawn_ && now - lastDraw_ < kRedrawEvery && bytes < total_) return false;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (sink_) {
    sink_(ProgressLine(bytes, total_, seconds));
  } else {
    std::fprintf(out_, "\r%s\033[K", ProgressLine(bytes, total_, seconds).c_str());
    std::fflush(out_);
  }
  drawn_ = true;
  lastDraw_ = now;
  return true;
}

void TransferProgress::Finish() {
  if (running_ && drawn_ && sink_) {
    sink_("");
  } else if (running_ && drawn_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  running_ = false;
  drawn_ = false;
}

}  // namespace tolvane::app
