// Whole-file reading and writing.
#pragma once

#include <string>

namespace tolvane::codec {

// The whole content of the file at path; empty when no file exists there.
// A path that exists but cannot be read throws std::runtime_error.
std::string ReadFileBytes(const std::string& path);
// Creates or replaces the file with exactly these bytes; throws
// std::runtime_error on failure.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace tolvane::codec
