// Runs a piece of a test in a child process, for what must not touch the test
// itself: a dropped privilege, a resource limit, a call that might block.
#pragma once

#include <functional>

namespace test_support {

// `body`'s exit code, or -1 when the child was killed; a watchdog turns a
// blocking call into a failure instead of a hang.
int ExitCodeInChild(const std::function<int()>& body);

// Root writes into any folder, so a refused write runs as "nobody"; false when
// that cannot be done.
bool DropRoot();

// Writes stop after `bytes` bytes, as on a full disk; false when the limit
// cannot be set.
bool LimitFileSize(long bytes);

}  // namespace test_support
