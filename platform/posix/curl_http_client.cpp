#include "platform/posix/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace platform::posix {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The answer's first `limit` bytes. Past them a GET fails, while a POST reads
// and drops the rest (a long answer is no failure).
struct Body {
  std::string bytes;
  std::size_t limit;
  bool fail_past_limit;
  bool too_large = false;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* context) {
  auto* body = static_cast<Body*>(context);
  const std::size_t length = size * count;
  const std::size_t room = body->limit - std::min(body->limit, body->bytes.size());
  if (length > room) {
    body->too_large = true;
    // Returning less than was handed over makes libcurl stop reading.
    if (body->fail_past_limit) return 0;
  }
  body->bytes.append(data, std::min(room, length));
  return length;
}

// Ends the transfer once `stop` is true; libcurl asks at least once a second.
int StopWhenSet(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// What a GET and a POST share: `url` fetched by http or https alone with
// `headers`, its answer into `body`, in `bound_ms` (`connect_ms` of them to
// connect), and with `stop` (if any) ending it early.
CURLcode Perform(CURL* handle, const std::string& url, std::initializer_list<std::string> headers,
                 const char* user_agent, long connect_ms, long bound_ms, Body* body,
                 const std::atomic<bool>* stop) {
  curl_slist* raw_headers = nullptr;
  for (const std::string& header : headers) {
    raw_headers = curl_slist_append(raw_headers, header.c_str());
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(raw_headers,
                                                                    curl_slist_free_all);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, raw_headers);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, bound_ms);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, body);
  if (stop != nullptr) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenSet);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
  }
  return curl_easy_perform(handle);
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
  Body body{{}, limits_.max_body_bytes, true};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  const CURLcode result =
      Perform(handle, url, {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"},
              kUserAgent, limits_.connect_timeout_ms, limits_.total_timeout_ms, &body, &aborted_);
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
  Body kept{{}, request.answer_bytes, false};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // No "100-continue" wait before the body.
  const CURLcode result =
      Perform(handle, request.url, {"Content-Type: " + request.content_type, "Expect:"},
              request.user_agent.c_str(), request.bound_ms, request.bound_ms, &kept, request.stop);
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
