// The HTTP client over libcurl, with libcurl's one global set-up: an HTTP/1.0
// GET that any cache must pass by, and a POST that follows no redirect; proxies
// from the environment, bounded in time and in size.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/http_client.h"

namespace platform::posix {

class CurlHttpClient final : public HttpClient {
 public:
  // Of a GET.
  struct Limits {
    long connect_timeout_ms = 5000;
    long total_timeout_ms = 10000;
    std::size_t max_body_bytes = 64 * 1024;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Limits limits);

  Text Get(const std::string& url) override;
  HttpAnswer Post(const HttpPost& request) override;
  void Abort() override;

 private:
  Limits limits_;
  std::atomic<bool> aborted_{false};
};

}  // namespace platform::posix
