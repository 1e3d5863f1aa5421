// `tolvane chat` on a terminal: the line being typed is edited with
// Debian's libedit (arrow keys, history, Tab completion of command, buddy
// and room names), and every other line is shown above it without breaking
// it: the typed line is taken away, the line written, the typed line drawn
// again.  A status line (the file transfer's progress bar) stays between the
// shown lines and the typed line while it is set.
//
// Standard input is watched on the io_context (no thread of its own): a key
// that arrives is handed to libedit there, and a finished line goes to the
// callback there.  libedit keeps one editor per process, so one Terminal at
// a time.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::app {

class Terminal {
 public:
  using LineFn = std::function<void(std::optional<std::string> line)>;  // nullopt: end of input (Ctrl-D)
  using NamesFn = std::function<std::vector<std::string>()>;           // what Tab offers after the command

  // Both standard input and standard output are terminals.
  static bool Wanted();

  explicit Terminal(boost::asio::io_context& io);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Start(std::string prompt, std::vector<std::string> commands, LineFn onLine, NamesFn names);
  // Gives the terminal back as it was (also done by the destructor).
  void Stop();
  void SetPrompt(std::string prompt);
  // Shows text (one line or several), each line starting with the time.
  void Show(const std::string& text);
  // The status line; empty: none.
  void Status(const std::string& line);

 private:
  void Wait();
  void Redraw();
  void Hide();
  static void OnLine(char* line);
  static char** Complete(const char* text, int start, int end);
  static char* NextMatch(const char* text, int state);

  boost::asio::posix::stream_descriptor input_;
  bool started_ = false;
  std::string prompt_;
  std::string status_;
  std::vector<std::string> commands_;
  LineFn onLine_;
  NamesFn names_;
  std::vector<std::string> matches_;  // of the completion under way
  // A line finished inside libedit's reading, handed on once it is done.
  std::optional<std::optional<std::string>> finished_;
};

}  // namespace tolvane::app
