/*
 * Starts a program with three pipes and collects what it prints. Both outputs are read in Pump,
 * which fills a buffer for standard output and a string for standard error; ReadLine cuts lines
 * from that buffer, and ReadUntil and WaitExit are built on ReadLine. A descriptor of -1 means
 * that pipe is closed, and a set status_ means the child has been waited for, so its pid must not
 * be used again.
 */
#include "apps/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tolvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Close-on-exec covers the original descriptors; the copies dup2 makes on 0, 1 and 2 do not
// inherit the flag and stay open in the program.
void Pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  // A child that dies must not kill the test through a write on its pipe.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  Pipe(in);
  Pipe(out);
  Pipe(err);

  // The two stores own the text that argv and envp point into, so they are filled completely
  // before any pointer is taken; a later push_back could move the strings. All of it happens
  // before the fork, which leaves the child only system calls to make.
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // An inherited variable is dropped when env names it, so that no name appears twice.
    if (env.count(entry.substr(0, entry.find('='))) == 0) envStore.push_back(entry);
  }
  for (const auto& [name, value] : env) envStore.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // Nothing else of the test goes with the program: a listening socket of
    // a server in the test would otherwise stay open in it (and its port
    // taken) after the test closed it.
    ::close_range(3, ~0U, 0);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed the child's ends by now. If it kept the write ends of the outputs,
  // reading them would never reach the end.
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

ChildProcess::~ChildProcess() {
  // After a successful wait the pid may belong to another process, so it is signalled only while
  // status_ is empty.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
}

void ChildProcess::Write(const std::string& text) {
  std::size_t done = 0;
  // A pipe may take only part of the text, so the loop goes on from done.
  while (in_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child is gone; its exit tells the rest
    done += static_cast<std::size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void ChildProcess::Pump(std::chrono::milliseconds timeout) {
  // poll skips negative descriptors, so a pipe that has ended needs no special case here.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
  if (ready <= 0) return;
  char buffer[4096];
  if (out_ >= 0 && fds[0].revents != 0) {
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n > 0) {
      outBuffer_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      ::close(out_);
      out_ = -1;
    }
  }
  if (err_ >= 0 && fds[1].revents != 0) {
    const ssize_t n = ::read(err_, buffer, sizeof buffer);
    if (n > 0) {
      stderr_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      ::close(err_);
      err_ = -1;
    }
  }
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Buffered lines are served before the time is checked, so a timeout of 0 still returns them;
    // WaitExit relies on this to empty the buffer.
    if (const auto nl = outBuffer_.find('\n'); nl != std::string::npos) {
      std::string line = outBuffer_.substr(0, nl);
      outBuffer_.erase(0, nl + 1);
      lines_.push_back(line);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || (out_ < 0 && err_ < 0)) return std::nullopt;
    if (out_ < 0) {
      // Output ended; keep draining standard error until the deadline.
      Pump(std::min(left, std::chrono::milliseconds(50)));
      if (err_ < 0) return std::nullopt;
      continue;
    }
    Pump(std::min(left, std::chrono::milliseconds(200)));
  }
}

bool ChildProcess::ReadUntil(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // One deadline covers all lines: a child that keeps printing other lines cannot extend the
    // wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const auto line = ReadLine(left);
    if (!line) return false;
    if (line->rfind(prefix, 0) == 0) return true;
  }
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    // Output is taken in while waiting, since a child blocked on a full pipe would not exit.
    while (ReadLine(std::chrono::milliseconds(0))) {
    }
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      status_ = -1;
      return std::nullopt;
    }
    Pump(std::chrono::milliseconds(50));
  }
  // Whatever is left in the pipes after the exit.
  for (int i = 0; i < 100 && (out_ >= 0 || err_ >= 0); ++i) Pump(std::chrono::milliseconds(20));
  while (ReadLine(std::chrono::milliseconds(0))) {
  }
  // -1 marks a child that was killed or died by a signal; exit statuses are 0 to 255, so the two
  // cannot be confused.
  if (*status_ < 0) return std::nullopt;
  return status_;
}

std::string ChildProcess::AllOutput() const {
  std::string all;
  for (const auto& l : lines_) all += l + "\n";
  return all + outBuffer_;
}

}  // namespace tolvane::testing
