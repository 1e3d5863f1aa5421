/*
 * Scans the text once from left to right, one FIELD=VALUE word per round, and stops at the first
 * mistake with a message for the user. Each name becomes an index that serves both the duplicate
 * check and the choice of the member to fill, so the order of names and of members must agree. The
 * fields are handed back only when the whole text has parsed.
 */
#include "apps/directory_fields.hpp"

#include "apps/command_text.hpp"

#include <optional>

namespace tolvane::app {
namespace {

std::optional<std::size_t> FieldIndex(std::string_view name) {
  const std::string key = Lower(name);
  for (std::size_t i = 0; i < kDirectoryFieldNames.size(); ++i)
    if (key == kDirectoryFieldNames[i]) return i;
  return std::nullopt;
}

std::string& FieldAt(DirectoryFields& f, std::size_t index) {
  // Must list the members in the order of kDirectoryFieldNames: index 7 is "nick" there and
  // &f.nick here.
  std::string* slots[] = {&f.first, &f.last, &f.middle, &f.maiden, &f.country,
                          &f.state, &f.city, &f.nick,   &f.zip,    &f.address};
  return *slots[index];
}

std::string KnownFields() {
  std::string out;
  for (auto name : kDirectoryFieldNames) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace

Parsed<DirectoryFields> ParseDirectoryFields(std::string_view text) {
  using Result = Parsed<DirectoryFields>;
  DirectoryFields fields;
  std::array<bool, kDirectoryFieldNames.size()> seen{};
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;

    const std::size_t nameStart = i;
    while (i < text.size() && text[i] != '=' && !IsBlank(text[i])) ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    // A blank before the '=' ends the name too, so "city =Oslo" is refused here.
    if (i == text.size() || text[i] != '=')
      return Result::Fail("expected FIELD=VALUE, found \"" + std::string(name) + "\"");
    const auto index = FieldIndex(name);
    if (!index)
      return Result::Fail("unknown directory field \"" + std::string(name) + "\" (fields: " +
                          KnownFields() + ")");
    if (seen[*index]) return Result::Fail("field " + std::string(name) + " is given twice");
    seen[*index] = true;
    ++i;  // the '='

    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Before any other character the backslash is kept, so a typed "C:\temp" yields C:\temp.
        if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) {
          value += text[i++];
          continue;
        }
        value += c;
      }
      if (!closed) return Result::Fail("the value of " + std::string(name) + " lacks its closing quote");
      if (i < text.size() && !IsBlank(text[i]))
        return Result::Fail("a blank must follow the quoted value of " + std::string(name));
    } else {
      // Runs to the next blank, so zip=1=2 gives "1=2" and city= gives an empty value.
      const std::size_t valueStart = i;
      while (i < text.size() && !IsBlank(text[i])) ++i;
      value = std::string(text.substr(valueStart, i - valueStart));
      // Catches city=New" York", which would otherwise be cut at the blank.
      if (value.find('"') != std::string::npos)
        return Result::Fail("a quote inside the value of " + std::string(name) +
                            " (quote the whole value)");
    }
    FieldAt(fields, *index) = std::move(value);
  }
  return Result::Ok(std::move(fields));
}

}  // namespace tolvane::app
