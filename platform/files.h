// Reading a file line by line and replacing a file whole; implemented for each
// system in a folder of its own (posix/).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace platform {

// Reads the lines of one file one after another. A file that cannot be opened,
// or is no regular file, reads as nothing but empty lines.
class LineReader final {
 public:
  // A file of more than `max_bytes` reads as nothing but empty lines, and
  // too_large() says so; no more than `max_bytes` + 1 bytes are ever read.
  LineReader(const std::string& path, uint64_t max_bytes);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Up to and including the first LF (not kept); one trailing CR removed. A
  // zero or 0x1A byte ends this line and every later one. A byte with the high
  // bit set takes the next byte with it, so that byte never ends the line.
  Text ReadLine();

  bool too_large() const { return too_large_; }

 private:
  // The next byte, or EOF from the first byte past the bound on.
  int NextByte();

  std::FILE* file_ = nullptr;
  uint64_t bytes_left_;
  bool stopped_ = false;
  bool too_large_ = false;
};

// A regular file read whole, up to a bound, or its end.
struct FileBytes {
  bool read = false;       // a regular file was there and could be read
  bool too_large = false;  // over the bound: nothing read (ReadFileEnd: only its end)
  bool missing = false;    // nothing at all there, not even a dangling link
  // Why what is there was not read: an errno, kNotRegularFileError for a
  // device, FIFO or socket, ENOENT for a dangling link. 0 when read or missing.
  int error = 0;
  unsigned mode = 0;  // the permission bits of the file read
  std::string bytes;
};

// The bytes of the regular file at `path`, if it holds at most `max_bytes`.
// Never blocks on a FIFO or device in its place; stops reading past the bound
// (by one buffer at most), also when the file grows meanwhile.
FileBytes ReadFileBytes(const std::string& path, uint64_t max_bytes);

// The last `max_bytes` bytes of the regular file at `path` (all of it when it
// holds no more), with the same care as ReadFileBytes.
FileBytes ReadFileEnd(const std::string& path, uint64_t max_bytes);

struct SaveOutcome {
  bool saved = false;
  int error = 0;  // errno of the step that failed
};

// The error of a write refused because what is there is no regular file (a
// device, a FIFO, a socket); a folder gives EISDIR.
inline constexpr int kNotRegularFileError = EINVAL;

// Writes a temporary file beside `path`, flushes it and renames it over `path`,
// so that a failure part-way never leaves a cut or empty file. A file marked
// read-only is left as it is; a symbolic link is written through to its target
// only when that is a regular file or missing. Whatever else is there stays
// untouched.
// `before_rename` runs once the new bytes are safely on disk and before they
// replace the file: the one moment a failure could matter.
// kOwnerOnly writes mode 0600 whatever the file had, for a file of secrets; the
// new bytes are never readable by others, not even for a moment.
enum class FileReaders { kAsBefore, kOwnerOnly };
SaveOutcome WriteFileAtomically(const std::string& path, const Text& bytes,
                                const std::function<void()>& before_rename = {},
                                FileReaders readers = FileReaders::kAsBefore);

// Adds `bytes` at the end of a regular file, creating it if missing. Never
// follows a symbolic link in its place and never blocks on a FIFO or device
// there: those fail. A write cut short (a full disk) is taken back, so the
// file never ends in part of `bytes`. With `on_new_line`, a file that does not
// end with LF (a writer killed mid-line) gets one first, so that its cut line
// never runs into `bytes`.
SaveOutcome AppendToFile(const std::string& path, const Text& bytes, bool on_new_line = false);

struct FileEntry {
  std::string name;  // without the directory
  uint64_t size = 0;
};

// The regular files directly in `directory` (no links, no folders), in no
// particular order; nothing when it cannot be read.
std::vector<FileEntry> ListFiles(const std::string& directory);

// The folders directly in `directory`, links to folders included, by name, in
// no particular order; nothing when it cannot be read.
std::vector<std::string> ListFolders(const std::string& directory);

// Removes one file; false when it could not.
bool RemoveFile(const std::string& path);

// Makes `directory` and the folders above it that are missing; true when it is
// a directory afterwards.
bool MakeDirectories(const std::string& directory);

}  // namespace platform
