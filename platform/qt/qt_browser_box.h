// The browser box: a Chromium view whose document window answers to the
// class name browser-automation code looks for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "platform/browser_box.h"

class QLabel;
class QStackedLayout;
class QThreadPool;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;

namespace platform::qt {

class PageBridge;
class RequestWatch;

class QtBrowserBox final : public QWidget, public BrowserBox {
  Q_OBJECT

 public:
  // Where the browser keeps cookies, cache and local storage. A folder of the
  // site keeps the operator's log-in across restarts and moves with the site;
  // off the record keeps nothing on disk, so that tests run side by side.
  struct Storage {
    std::string profile_folder;  // empty: off the record
    static const Storage kOffTheRecord;
  };

  explicit QtBrowserBox(Storage storage, QWidget* parent = nullptr);
  ~QtBrowserBox() override;

  void SetUrl(const Text& url) override;
  WindowHandle Handle() const override;
  std::vector<Text> Redirects() const override { return redirects_; }
  LoadReport LastLoad() const override;
  std::vector<std::string> TakeDialogTexts() override;
  // A renderer silent past its bound is ended (see PageBridge); a load asked
  // while it held the page is asked again of the next one, once.
  std::vector<std::string> TakeRendererEndings() override;
  // Seen from outside the page's scripts: the engine hands over each request
  // before it goes (navigations, forms sent, the page's own fetches), and a
  // navigation's end tells its failure. A background request's answer is
  // never told: this engine keeps it to its developer tools (its console
  // lines for failed resources never reach the page's console). One with no
  // failure seen counts as answered (2xx or 3xx) as far as the box can tell
  // when asked. At most kRequestsKept between two calls: the first ones,
  // which are what a press set off.
  std::optional<std::vector<PageRequest>> TakeRequests() override;
  static constexpr std::size_t kRequestsKept = 50;
  void SetLoadEndedListener(std::function<void()> listener) override {
    load_ended_ = std::move(listener);
  }
  // Asleep, the page is discarded (its renderer ends) after a blank page has
  // taken the back end's place, so that waking loads nothing of the back end
  // but the address asked: the last page's own address is never fetched again.
  void SleepWhenQuiet(int32_t quiet_ms, const Text& wake_address) override;
  // The blank page comes back in a new renderer, the page still hidden.
  void WakeAhead() override;
  // A QWebEnginePage of the box's profile, made for the load and deleted with
  // its answer: the page shown keeps its renderer, sleep and history, and no
  // renderer lingers between two loads aside. Scripts off, so the back end's
  // page can do nothing; whether it asks for a password is read in a world of
  // the tool's own.
  void LoadAside(const Text& address, std::function<void(const AsideReport&)> done) override;
  // Taken here, the picture is written by a thread of the box's own, one
  // picture at a time, so that the pictures never take both cores. None is
  // taken while the page is not on show (another page of the window, or
  // asleep); a minimised window's page is on show.
  bool SavePicture(const std::string& path, std::function<void(bool written)> written) override;
  // The two halves of SavePicture, timed apart by the bench: the box as it is
  // shown now (the page, or the word that it sleeps), on the event loop; and
  // that picture written as a PNG file at `path` whole or not at all, its
  // folder made if missing, on any thread.
  QImage Picture();
  static bool WritePicture(const QImage& picture, const QString& path);
  // How long the box's end waits for pictures still being written; one stuck
  // on a hung disk is left to its thread, never holding up the program's end.
  static constexpr int kPictureWriteBoundMs = 5000;
  bool Asleep() const { return asleep_; }
  // How long a woken page's blank page is waited for before the address asked
  // is loaded all the same.
  static constexpr int kWakeBoundMs = 2000;
  // Shown in the page's place while it sleeps.
  static constexpr char16_t kSleepWord[] =
      u"页面已休眠以节省内存，下一轮采集开始时自动唤醒。\n点击此处或按任意键可立即唤醒。";

  QWebEngineView* View() const { return view_; }
  // Late-bound access to the document shown.
  const std::shared_ptr<PageBridge>& Bridge() const { return bridge_; }

  // The page's own dialogs (alert, confirm, prompt) never wait for anyone:
  // they are answered OK at once, so an unattended cycle is never held up by
  // one, and their last message stays on show in this box until replaced or
  // closed. Empty until a page has opened one.
  QMessageBox* PageMessage() const { return page_message_; }
  static constexpr char16_t kPageMessageTitle[] = u"网页消息";
  // Answered OK at once, `while (confirm(...)) {}` would never end. As browsers
  // do, once a page opens more than kDialogBurstLimit dialogs within
  // kDialogBurstWindowMs, its further ones are answered as cancelled without
  // being shown, until its next load.
  static constexpr int kDialogBurstLimit = 20;
  static constexpr int kDialogBurstWindowMs = 2000;
  // Dialog texts kept for TakeDialogTexts, at most, each cut to a length: a
  // page alerting all night long between two steps is not kept whole.
  static constexpr std::size_t kDialogTextsKept = 20;
  static constexpr int kDialogTextChars = 500;

 protected:
  // Asleep, a key pressed anywhere in the window wakes the page.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPageMessage(const QString& text);
  void FollowRedirects();
  void FollowLoads();
  void KeepDialogText(const QString& text);
  void RendererEnding(qint64 silent_ms);
  void Sleep();
  void Discard();
  void Wake();
  void WakeByHand();
  void LoadWokenAsked();
  // A load or navigation of the blank page that sleep and waking bring, not
  // asked through SetUrl: none of the back end's, so nobody hears of it.
  bool IsOwnBlank(const QUrl& url) const;

  QPointer<QMessageBox> page_message_;
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QStackedLayout* stack_ = nullptr;  // the view, or the sleep word
  QLabel* sleep_word_ = nullptr;
  QTimer* quiet_timer_ = nullptr;
  QTimer* wake_timer_ = nullptr;  // bounds the wait for a woken page's blank page
  bool asleep_ = false;
  bool ever_slept_ = false;
  bool woken_asked_pending_ = false;  // woken, the address asked not yet loaded
  // Asleep, whether the renderer was started again ahead of the next load.
  enum class WakingAhead { kNo, kStarting, kReady };
  WakingAhead waking_ahead_ = WakingAhead::kNo;
  // What LastLoad shows while asleep: the page the box went to sleep on.
  QString slept_address_;
  QString slept_title_;
  QUrl wake_address_;  // what waking by hand loads
  std::shared_ptr<PageBridge> bridge_;
  std::vector<Text> redirects_;
  LoadReport::Phase load_phase_ = LoadReport::Phase::kNone;
  int http_status_ = 0;
  QElapsedTimer load_clock_;  // from the latest ask, or the page's own navigation
  qint64 load_ms_ = 0;        // how long the latest ended load took
  std::vector<std::string> dialog_texts_;
  std::vector<std::string> renderer_endings_;
  RequestWatch* request_watch_ = nullptr;
  QUrl asked_;               // the latest address asked through SetUrl
  bool asked_ended_ = true;  // its load has ended (or it was never asked)
  bool ask_again_ = false;   // the renderer going now was ended while it loaded
  std::function<void()> load_ended_;
  std::unique_ptr<QThreadPool> picture_writer_;
};

}  // namespace platform::qt
