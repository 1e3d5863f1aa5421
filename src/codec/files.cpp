#include "codec/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

namespace {

std::string Cause(int err) { return std::error_code(err, std::generic_category()).message(); }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// The checks every look at the file makes: a regular file of at most limit
// bytes, not empty unless allowed.
void CheckReadable(const std::string& path, const struct stat& st, std::size_t limit, EmptyFile empty) {
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("cannot read " + path + ": it is " + KindOf(st.st_mode));
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit)
    throw std::length_error("cannot read " + path + ": it holds " + std::to_string(st.st_size) +
                            " bytes, more than the " + std::to_string(limit) + " allowed");
  if (st.st_size == 0 && empty == EmptyFile::Refuse) throw std::runtime_error("cannot read " + path + ": it is empty");
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string ReadFileAtMost(const std::string& path, std::size_t limit, EmptyFile empty) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path + ": " + Cause(errno));
  CheckReadable(path, st, limit, empty);
  // O_NONBLOCK: should a FIFO have been put there since the look, the open
  // does not wait for a writer; the look at the open file refuses it.
  int raw = -1;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) throw std::runtime_error("cannot open " + path + ": " + Cause(errno));
  const Fd fd(raw);
  if (::fstat(fd.get(), &st) != 0) throw std::runtime_error("cannot examine " + path + ": " + Cause(errno));
  CheckReadable(path, st, limit, empty);

  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  // One byte beyond the limit tells a file that grew since the look.
  const std::size_t most = limit == static_cast<std::size_t>(-1) ? limit : limit + 1;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() >= most) break;
      bytes.resize(std::min(most, bytes.size() + std::max<std::size_t>(bytes.size(), 4096)));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read " + path + ": " + Cause(errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  if (have > limit)
    throw std::length_error("cannot read " + path + ": it grew beyond the " + std::to_string(limit) + " bytes allowed");
  if (have == 0 && empty == EmptyFile::Refuse) throw std::runtime_error("cannot read " + path + ": it is empty");
  return bytes;
}

// --- the temporary file of a download -----------------------------------------

PartFile PartFile::Create(const std::string& target) {
  if (target.empty()) throw std::runtime_error("cannot create a temporary file for an empty path");
  int lastError = EEXIST;
  for (int attempt = 0; attempt < kPartNameTries; ++attempt) {
    std::string name = target + ".part";
    if (attempt > 0) name += "." + std::to_string(attempt);
    int fd = -1;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return PartFile(fd, std::move(name), target);
    lastError = errno;
    // Taken (a file, a link, anything): the next name.  Anything else (no
    // folder, no permission, no space) fails the same way for every name.
    if (lastError != EEXIST && lastError != ELOOP) break;
  }
  throw std::runtime_error("cannot create a temporary file for " + target + ": " +
                           (lastError == EEXIST || lastError == ELOOP
                                ? "every name up to " + target + ".part." + std::to_string(kPartNameTries - 1) +
                                      " is taken"
                                : Cause(lastError)));
}

PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      written_(std::exchange(other.written_, 0)) {
  other.path_.clear();
  other.target_.clear();
}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    written_ = std::exchange(other.written_, 0);
    other.path_.clear();
    other.target_.clear();
  }
  return *this;
}

PartFile::~PartFile() { Discard(); }

bool PartFile::StillOurs() const noexcept {
  struct stat mine {};
  struct stat there {};
  if (fd_ < 0 || ::fstat(fd_, &mine) != 0 || ::lstat(path_.c_str(), &there) != 0) return false;
  return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

void PartFile::CloseFd() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void PartFile::Write(std::string_view bytes) {
  if (fd_ < 0) throw std::logic_error("PartFile::Write: no file is open");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot write " + path_ + ": " + Cause(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::size_t>(n);
  }
}

void PartFile::Commit() {
  if (fd_ < 0) throw std::logic_error("PartFile::Commit: no file is open");
  struct stat mine {};
  if (!StillOurs() || ::fstat(fd_, &mine) != 0) {
    CloseFd();
    path_.clear();
    throw std::runtime_error("cannot move the received file onto " + target_ +
                             ": its temporary file was replaced by another");
  }
  // Removed after a failure only while the name still holds our file.
  const auto removeOurs = [&] {
    struct stat there {};
    if (::lstat(path_.c_str(), &there) == 0 && there.st_dev == mine.st_dev && there.st_ino == mine.st_ino)
      ::unlink(path_.c_str());
    path_.clear();
  };
  // The close reports a write the file system could not complete after all;
  // the file then never replaces the target.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    const int err = errno;
    removeOurs();
    throw std::runtime_error("cannot write " + target_ + ": " + Cause(err));
  }
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    removeOurs();
    throw std::runtime_error("cannot move the received file onto " + target_ + ": " + Cause(err));
  }
  path_.clear();
}

void PartFile::Discard() noexcept {
  if (fd_ < 0) return;
  if (StillOurs()) ::unlink(path_.c_str());
  CloseFd();
  path_.clear();
}

}  // namespace tolvane::codec
