/*
 * Cuts a command line into arguments and checks them. ArgWords holds one view of the text not yet
 * consumed and only moves it forward, so a rule must call Word and Rest in the order in which the
 * arguments are written. A rule returns false when the words do not fit and may leave some fields
 * filled by then.
 */
#include "apps/chat_args.hpp"

#include "apps/command_text.hpp"

#include <charconv>

namespace tolvane::app {

std::string_view ArgWords::Word() {
  SkipBlanks();
  std::size_t n = 0;
  while (n < rest_.size() && !IsBlank(rest_[n])) ++n;
  const auto word = rest_.substr(0, n);
  rest_.remove_prefix(n);
  return word;
}

std::string_view ArgWords::Rest() {
  SkipBlanks();
  // Blanks inside and at the end stay, so a message goes out as typed.
  const auto all = rest_;
  rest_ = {};
  return all;
}

bool ArgWords::AtEnd() {
  SkipBlanks();
  return rest_.empty();
}

void ArgWords::SkipBlanks() {
  while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
}

bool ToInteger(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so ptr must have reached the end: "12x"
  // fails, as do "+5" and a number too large. out keeps its old value on failure.
  if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high) return false;
  out = value;
  return true;
}

bool ToSeconds(std::string_view text, double& out) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // Written as !(value >= 0) to refuse NaN too, which from_chars can read and which fails every
  // comparison.
  if (text.empty() || ec != std::errc{} || ptr != end || !(value >= 0) || value > kLongestWait) return false;
  out = value;
  return true;
}

bool NoArgs(ArgWords& w, CommandArgs&, std::string&) { return w.AtEnd(); }

bool NameOnly(ArgWords& w, CommandArgs& a, std::string&) {
  a.name = std::string(w.Word());
  return !a.name.empty() && w.AtEnd();
}

bool TextRequired(ArgWords& w, CommandArgs& a, std::string&) {
  a.text = std::string(w.Rest());
  return !a.text.empty();
}

bool NameAndText(ArgWords& w, CommandArgs& a, std::string&) {
  a.name = std::string(w.Word());
  a.text = std::string(w.Rest());
  return !a.name.empty() && !a.text.empty();
}

ArgRule NumberOnly(std::int64_t low, std::int64_t high) {
  return [low, high](ArgWords& w, CommandArgs& a, std::string&) {
    return ToInteger(w.Word(), low, high, a.number) && w.AtEnd();
  };
}

bool SearchFields(ArgWords& w, CommandArgs& a, std::string& error) {
  if (!PublishedFields(w, a, error)) return false;
  if (a.fields == DirectoryFields{}) {
    error = "name at least one field to search for";
    return false;
  }
  return true;
}

bool PublishedFields(ArgWords& w, CommandArgs& a, std::string& error) {
  auto fields = ParseDirectoryFields(w.Rest());
  if (!fields) {
    error = fields.error;
    return false;
  }
  a.fields = *fields.value;
  return true;
}

}  // namespace tolvane::app
