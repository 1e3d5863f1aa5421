// A file a call must refuse: too large (std::length_error) or not a file it
// can take (another std::runtime_error), with a message that says which.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tolvane::testing {

struct FileRefusal {
  const char* what;
  std::filesystem::path path;
  bool tooLarge;        // std::length_error, else std::runtime_error
  const char* message;  // part of the error text
};

// Whether call(path) throws as c says.
template <typename Call>
void ExpectRefused(const FileRefusal& c, Call&& call) {
  SCOPED_TRACE(c.what);
  try {
    call(c.path.string());
    ADD_FAILURE() << "taken without an error";
  } catch (const std::length_error& e) {
    EXPECT_TRUE(c.tooLarge) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_FALSE(c.tooLarge) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

}  // namespace tolvane::testing
