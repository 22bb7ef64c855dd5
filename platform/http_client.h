// Reads a whole remote file with one GET request.
#pragma once

#include <string>

#include "platform/text.h"

namespace platform {

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The response body whatever the status; empty when the request fails or
  // the body is larger than the client takes.
  virtual Text Get(const std::string& url) = 0;
  // From another thread: the request under way, and every later one, ends at
  // once with the empty result (a program that is ending need not wait).
  virtual void Abort() {}
};

}  // namespace platform
