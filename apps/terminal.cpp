#include "apps/terminal.hpp"

#include "apps/shown_lines.hpp"

#include <editline/readline.h>

#include <boost/asio/post.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string_view>

namespace tolvane::app {
namespace {

Terminal* active = nullptr;  // the one libedit serves

int Columns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// At most columns characters of a status line (it must stay one line).
std::string Fit(const std::string& line, int columns) {
  std::string out;
  int shown = 0;
  for (char c : line) {
    const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts && ++shown > columns - 1) break;
    out += c;
  }
  return out;
}

// Columns a text takes on the screen: one a character (UTF-8 under the
// locale set at Start), two for a wide one, one for a byte that is not
// text.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  std::mbstate_t state{};
  while (!text.empty()) {
    wchar_t c = 0;
    std::size_t n = std::mbrtowc(&c, text.data(), text.size(), &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      state = std::mbstate_t{};
      n = 1;
      ++width;
    } else {
      if (n == 0) n = 1;
      const int w = ::wcwidth(c);
      width += w < 0 ? 1 : static_cast<std::size_t>(w);
    }
    text.remove_prefix(n);
  }
  return width;
}

}  // namespace

bool Terminal::Wanted() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

Terminal::Terminal(boost::asio::io_context& io) : input_(io) {}

Terminal::~Terminal() { Stop(); }

void Terminal::Start(std::string prompt, std::vector<std::string> commands, LineFn onLine, NamesFn names) {
  prompt_ = std::move(prompt);
  commands_ = std::move(commands);
  onLine_ = std::move(onLine);
  names_ = std::move(names);
  active = this;
  // libedit takes multibyte (UTF-8) keys only under a locale that has them.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (locale == nullptr || std::string_view(locale) == "C" || std::string_view(locale) == "POSIX")
    std::setlocale(LC_CTYPE, "C.UTF-8");
  rl_catch_signals = 0;  // SIGINT and SIGTERM are the program's
  rl_readline_name = const_cast<char*>("tolvane");
  rl_attempted_completion_function = &Terminal::Complete;
  rl_completion_append_character = '\0';  // Complete() adds the blank itself
  rl_instream = stdin;
  rl_outstream = stdout;
  rl_callback_handler_install(prompt_.c_str(), &Terminal::OnLine);
  started_ = true;
  input_.assign(::dup(STDIN_FILENO));
  Wait();
}

void Terminal::Stop() {
  if (!started_) return;
  started_ = false;
  boost::system::error_code ignored;
  input_.cancel(ignored);
  input_.close(ignored);
  Hide();
  rl_callback_handler_remove();
  std::fflush(stdout);
  if (active == this) active = nullptr;
}

void Terminal::Wait() {
  input_.async_wait(boost::asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& ec) {
    if (ec || !started_) return;
    rl_callback_read_char();  // may call OnLine
    if (finished_) {
      // libedit has echoed the line and gone to the next one: the line is
      // taken off the screen (the program shows what it did with it, with
      // the time), and a fresh, empty line is set up for typing.
      std::optional<std::string> line = std::move(*finished_);
      finished_.reset();
      const std::size_t typed = DisplayWidth(prompt_) + (line ? DisplayWidth(*line) : 0);
      const std::size_t rows = typed / static_cast<std::size_t>(Columns()) + 1;
      std::fputs("\r\033[K", stdout);
      for (std::size_t i = 0; i < rows && line; ++i) std::fputs("\033[A\r\033[K", stdout);
      std::fflush(stdout);
      if (started_) rl_callback_handler_install(prompt_.c_str(), &Terminal::OnLine);
      if (onLine_) onLine_(std::move(line));
    }
    if (started_) Wait();
  });
}

void Terminal::OnLine(char* line) {
  Terminal* self = active;
  if (self == nullptr) {
    std::free(line);
    return;
  }
  std::optional<std::string> text;
  if (line != nullptr) {
    text = std::string(line);
    // A password never goes into the history.
    if (!text->empty() && text->rfind("/passwd", 0) != 0) add_history(line);
    std::free(line);
  }
  self->finished_ = std::move(text);
}

char** Terminal::Complete(const char* text, int start, int) {
  Terminal* self = active;
  rl_attempted_completion_over = 1;  // no file names
  if (self == nullptr) return nullptr;
  self->matches_.clear();
  const std::string prefix(text);
  const bool command = start == 0 || std::string(rl_line_buffer, static_cast<std::size_t>(start)).find_first_not_of(" \t") == std::string::npos;
  if (command) {
    for (const auto& c : self->commands_)
      if (("/" + c).rfind(prefix, 0) == 0) self->matches_.push_back("/" + c);
  } else if (self->names_) {
    std::string lower;
    for (char ch : prefix) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    for (const auto& name : self->names_()) {
      std::string key;
      for (char ch : name) key += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
      if (key.rfind(lower, 0) == 0) self->matches_.push_back(name);
    }
  }
  if (self->matches_.empty()) return nullptr;
  // One match is completed with a blank after it.  Several are completed
  // as far as they agree, and shown as a line of their own (with its time,
  // like every shown line) once libedit has drawn the completed text.
  std::string completed = self->matches_.front();
  if (self->matches_.size() == 1) {
    completed += ' ';
  } else {
    std::string choices;
    for (const auto& m : self->matches_) {
      std::size_t same = 0;
      while (same < completed.size() && same < m.size() && completed[same] == m[same]) ++same;
      completed.resize(same);
      choices += (choices.empty() ? "" : "  ") + m;
    }
    if (choices.size() > 2000) choices = choices.substr(0, 2000) + " ...";
    boost::asio::post(self->input_.get_executor(), [choices] {
      if (active != nullptr) active->Show(choices);
    });
  }
  if (completed.size() < prefix.size()) completed = prefix;
  self->matches_.assign(1, completed);
  return rl_completion_matches(text, &Terminal::NextMatch);
}

char* Terminal::NextMatch(const char*, int state) {
  Terminal* self = active;
  if (self == nullptr || static_cast<std::size_t>(state) >= self->matches_.size()) return nullptr;
  return ::strdup(self->matches_[static_cast<std::size_t>(state)].c_str());
}

void Terminal::SetPrompt(std::string prompt) {
  if (prompt == prompt_) return;
  prompt_ = std::move(prompt);
  if (!started_) return;
  Hide();
  rl_set_prompt(prompt_.c_str());
  Redraw();
}

// Takes the typed line (and the status line) off the screen; the cursor
// ends at the start of the line where they began.  A typed line longer
// than the screen is wide takes several rows, and the cursor is on the one
// it has reached: every row of it goes.
void Terminal::Hide() {
  std::size_t row = 0;
  if (rl_line_buffer != nullptr) {
    const std::string_view typed(rl_line_buffer);
    const std::size_t point = std::min<std::size_t>(rl_point > 0 ? static_cast<std::size_t>(rl_point) : 0, typed.size());
    row = (DisplayWidth(prompt_) + DisplayWidth(typed.substr(0, point))) / static_cast<std::size_t>(Columns());
  }
  std::fputs("\r", stdout);
  for (std::size_t i = 0; i < row; ++i) std::fputs("\033[A", stdout);
  std::fputs("\033[J", stdout);  // from there to the end of the screen
  if (!status_.empty()) std::fputs("\033[A\r\033[K", stdout);
}

// Draws the status line and the typed line again below what was shown.
void Terminal::Redraw() {
  if (!status_.empty()) std::printf("\033[7m%s\033[0m\n", Fit(status_, Columns()).c_str());
  std::fflush(stdout);
  rl_forced_update_display();
  std::fflush(stdout);
}

void Terminal::Show(const std::string& text) {
  const std::string time = ClockText(std::time(nullptr));
  if (started_) Hide();
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find('\n', at);
    std::fputs((time + " " + text.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n").c_str(),
               stdout);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (started_) Redraw();
  std::fflush(stdout);
}

void Terminal::Status(const std::string& line) {
  if (line == status_) return;
  if (!started_) {
    status_ = line;
    return;
  }
  Hide();
  status_ = line;
  Redraw();
}

}  // namespace tolvane::app
