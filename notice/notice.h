// The maker's notice: a page to show at start-up and the newest version, with
// the offer to download it when it differs from ours.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "platform/http_client.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "version.h"

namespace notice {

using platform::Text;

inline constexpr const char* kOwnVersion = QUORVIN_VERSION;
inline constexpr const char* kNoticePath = "/zhushou/quorvingg/free.txt";

struct NoticeInfo {
  Text notice_page_url;
  Text download_url;
  Text latest_version;
};

// The notice address on `host`.
std::string NoticeUrl(const std::string& host);

// The body up to its first zero byte, split at "|"; exactly four fields fill
// the notice, any other number leaves it empty.
NoticeInfo ParseNotice(const Text& body);
NoticeInfo FetchNotice(platform::HttpClient& http, const std::string& url);

// The notice arrives unauthenticated over plain HTTP, and the desktop's "open"
// would run a program or open a local file named in it: only web addresses
// without control characters are ever opened.
bool IsWebAddress(const Text& text);

// The first firing of the notice timer: stops it, opens the notice page, waits
// three seconds and offers the download of a different version.
void OfferNoticeAndUpdate(const NoticeInfo& notice, platform::Timer& notice_timer,
                          platform::EventLoop& loop, platform::Shell& shell);

// Reads the notice at start-up on a worker, so that the window need not wait
// on the maker's server, and makes the offer on its own timer (时钟5) once the
// notice is there, two seconds after start at the earliest.
class NoticeWorker final {
 public:
  // First firing of the notice timer after start.
  static constexpr int32_t kFirstOfferMs = 2000;
  // How often the timer looks again for a notice still being read.
  static constexpr int32_t kPollMs = 100;

  // The timer comes from `loop`; `http` and `shell` are borrowed and may be
  // none, as may `url` be empty: then nothing is read, and without a shell
  // nothing is offered.
  NoticeWorker(platform::EventLoop& loop, platform::HttpClient* http, platform::Shell* shell,
               std::string url);
  // A read under way is aborted and waited for: the client's time-out bounds it.
  ~NoticeWorker();
  NoticeWorker(const NoticeWorker&) = delete;
  NoticeWorker& operator=(const NoticeWorker&) = delete;

  platform::Timer& Timer() const { return *timer_; }

 private:
  void TimerFired();

  platform::EventLoop& loop_;
  platform::HttpClient* http_;
  platform::Shell* shell_;
  std::unique_ptr<platform::Timer> timer_;
  std::future<NoticeInfo> fetch_;  // valid while the notice is read
  NoticeInfo notice_;
};

}  // namespace notice
