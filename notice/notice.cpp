/*
 * Fetches the notice and acts on it. ParseNotice turns a body into a page address, a download
 * address and a version. OfferNoticeAndUpdate opens the page, waits, then asks about a download.
 * NoticeWorker starts the fetch on another thread when constructed. Its timer then polls that
 * fetch on the event loop, and the offer is made from the first firing that finds the fetch done.
 */
#include "notice/notice.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace notice {
namespace {

constexpr int32_t kPageToOfferDelayMs = 3000;

void OpenWebAddress(platform::Shell& shell, const Text& address) {
  if (IsWebAddress(address)) shell.ShellOpen(address);
}

bool StartsWithFolded(const Text& text, const Text& prefix) {
  // Only the prefix's length of text is folded, and the prefix is compared as given, so the prefix
  // must be lowercase.
  return text.size() >= prefix.size() &&
         platform::FoldLower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::string NoticeUrl(const std::string& host) { return "http://" + host + kNoticePath; }

NoticeInfo ParseNotice(const Text& body) {
  // When there is no zero byte, find returns npos and substr keeps the whole body.
  const Text text = body.substr(0, body.find('\0'));
  const std::vector<Text> fields = platform::SplitFields(text, '|');
  // Field 0 is ignored. For example, "x|a|b|1.2" fills all three fields, while "a|b|1.2" leaves
  // all three empty.
  if (fields.size() != 4) return {};
  return {fields[1], fields[2], fields[3]};
}

NoticeInfo FetchNotice(platform::HttpClient& http, const std::string& url) {
  return ParseNotice(http.Get(url));
}

bool IsWebAddress(const Text& text) {
  if (!StartsWithFolded(text, "http://") && !StartsWithFolded(text, "https://")) return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

void OfferNoticeAndUpdate(const NoticeInfo& notice, platform::Timer& notice_timer,
                          platform::EventLoop& loop, platform::Shell& shell) {
  // The timer is stopped first so that it cannot fire again during the pumping delay.
  platform::SetTimerPeriod(notice_timer, 0);
  OpenWebAddress(shell, notice.notice_page_url);
  loop.PumpingDelay(kPageToOfferDelayMs);
  // A quit asked for during the wait skips the offer.
  if (loop.QuitRequested()) return;
  // Any version that is not empty and differs from ours makes the offer, whether it is older or
  // newer.
  if (notice.latest_version.empty() || notice.latest_version == kOwnVersion) return;
  const platform::MessageBoxAnswer answer = loop.ShowMessageBox(
      "发现新版本，是否下载更新？", Text("更新提示："), platform::MessageBoxButtons::kYesNo);
  if (answer == platform::MessageBoxAnswer::kYes) OpenWebAddress(shell, notice.download_url);
}

NoticeWorker::NoticeWorker(platform::EventLoop& loop, platform::HttpClient* http,
                           platform::Shell* shell, std::string url)
    : loop_(loop), http_(http), shell_(shell) {
  // The timer is made even when nothing will be fetched, so Timer() always has one to return.
  timer_ = loop_.CreateTimer([this] { TimerFired(); });
  platform::SetTimerPeriod(*timer_, kFirstOfferMs);
  // With no client or no address, fetch_ stays invalid. The first firing then offers an empty
  // notice_, which opens nothing.
  if (http_ == nullptr || url.empty()) return;
  fetch_ = std::async(std::launch::async,
                      [&http = *http_, url = std::move(url)] { return FetchNotice(http, url); });
}

NoticeWorker::~NoticeWorker() {
  if (fetch_.valid()) {
    http_->Abort();
    fetch_.wait();
  }
}

void NoticeWorker::TimerFired() {
  if (fetch_.valid()) {
    // The client's time-out bounds this wait.
    if (fetch_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // If the fetch is not ready, the timer is re-armed at kPollMs and looks again.
      platform::SetTimerPeriod(*timer_, kPollMs);
      return;
    }
    // get leaves fetch_ invalid, so later firings and the destructor skip it.
    notice_ = fetch_.get();
  }
  if (shell_ != nullptr) {
    OfferNoticeAndUpdate(notice_, *timer_, loop_, *shell_);
  } else {
    platform::SetTimerPeriod(*timer_, 0);
  }
}

}  // namespace notice
