// Paths of the system the tool runs on; implemented for each system in a
// folder of its own (posix/).
#pragma once

#include <string>

namespace platform {

// Directory holding the running executable, without a trailing separator;
// empty when it cannot be determined.
std::string ExecutableDirectory();

// `directory` joined with `name` by one separator.
std::string JoinPath(const std::string& directory, const std::string& name);

// The directory part of `path`: "." for a bare name, the root for a name in it.
std::string DirectoryOf(const std::string& path);

// The last part of `path`, after its last separator.
std::string NameOf(const std::string& path);

// `path` made absolute against `working_directory`; an absolute path as it is,
// and a relative one too when `working_directory` is empty.
std::string AbsolutePath(const std::string& path, const std::string& working_directory);

// The folder for per-user data of `application`: under $XDG_DATA_HOME when
// that is an absolute path, else under $HOME/.local/share; empty when neither
// names an absolute folder. `xdg_data_home` and `home` are those variables.
std::string UserDataDirectory(const std::string& application, const std::string& xdg_data_home,
                              const std::string& home);

// The same, from this process's environment.
std::string UserDataDirectory(const std::string& application);

// The working directory of this process; empty when it cannot be determined.
std::string CurrentDirectory();

// True when `directory` is a directory this process may create files in.
bool IsWritableDirectory(const std::string& directory);

// True when nothing is at `path`, or a directory this process may list and
// read files in: false when what is there cannot be read.
bool IsAbsentOrReadableDirectory(const std::string& path);

// `path` absolute, with every symbolic link, "." and ".." resolved; empty when
// it does not exist or cannot be resolved.
std::string ResolvedPath(const std::string& path);

}  // namespace platform
