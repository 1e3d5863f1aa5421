// The tolvane program run as a child process with its standard input,
// output and error on pipes.  Every wait is bounded; a child still running
// when the object goes away is killed.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::testing {

class ChildProcess {
 public:
  // args: the arguments after the program name; env: variables added to (or
  // replacing those of) the test's own environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Write(const std::string& text);
  void CloseInput();

  // The next line of standard output (without its LF), or nothing when
  // none came within the timeout or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Reads lines until one equals line or starts with it; every line read is
  // kept in Lines().  False when none came in time.
  bool ReadUntil(const std::string& prefix, std::chrono::milliseconds timeout);

  // Waits for the exit, reading all output; the exit status, or nothing
  // when the child had to be killed after the timeout (or died by a signal).
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& Stderr() const { return stderr_; }
  // Everything written on standard output so far, lines and rest.
  std::string AllOutput() const;

 private:
  // Reads what is available on either pipe, waiting at most timeout.
  void Pump(std::chrono::milliseconds timeout);

  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_;
  std::string stderr_;
  std::vector<std::string> lines_;
  std::optional<int> status_;
};

}  // namespace tolvane::testing
