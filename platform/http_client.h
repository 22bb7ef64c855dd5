// HTTP as the tool needs it: a whole remote file with one GET (the start-up
// notice), and one bounded POST (an alert webhook). One client serves both.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/text.h"

namespace platform {

// One POST. Redirects are never followed: a POST handed on to another host
// would take the body where its sender did not send it.
struct HttpPost {
  std::string url;  // http:// or https://
  std::string content_type;
  std::string body;
  std::string user_agent;
  int bound_ms = 10000;             // for the connection and the whole exchange
  std::size_t answer_bytes = 4096;  // kept of the answer; the rest is read and dropped
  // The request ends soon after this becomes true (from another thread); it
  // must outlive the call. None: runs to its bound.
  const std::atomic<bool>* stop = nullptr;
};

// What one POST came to.
struct HttpAnswer {
  long status = 0;         // 0: no answer
  bool timed_out = false;  // no answer within the bound
  std::string error;       // why there was no answer; never holds the address
  std::string body;        // the answer's first bytes
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The response body whatever the status; empty when the request fails or
  // the body is larger than the client takes.
  virtual Text Get(const std::string& url) = 0;
  // Safe from several threads at once.
  virtual HttpAnswer Post(const HttpPost& request) = 0;
  // From another thread: the GET under way, and every later one, ends at
  // once with the empty result (a program that is ending need not wait).
  virtual void Abort() {}
};

}  // namespace platform
