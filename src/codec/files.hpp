// Reading and writing the files the host names: whole small files, files
// read under a size bound, and the temporary file a download is written to
// before it replaces its target.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tolvane::codec {

// The whole content of the file at path; empty when no file exists there.
// A path that exists but cannot be read throws std::runtime_error.
std::string ReadFileBytes(const std::string& path);
// Creates or replaces the file with exactly these bytes; throws
// std::runtime_error on failure.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Whether ReadFileAtMost takes a file of no bytes.
enum class EmptyFile { Refuse, Allow };

// The whole content of the regular file at path, which holds at most limit
// bytes.  The file is examined before anything is read: a path that names
// nothing, a directory, a FIFO, a device or socket throws
// std::runtime_error; a file larger than limit throws std::length_error at
// once, without reading it; an empty one throws std::runtime_error unless
// empty is Allow.  At most limit + 1 bytes are ever read, so a file that
// grows meanwhile is refused too (std::length_error).  A FIFO swapped in
// between the look and the open is never waited on.
std::string ReadFileAtMost(const std::string& path, std::size_t limit, EmptyFile empty = EmptyFile::Refuse);

// The temporary file a download is written to, beside its target: created
// by this object and by nobody else, then renamed onto the target when the
// download is whole, or removed when it is not.
//
// Create never opens a file that exists and never follows a symbolic link
// (open with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600): it takes the first
// free name of TARGET.part, TARGET.part.1, ... TARGET.part.<kPartNameTries-1>
// in the target's folder.  Removal and the final rename act only while the
// name still refers to the file this object created; a file that someone
// else put there meanwhile is left alone.
//
// Move-only.  The destructor removes a file that was neither committed nor
// discarded.  Not thread-safe (one object, one thread).
class PartFile {
 public:
  static constexpr int kPartNameTries = 100;

  PartFile() = default;
  // Throws std::runtime_error, naming the target and the cause, when no
  // name could be created (the folder is missing or not writable, or every
  // name is taken).
  static PartFile Create(const std::string& target);

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // Open: created, and neither committed nor discarded yet.
  bool IsOpen() const { return fd_ >= 0; }
  // The temporary file's path ("" when not open) and the target's.
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }
  // Bytes written so far.
  std::size_t Size() const { return written_; }

  // Appends bytes (all of them, across short writes); throws
  // std::runtime_error when the file cannot take them (the file stays open:
  // Discard it).  Throws std::logic_error when not open.
  void Write(std::string_view bytes);
  // Renames the file onto the target, replacing what is there, and closes
  // it.  On failure the temporary file is removed (when still ours) and
  // std::runtime_error is thrown.  Throws std::logic_error when not open.
  // The bytes are not forced to disk (no fsync): that could hold the
  // caller's thread for seconds on a large file.
  void Commit();
  // Closes the file and removes it when the name still refers to it.  Does
  // nothing when not open.
  void Discard() noexcept;

 private:
  PartFile(int fd, std::string path, std::string target) noexcept
      : fd_(fd), path_(std::move(path)), target_(std::move(target)) {}
  // Whether path_ still names the file open as fd_ (not a file put in its
  // place).
  bool StillOurs() const noexcept;
  void CloseFd() noexcept;

  int fd_ = -1;
  std::string path_;
  std::string target_;
  std::size_t written_ = 0;
};

}  // namespace tolvane::codec
