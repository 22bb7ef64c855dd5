#include "platform/posix/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace platform::posix {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

struct Body {
  Text bytes;
  std::size_t limit;
  bool too_large = false;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* context) {
  auto* body = static_cast<Body*>(context);
  const std::size_t length = size * count;
  if (body->bytes.size() + length > body->limit) {
    // Returning less than was handed over makes libcurl stop reading.
    body->too_large = true;
    return 0;
  }
  body->bytes.append(data, length);
  return length;
}

// A POST's answer: its first bytes kept, the rest read and dropped (a long
// answer is no failure).
struct Kept {
  std::string bytes;
  std::size_t limit;
};

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* context) {
  auto* kept = static_cast<Kept*>(context);
  const std::size_t length = size * count;
  const std::size_t room = kept->limit - std::min(kept->limit, kept->bytes.size());
  kept->bytes.append(data, std::min(room, length));
  return length;
}

int StopWhenSet(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// The transfer of `handle` fails soon after `stop` becomes true (libcurl asks
// at least once a second); `stop` must outlive the transfer.
void StopTransferWhenSet(CURL* handle, const std::atomic<bool>& stop) {
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenSet);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stop));
}

// libcurl's global set-up, once per program, before any handle is made (and
// so before any worker thread makes one).
void InitialiseOnce() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Limits{}) {}

CurlHttpClient::CurlHttpClient(Limits limits) : limits_(limits) { InitialiseOnce(); }

void CurlHttpClient::Abort() { aborted_ = true; }

Text CurlHttpClient::Get(const std::string& url) {
  if (aborted_) return {};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {};
  curl_slist* raw_headers = nullptr;
  for (const char* header : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"}) {
    raw_headers = curl_slist_append(raw_headers, header);
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers,
                                                                      curl_slist_free_all);
  Body body{{}, limits_.max_body_bytes};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits_.connect_timeout_ms);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits_.total_timeout_ms);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  StopTransferWhenSet(handle, aborted_);
  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK || body.too_large) return {};
  return body.bytes;
}

HttpAnswer CurlHttpClient::Post(const HttpPost& request) {
  HttpAnswer answer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    answer.error = "cannot start a request";
    return answer;
  }
  curl_slist* raw_headers =
      curl_slist_append(nullptr, ("Content-Type: " + request.content_type).c_str());
  // No "100-continue" wait before the body.
  raw_headers = curl_slist_append(raw_headers, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers,
                                                                      curl_slist_free_all);
  Kept kept{{}, request.answer_bytes};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.bound_ms));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.bound_ms));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (request.stop != nullptr) StopTransferWhenSet(handle, *request.stop);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &kept);
  const CURLcode result = curl_easy_perform(handle);
  if (result == CURLE_OPERATION_TIMEDOUT) {
    answer.timed_out = true;
    answer.error = "timed out";
  } else if (result != CURLE_OK) {
    // libcurl's own words for the code: they never hold the address.
    answer.error = curl_easy_strerror(result);
  } else {
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(kept.bytes);
  }
  return answer;
}

}  // namespace platform::posix
