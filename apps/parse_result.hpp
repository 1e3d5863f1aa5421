// The outcome of parsing one piece of user input: a value, or a message
// that says what is wrong with the input.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tolvane::app {

template <class T>
struct Parsed {
  std::optional<T> value;
  std::string error;

  static Parsed Ok(T v) { return Parsed{std::move(v), {}}; }
  static Parsed Fail(std::string message) { return Parsed{std::nullopt, std::move(message)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace tolvane::app
