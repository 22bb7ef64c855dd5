#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/paths.h"

namespace platform {
namespace {

constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
constexpr int kEndOfText = 0x1A;

// Opens for reading only, and only a regular file: a FIFO or device in its
// place must not block the reader. Else nothing, and `error` says why. `info`
// gets what fstat tells of what was opened.
std::FILE* OpenRegularFileForReading(const std::string& path, struct stat& info, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  if (fstat(fd, &info) != 0) {
    error = errno;
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFileError;
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    error = errno;
    close(fd);
  }
  return file;
}

// Whether the file of `fd`, `size` bytes long, is empty or ends with LF.
bool EndsWithLineFeed(int fd, off_t size) {
  char last = '\n';
  return size == 0 || pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

bool WriteAll(int fd, const Text& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr std::size_t kTempSuffixLength = 6;  // what mkstemp puts for XXXXXX

// "." + the file's name + ".": the temporary files of one file, and only those.
std::string TempPrefix(const std::string& path) { return "." + NameOf(path) + "."; }

// A write killed between its temporary file and the rename leaves one behind;
// the next write takes them away. Only names of that exact pattern go.
void RemoveStaleTempFiles(const std::string& directory, const std::string& prefix) {
  for (const FileEntry& entry : ListFiles(directory)) {
    const std::string& name = entry.name;
    if (name.size() != prefix.size() + kTempSuffixLength ||
        name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    const bool pattern = std::all_of(name.begin() + prefix.size(), name.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    if (pattern) unlink(JoinPath(directory, name).c_str());
  }
}

// A file that is a symbolic link is written through to its target, so the
// link stays and what it points to gets the new bytes. A dangling link names
// the file to create. A chain too long to follow ends at a link.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : JoinPath(DirectoryOf(path), target);
  }
  return path;
}

// "Read-only" as the operator means it: no write permission bits, which holds
// even for root, who may write anything.
bool MarkedReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The regular file at `path`, read whole up to `max_bytes`, or with `only_end`
// its last `max_bytes`.
FileBytes ReadRegularFile(const std::string& path, uint64_t max_bytes, bool only_end) {
  FileBytes result;
  struct stat info {};
  std::FILE* file = OpenRegularFileForReading(path, info, result.error);
  if (S_ISREG(info.st_mode)) result.mode = info.st_mode & 07777;
  if (file == nullptr) {
    // A dangling link is something there, though open() says ENOENT as for nothing.
    result.missing = result.error == ENOENT && lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    if (result.missing) result.error = 0;
    return result;
  }
  const bool cut = only_end && static_cast<uint64_t>(info.st_size) > max_bytes;
  if (cut && fseeko(file, info.st_size - static_cast<off_t>(max_bytes), SEEK_SET) != 0) {
    std::fclose(file);
    result.error = errno;
    return result;
  }
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    if (result.bytes.size() + n > max_bytes) {
      // Of a file too large nothing is kept: it is cleared below. Read from
      // its end, a file that grew meanwhile has what it grew by left unread.
      result.too_large = !only_end;
      if (only_end) result.bytes.append(buffer, max_bytes - result.bytes.size());
      break;
    }
    result.bytes.append(buffer, n);
  }
  result.read = !result.too_large && std::ferror(file) == 0;
  if (!result.read) {
    result.bytes.clear();
    if (!result.too_large) result.error = EIO;
  }
  std::fclose(file);
  if (only_end) result.too_large = cut;
  return result;
}

// Calls `take` with the name and the stat (lstat when `follow_links` is false)
// of each entry of `directory` but "." and "..".
void ForEachEntry(const std::string& directory, bool follow_links,
                  const std::function<void(const std::string&, const struct stat&)>& take) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const std::string path = JoinPath(directory, name);
    if ((follow_links ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) == 0) {
      take(name, info);
    }
  }
  closedir(dir);
}

}  // namespace

LineReader::LineReader(const std::string& path, uint64_t max_bytes) : bytes_left_(max_bytes) {
  struct stat info {};
  int error = 0;
  file_ = OpenRegularFileForReading(path, info, error);
  if (file_ != nullptr && static_cast<uint64_t>(info.st_size) > max_bytes) {
    too_large_ = true;
    stopped_ = true;
  }
}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

int LineReader::NextByte() {
  const int byte = std::getc(file_);
  if (byte == EOF) return EOF;
  // A file that grew past the bound while being read is as large as one that
  // already was.
  if (bytes_left_ == 0) {
    too_large_ = true;
    stopped_ = true;
    return EOF;
  }
  --bytes_left_;
  return byte;
}

Text LineReader::ReadLine() {
  Text line;
  if (file_ == nullptr || stopped_) return line;
  for (;;) {
    const int byte = NextByte();
    if (byte == EOF || byte == kLineFeed) break;
    if (byte == 0 || byte == kEndOfText) {
      stopped_ = true;
      break;
    }
    line.push_back(static_cast<char>(byte));
    if (byte >= 0x80) {
      const int trail = NextByte();
      if (trail == EOF) break;
      line.push_back(static_cast<char>(trail));
    }
  }
  if (!line.empty() && static_cast<unsigned char>(line.back()) == kCarriageReturn) line.pop_back();
  return line;
}

FileBytes ReadFileBytes(const std::string& path, uint64_t max_bytes) {
  return ReadRegularFile(path, max_bytes, false);
}

FileBytes ReadFileEnd(const std::string& path, uint64_t max_bytes) {
  return ReadRegularFile(path, max_bytes, true);
}

SaveOutcome WriteFileAtomically(const std::string& link_or_path, const Text& bytes,
                                const std::function<void()>& before_rename, FileReaders readers) {
  const std::string path = ResolveLinks(link_or_path);
  mode_t mode = 0666;
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return {false, EISDIR};
    if (S_ISLNK(existing.st_mode)) return {false, ELOOP};
    // The rename would put a file in the place of a device or FIFO, of the
    // system's own when a link leads there.
    if (!S_ISREG(existing.st_mode)) return {false, kNotRegularFileError};
    if (MarkedReadOnly(existing)) return {false, EACCES};
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  if (readers == FileReaders::kOwnerOnly) mode = 0600;

  // Named after the name the caller gave, so a link's writes are cleaned up
  // under that name whatever its target is called.
  const std::string prefix = TempPrefix(link_or_path);
  RemoveStaleTempFiles(DirectoryOf(path), prefix);
  std::string temp_path = JoinPath(DirectoryOf(path), prefix + "XXXXXX");
  const int fd = mkstemp(temp_path.data());
  if (fd < 0) return {false, errno};

  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && before_rename) before_rename();
  if (ok && rename(temp_path.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp_path.c_str());
    return {false, error};
  }
  // Make the rename itself durable.
  const int dir_fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return {true, 0};
}

SaveOutcome AppendToFile(const std::string& path, const Text& bytes, bool on_new_line) {
  // Non-blocking open: a FIFO without a reader fails at once instead of waiting.
  // No link is followed: one in the journal's place could lead to any file.
  const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd = on_new_line ? open(path.c_str(), O_RDWR | flags, 0666) : -1;
  // A file that may be written but not read is taken as ending its line.
  if (fd < 0) fd = open(path.c_str(), O_WRONLY | flags, 0666);
  if (fd < 0) return {false, errno};
  struct stat info {};
  int error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = kNotRegularFileError;
  } else if (!WriteAll(fd,
                       on_new_line && !EndsWithLineFeed(fd, info.st_size) ? "\n" + bytes : bytes)) {
    error = errno;
    const bool taken_back = ftruncate(fd, info.st_size) == 0;
    static_cast<void>(taken_back);  // nothing more to do when even that fails
  }
  close(fd);
  return {error == 0, error};
}

std::vector<FileEntry> ListFiles(const std::string& directory) {
  std::vector<FileEntry> files;
  ForEachEntry(directory, false, [&](const std::string& name, const struct stat& info) {
    if (S_ISREG(info.st_mode)) files.push_back({name, static_cast<uint64_t>(info.st_size)});
  });
  return files;
}

std::vector<std::string> ListFolders(const std::string& directory) {
  std::vector<std::string> folders;
  ForEachEntry(directory, true, [&](const std::string& name, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) folders.push_back(name);
  });
  return folders;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool MakeDirectories(const std::string& directory) {
  for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    const std::string part = directory.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
