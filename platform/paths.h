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

}  // namespace platform
