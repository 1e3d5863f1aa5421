/*
 * Picks one source of the password in a fixed order; once a source is picked, its failure is an
 * error and the next is not tried. The prompt is the delicate part: it saves the terminal
 * settings, installs signal handlers, switches echo off, reads up to the line end, then restores
 * the terminal before the handlers. savedTerminal and echoIsOff are globals because a signal
 * handler is passed nothing but the signal number.
 */
#include "apps/password_source.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <termios.h>
#include <unistd.h>

namespace tolvane::app {
namespace {

// The terminal settings to restore when a signal ends the program while the
// prompt has echo switched off.
termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

extern "C" void RestoreTerminalAndDie(int sig) {
  if (echoIsOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  // Raising the signal again under its default action makes the parent see a death by signal, not
  // a normal exit.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void WriteStderr(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string PromptWithoutEcho(const std::string& user) {
  if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) throw PasswordError("cannot read the terminal settings");
  const std::string prompt = "Password for " + user + ": ";
  WriteStderr(prompt.c_str());

  // Installed before echo goes off, so that these signals cannot end the program with the terminal
  // left silent.
  auto oldInt = std::signal(SIGINT, RestoreTerminalAndDie);
  auto oldTerm = std::signal(SIGTERM, RestoreTerminalAndDie);
  auto oldHup = std::signal(SIGHUP, RestoreTerminalAndDie);
  termios quiet = savedTerminal;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // Echoes the Enter key alone, so a newline has to be written by hand only when input ends
  // without one.
  quiet.c_lflag |= ECHONL;
  // Set before the change: a signal in between merely restores settings still in force.
  echoIsOff = 1;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);

  // Byte by byte, so that nothing after the line is taken from the input.
  std::string password;
  bool ended = false;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    password += c;
  }

  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  echoIsOff = 0;
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  std::signal(SIGHUP, oldHup);
  if (!ended) WriteStderr("\n");
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) throw PasswordError("no password was typed");
  return password;
}

}  // namespace

std::string ReadPasswordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PasswordError("cannot read the password file " + path);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) throw PasswordError("the first line of the password file " + path + " is empty");
  return line;
}

std::string ObtainPassword(const std::optional<std::string>& passwordFile, const std::string& user) {
  if (passwordFile) return ReadPasswordFile(*passwordFile);
  // A variable set to nothing counts as unset, and the prompt gets its turn.
  if (const char* env = std::getenv(kPasswordVariable); env != nullptr && *env != '\0') return env;
  if (::isatty(STDIN_FILENO)) return PromptWithoutEcho(user);
  throw PasswordError(std::string("no password: set ") + kPasswordVariable +
                      ", use --password-file PATH, or run on a terminal to be asked");
}

}  // namespace tolvane::app
