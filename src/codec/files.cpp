/*
 * Moves whole files between disk and memory in binary mode, so no line ending is translated.
 * Reading treats a missing file as empty content and reports other detected failures as
 * exceptions.
 */
#include "codec/files.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tolvane::codec {

std::string ReadFileBytes(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec) {
    // not_a_directory covers a path whose parent component is a plain file: nothing can exist
    // there either.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return {};
    throw std::runtime_error("ReadFileBytes: cannot examine " + path + ": " + ec.message());
  }
  if (st.type() == fs::file_type::not_found) return {};
  if (st.type() == fs::file_type::directory) {
    throw std::runtime_error("ReadFileBytes: " + path + " is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("ReadFileBytes: cannot open " + path);
  std::ostringstream buf;
  // An empty file sets failbit on buf, which is not tested, so the result is simply an empty
  // string.
  buf << in.rdbuf();
  if (in.bad()) throw std::runtime_error("ReadFileBytes: cannot read " + path);
  return std::move(buf).str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("WriteFileBytes: cannot create " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write error may show only now; the check has to
  // follow it.
  out.close();
  if (!out) throw std::runtime_error("WriteFileBytes: cannot write " + path);
}

}  // namespace tolvane::codec
