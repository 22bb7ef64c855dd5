#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  const std::string path(buffer, static_cast<std::size_t>(length));
  if (path.find('/') == std::string::npos) return {};
  return DirectoryOf(path);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AbsolutePath(const std::string& path, const std::string& working_directory) {
  // Without a working directory a relative path stays relative: never the root's.
  if (path.empty() || path.front() == '/' || working_directory.empty()) return path;
  return JoinPath(working_directory, path);
}

std::string UserDataDirectory(const std::string& application, const std::string& xdg_data_home,
                              const std::string& home) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  if (!xdg_data_home.empty() && xdg_data_home.front() == '/') {
    return JoinPath(xdg_data_home, application);
  }
  if (!home.empty() && home.front() == '/') {
    return JoinPath(JoinPath(home, ".local/share"), application);
  }
  return {};
}

std::string UserDataDirectory(const std::string& application) {
  const char* xdg_data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  return UserDataDirectory(application, xdg_data_home != nullptr ? xdg_data_home : "",
                           home != nullptr ? home : "");
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool IsWritableDirectory(const std::string& directory) {
  struct stat status {};
  return !directory.empty() && stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         access(directory.c_str(), W_OK | X_OK) == 0;
}

bool IsAbsentOrReadableDirectory(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISDIR(info.st_mode) && access(path.c_str(), R_OK | X_OK) == 0;
}

std::string ResolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace platform
