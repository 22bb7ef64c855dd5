#include "platform/qt/qt_browser_box.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMutex>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "platform/qt/page_bridge.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_tree.h"

// How long each load of the main frame took; off by default.
Q_LOGGING_CATEGORY(lcLoad, "quorvin.load", QtWarningMsg)

namespace platform::qt {
namespace {

const QUrl& BlankUrl() {
  static const QUrl blank(QStringLiteral("about:blank"));
  return blank;
}

// How a load that ended (succeeded or failed) came out, with the refusing
// answer's status put in `http_status`.
LoadReport::Phase EndedPhase(const QWebEngineLoadingInfo& info, int& http_status) {
  if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
    return LoadReport::Phase::kFinished;
  }
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
    http_status = info.errorCode();
    return LoadReport::Phase::kHttpError;
  }
  return LoadReport::Phase::kNetworkError;
}

// The back end's pages drive themselves with script timers, and the tool runs
// them while its window is minimised or shows the other tab page. Chromium
// throttles a hidden page's timers down to once a minute, so hiding the view
// never tells the page: only going to sleep does.
class AlwaysShownView : public QWebEngineView {
 public:
  using QWebEngineView::QWebEngineView;

 protected:
  void hideEvent(QHideEvent* event) override { QWidget::hideEvent(event); }
};

}  // namespace

// The requests of the box's page alone: set on the page, not the profile, so
// that another page of the same profile is never counted. The engine may call
// it off the event loop's thread, hence the lock.
class RequestWatch : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    using Info = QWebEngineUrlRequestInfo;
    PageRequest request;
    switch (info.resourceType()) {
      case Info::ResourceTypeMainFrame:
        // A redirect is the same request going on: its answer is the first's.
        if (info.navigationType() == Info::NavigationTypeRedirect) return;
        request.kind = info.navigationType() == Info::NavigationTypeFormSubmitted
                           ? PageRequest::Kind::kForm
                           : PageRequest::Kind::kNavigation;
        break;
      case Info::ResourceTypeXhr:  // fetch() too
      case Info::ResourceTypePing: request.kind = PageRequest::Kind::kBackground; break;
      default:
        // A page's images, scripts and styles come with the page; they are
        // not what anyone's action set off.
        return;
    }
    if (info.requestUrl().scheme() == QStringLiteral("about")) return;
    request.method = info.requestMethod().toStdString();
    request.address = info.requestUrl().toString(QUrl::FullyEncoded).toStdString();
    const QMutexLocker lock(&mutex_);
    if (seen_.size() < QtBrowserBox::kRequestsKept) seen_.push_back(std::move(request));
  }

  std::vector<PageRequest> Take() {
    const QMutexLocker lock(&mutex_);
    return std::exchange(seen_, {});
  }

  // The latest navigation or form still without a failure, marked with one
  // by `fail`.
  template <typename Mark>
  void FailNavigation(Mark fail) {
    const QMutexLocker lock(&mutex_);
    for (auto request = seen_.rbegin(); request != seen_.rend(); ++request) {
      if (!request->Refused() && request->kind != PageRequest::Kind::kBackground) {
        fail(*request);
        return;
      }
    }
  }

 private:
  QMutex mutex_;
  std::vector<PageRequest> seen_;
};

namespace {

// A modal dialog would run its own event loop inside whatever the tool was
// doing, and the cycle would wait there until someone came to press OK.
class UnattendedPage : public QWebEnginePage {
 public:
  // `show` puts a text on show; `keep` hears each admitted dialog's message.
  UnattendedPage(QWebEngineProfile* profile, QObject* parent,
                 std::function<void(const QString&)> show, std::function<void(const QString&)> keep)
      : QWebEnginePage(profile, parent), show_(std::move(show)), keep_(std::move(keep)) {
    clock_.start();
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
      recent_dialogs_.clear();
      silenced_ = false;
    });
  }

 protected:
  void javaScriptAlert(const QUrl&, const QString& message) override { Answer(message, message); }
  bool javaScriptConfirm(const QUrl&, const QString& message) override {
    return Answer(message, message + QString::fromUtf16(kAnsweredOk));
  }
  bool javaScriptPrompt(const QUrl&, const QString& message, const QString& default_value,
                        QString* result) override {
    if (!Answer(message, message + QString::fromUtf16(kAnsweredOk))) return false;
    if (result != nullptr) *result = default_value;
    return true;
  }

 private:
  // Keeps the dialog's message and puts `shown` on show. False once the page
  // has opened dialogs in a burst: the dialog is then answered as cancelled,
  // unshown.
  bool Answer(const QString& message, const QString& shown) {
    if (silenced_) return false;
    const qint64 now = clock_.elapsed();
    while (!recent_dialogs_.empty() &&
           now - recent_dialogs_.front() >= QtBrowserBox::kDialogBurstWindowMs) {
      recent_dialogs_.pop_front();
    }
    recent_dialogs_.push_back(now);
    if (recent_dialogs_.size() <= static_cast<std::size_t>(QtBrowserBox::kDialogBurstLimit)) {
      keep_(message);
      show_(shown);
      return true;
    }
    silenced_ = true;
    recent_dialogs_.clear();
    show_(QString::fromUtf16(kSilenced));
    return false;
  }

  static constexpr char16_t kAnsweredOk[] = u"\n\n（已自动回答“确定”，采集照常进行。）";
  static constexpr char16_t kSilenced[] =
      u"此页面短时间内弹出的对话框过多，其后的对话框一律自动取消、不再显示，直到页面重新载入。";
  std::function<void(const QString&)> show_;
  std::function<void(const QString&)> keep_;
  QElapsedTimer clock_;
  std::deque<qint64> recent_dialogs_;  // when each dialog of the last window came
  bool silenced_ = false;
};

// The word shown while the page sleeps: a click on it wakes the page. It takes
// the focus from the sleeping page, so that a key meant for the page lands on
// it (keys are heard by the box's event filter).
class SleepWord : public QLabel {
 public:
  SleepWord(const QString& text, QWidget* parent, std::function<void()> wake)
      : QLabel(text, parent), wake_(std::move(wake)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* /*event*/) override { wake_(); }

 private:
  std::function<void()> wake_;
};

}  // namespace

const QtBrowserBox::Storage QtBrowserBox::Storage::kOffTheRecord{};

QtBrowserBox::QtBrowserBox(Storage storage, QWidget* parent)
    : QWidget(parent), picture_writer_(std::make_unique<QThreadPool>()) {
  picture_writer_->setMaxThreadCount(1);
  if (storage.profile_folder.empty()) {
    profile_ = new QWebEngineProfile(this);
  } else {
    const QString folder = PathToQString(storage.profile_folder);
    // Qt 6.4 has no way to name the folder before the profile exists, and
    // writes a stray user_prefs.json (a media device salt, nothing of the
    // site) under the per-user default path on construction.
    profile_ = new QWebEngineProfile(QStringLiteral("browser-box"), this);
    profile_->setPersistentStoragePath(folder);
    profile_->setCachePath(QDir(folder).filePath(QStringLiteral("cache")));
    // Back ends keep their log-in in session cookies, which Chromium would drop
    // at every exit: the operator logs in once, not at each start.
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  }
  view_ = new AlwaysShownView(this);
  view_->setPage(new UnattendedPage(
      profile_, view_, [this](const QString& text) { ShowPageMessage(text); },
      [this](const QString& text) { KeepDialogText(text); }));
  request_watch_ = new RequestWatch(this);
  view_->page()->setUrlRequestInterceptor(request_watch_);
  SetWindowClassName(view_, kBrowserServerClassName);
  bridge_ = PageBridge::Attach(view_->page());
  bridge_->SetRendererEndingListener([this](qint64 silent_ms) { RendererEnding(silent_ms); });
  FollowRedirects();
  FollowLoads();
  SetDocumentProvider(view_, [bridge = std::weak_ptr<PageBridge>(bridge_)](int timeout_ms) {
    auto alive = bridge.lock();
    return alive ? alive->Document(timeout_ms) : ComObject();
  });

  quiet_timer_ = new QTimer(this);
  quiet_timer_->setSingleShot(true);
  connect(quiet_timer_, &QTimer::timeout, this, &QtBrowserBox::Sleep);
  wake_timer_ = new QTimer(this);
  wake_timer_->setSingleShot(true);
  connect(wake_timer_, &QTimer::timeout, this, &QtBrowserBox::LoadWokenAsked);

  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(view_);
}

QtBrowserBox::~QtBrowserBox() {
  // A write holds its picture and path alone, nothing of the box.
  if (!picture_writer_->waitForDone(kPictureWriteBoundMs)) (void)picture_writer_.release();
  view_->page()->setUrlRequestInterceptor(nullptr);
  // A page must go before its profile, or Chromium keeps the profile alive:
  // the pages aside as well.
  qDeleteAll(findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly));
  bridge_.reset();
  delete view_;
  view_ = nullptr;
}

void QtBrowserBox::SetUrl(const Text& url) {
  if (url.empty()) return;
  // Asked is loading, even before the engine says it started.
  load_phase_ = LoadReport::Phase::kLoading;
  http_status_ = 0;
  load_clock_.start();
  asked_ = QUrl::fromUserInput(ToQString(url));
  asked_ended_ = false;
  ask_again_ = false;
  quiet_timer_->stop();
  if (asleep_) Wake();
  // Loaded once the woken page's blank one has ended.
  if (woken_asked_pending_) return;
  view_->setUrl(asked_);
}

void QtBrowserBox::SleepWhenQuiet(int32_t quiet_ms, const Text& wake_address) {
  wake_address_ = QUrl::fromUserInput(ToQString(wake_address));
  if (!asleep_) quiet_timer_->start(std::max(0, quiet_ms));
}

void QtBrowserBox::WakeByHand() {
  if (!asleep_) return;
  // With nothing else to show, the page slept on is better than a blank one.
  SetUrl(FromQString((wake_address_.isEmpty() ? asked_ : wake_address_).toString()));
}

bool QtBrowserBox::eventFilter(QObject* watched, QEvent* event) {
  // Watched only while asleep. The key still goes where it was going: a
  // button that had the focus hears it as ever.
  if (event->type() == QEvent::KeyPress && sleep_word_ != nullptr && sleep_word_->isVisible() &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()) {
    WakeByHand();
  }
  return QWidget::eventFilter(watched, event);
}

void QtBrowserBox::Sleep() {
  if (asleep_ || load_phase_ == LoadReport::Phase::kLoading) return;
  slept_address_ = view_->url().toString(QUrl::FullyEncoded);
  slept_title_ = view_->title();
  asleep_ = true;
  ever_slept_ = true;
  waking_ahead_ = WakingAhead::kNo;
  if (sleep_word_ == nullptr) {
    sleep_word_ = new SleepWord(QString::fromUtf16(kSleepWord), this, [this] { WakeByHand(); });
    sleep_word_->setObjectName(QStringLiteral("页面休眠提示"));
    sleep_word_->setAlignment(Qt::AlignCenter);
    sleep_word_->setWordWrap(true);
    sleep_word_->setStyleSheet(QStringLiteral("background: #f4f4f4; color: #555;"));
    stack_->addWidget(sleep_word_);
  }
  stack_->setCurrentWidget(sleep_word_);
  QCoreApplication::instance()->installEventFilter(this);
  // Discarding keeps the page's history, and bringing a discarded page back
  // reloads its latest entry: that must be a blank page, not a back-end
  // address whose load does work on the server (the home page's generation).
  view_->setUrl(BlankUrl());
}

void QtBrowserBox::Discard() {
  QWebEnginePage* page = view_->page();
  // Only a page that is not shown may be discarded.
  page->setVisible(false);
  page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
  qCDebug(lcLoad) << "asleep, page" << page->lifecycleState();
}

void QtBrowserBox::WakeAhead() {
  if (!asleep_ || waking_ahead_ != WakingAhead::kNo) return;
  waking_ahead_ = WakingAhead::kStarting;
  view_->page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

void QtBrowserBox::Wake() {
  asleep_ = false;
  QCoreApplication::instance()->removeEventFilter(this);
  stack_->setCurrentWidget(view_);
  const bool blank_loaded = waking_ahead_ == WakingAhead::kReady;
  waking_ahead_ = WakingAhead::kNo;
  view_->page()->setVisible(true);
  if (blank_loaded) return;
  // Active again, the blank page comes back in a new renderer. The address
  // asked waits for it: a load that overlaps the blank one is never reported
  // as ended.
  woken_asked_pending_ = true;
  wake_timer_->start(kWakeBoundMs);
}

void QtBrowserBox::LoadWokenAsked() {
  if (!woken_asked_pending_) return;
  woken_asked_pending_ = false;
  wake_timer_->stop();
  view_->setUrl(asked_);
}

bool QtBrowserBox::IsOwnBlank(const QUrl& url) const {
  return ever_slept_ && url == BlankUrl() && asked_ != BlankUrl();
}

void QtBrowserBox::RendererEnding(qint64 silent_ms) {
  // A load asked while the renderer held the page dies with it; the cycle's
  // next press needs that page, not a dead one.
  ask_again_ = !asked_ended_ && load_phase_ == LoadReport::Phase::kLoading;
  std::string why = "silent for " + std::to_string((silent_ms + 500) / 1000) + " s";
  if (ask_again_) why += ", load asked again: " + asked_.toString(QUrl::FullyEncoded).toStdString();
  if (renderer_endings_.size() < kDialogTextsKept) renderer_endings_.push_back(std::move(why));
}

std::vector<std::string> QtBrowserBox::TakeRendererEndings() {
  return std::exchange(renderer_endings_, {});
}

void QtBrowserBox::ShowPageMessage(const QString& text) {
  // One box, its text replaced: a page that alerts every second must not
  // pile up windows over a night.
  if (!page_message_) {
    page_message_ = new QMessageBox(QMessageBox::Information, QString::fromUtf16(kPageMessageTitle),
                                    QString(), QMessageBox::Ok, window());
    page_message_->setWindowModality(Qt::NonModal);
    page_message_->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  }
  page_message_->setText(text);
  page_message_->show();
  page_message_->raise();
}

void QtBrowserBox::LoadAside(const Text& address, std::function<void(const AsideReport&)> done) {
  auto* page = new QWebEnginePage(profile_, this);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
  struct Aside {
    AsideReport report;
    QElapsedTimer clock;
    bool told = false;
    std::function<void(const AsideReport&)> done;
  };
  auto aside = std::make_shared<Aside>();
  aside->report.load.phase = LoadReport::Phase::kLoading;
  aside->done = std::move(done);
  aside->clock.start();
  // Told once, from the loop; the page goes with it.
  const auto tell = [page, aside] {
    if (aside->told) return;
    aside->told = true;
    aside->report.load.address_shown = page->url().toString(QUrl::FullyEncoded).toStdString();
    aside->report.load.title = page->title().toStdString();
    if (aside->report.load.phase == LoadReport::Phase::kLoading) {
      aside->report.load.load_ms = aside->clock.elapsed();
    }
    page->deleteLater();
    aside->done(aside->report);
  };
  auto* bound = new QTimer(page);
  bound->setSingleShot(true);
  connect(bound, &QTimer::timeout, page, tell);
  bound->start(kAsideBoundMs);
  connect(page, &QWebEnginePage::navigationRequested, page,
          [aside](QWebEngineNavigationRequest& request) {
            if (request.isMainFrame() &&
                request.navigationType() == QWebEngineNavigationRequest::RedirectNavigation) {
              aside->report.redirects.push_back(
                  FromQString(request.url().toString(QUrl::FullyEncoded)));
            }
          });
  connect(page, &QWebEnginePage::loadingChanged, page,
          [page, aside, tell](const QWebEngineLoadingInfo& info) {
            using Phase = LoadReport::Phase;
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
                info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
              return;
            }
            aside->report.load.phase = EndedPhase(info, aside->report.load.http_status);
            aside->report.load.load_ms = aside->clock.elapsed();
            if (aside->report.load.phase == Phase::kNetworkError) {
              tell();
              return;
            }
            // Laid out, as the cycle's own check counts an input: one hidden
            // measures nothing.
            page->runJavaScript(
                QStringLiteral("Array.prototype.some.call(document.querySelectorAll("
                               "'input[type=password]'), function (e) {"
                               " return e.offsetWidth > 0 || e.offsetHeight > 0; })"),
                QWebEngineScript::ApplicationWorld, [aside, tell](const QVariant& shown) {
                  aside->report.visible_password_input = shown.toBool();
                  tell();
                });
          });
  connect(page, &QWebEnginePage::renderProcessTerminated, page, [aside, tell] {
    aside->report.load.phase = LoadReport::Phase::kRendererGone;
    aside->report.load.load_ms = aside->clock.elapsed();
    tell();
  });
  page->load(QUrl::fromUserInput(ToQString(address)));
}

QImage QtBrowserBox::Picture() { return grab().toImage(); }

bool QtBrowserBox::WritePicture(const QImage& picture, const QString& path) {
  if (picture.isNull() || !QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // Whole or not at all: a cut file would show as a broken picture.
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
}

bool QtBrowserBox::SavePicture(const std::string& path, std::function<void(bool written)> written) {
  // Behind another page of the window (or the word that it sleeps) the view
  // draws nothing, and its grab is blank: no picture rather than a wrong one.
  if (!view_->isVisible()) return false;
  picture_writer_->start(
      [picture = Picture(), path = PathToQString(path), written = std::move(written)] {
        const bool ok = WritePicture(picture, path);
        if (written) written(ok);
      });
  return true;
}

void QtBrowserBox::FollowRedirects() {
  // A back end that lost the session sends its pages on to the login page;
  // only the main frame's navigations say where the page went.
  connect(view_->page(), &QWebEnginePage::navigationRequested, this,
          [this](QWebEngineNavigationRequest& request) {
            if (!request.isMainFrame() || IsOwnBlank(request.url())) return;
            if (request.navigationType() != QWebEngineNavigationRequest::RedirectNavigation) {
              redirects_.clear();
              return;
            }
            redirects_.push_back(FromQString(request.url().toString(QUrl::FullyEncoded)));
          });
}

void QtBrowserBox::FollowLoads() {
  QWebEnginePage* page = view_->page();
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    using Phase = LoadReport::Phase;
    if (IsOwnBlank(info.url())) {
      if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
      if (asleep_) {
        if (waking_ahead_ != WakingAhead::kNo) {
          waking_ahead_ = WakingAhead::kReady;
        } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
          Discard();
        }
      } else {
        LoadWokenAsked();
      }
      return;
    }
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        // The page's own navigation is no quiet.
        quiet_timer_->stop();
        // A navigation of the page's own (a form sent, a link) was asked by no one here.
        if (load_phase_ != Phase::kLoading) load_clock_.start();
        load_phase_ = Phase::kLoading;
        http_status_ = 0;
        return;
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Nothing here stops a load but the next one, which reports for itself.
        return;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
      case QWebEngineLoadingInfo::LoadFailedStatus:
        // Failed for the renderer ended under it: asked again below.
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && ask_again_) return;
        load_phase_ = EndedPhase(info, http_status_);
        break;
    }
    if (load_phase_ == Phase::kHttpError || load_phase_ == Phase::kNetworkError) {
      // The page's latest navigation is the one that failed, wherever its
      // redirects took it.
      request_watch_->FailNavigation([&](PageRequest& request) {
        request.http_status = http_status_;
        if (load_phase_ == Phase::kNetworkError) {
          request.network_error = info.errorString().toStdString();
          if (request.network_error.empty()) request.network_error = "net::ERROR";
        }
      });
    }
    load_ms_ = load_clock_.isValid() ? load_clock_.elapsed() : 0;
    asked_ended_ = true;
    qCDebug(lcLoad) << "load ended:" << info.status() << load_ms_ << "ms" << info.url();
    if (load_ended_) load_ended_();
  });
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            // Asleep, the renderer is ended on purpose.
            if (status == QWebEnginePage::NormalTerminationStatus || asleep_) return;
            if (ask_again_) {
              // Still loading, as far as anyone asking can tell; a fresh
              // renderer comes with the load.
              QTimer::singleShot(0, this, [this] {
                ask_again_ = false;
                view_->setUrl(asked_);
              });
              return;
            }
            load_phase_ = LoadReport::Phase::kRendererGone;
            load_ms_ = load_clock_.isValid() ? load_clock_.elapsed() : 0;
            if (load_ended_) load_ended_();
          });
}

LoadReport QtBrowserBox::LastLoad() const {
  LoadReport report;
  report.phase = load_phase_;
  report.http_status = http_status_;
  report.load_ms = load_phase_ == LoadReport::Phase::kLoading && load_clock_.isValid()
                       ? load_clock_.elapsed()
                       : load_ms_;
  report.address_shown =
      (asleep_ ? slept_address_ : view_->url().toString(QUrl::FullyEncoded)).toStdString();
  report.title = (asleep_ ? slept_title_ : view_->title()).toStdString();
  return report;
}

void QtBrowserBox::KeepDialogText(const QString& text) {
  if (dialog_texts_.size() >= kDialogTextsKept) dialog_texts_.erase(dialog_texts_.begin());
  dialog_texts_.push_back(text.left(kDialogTextChars).toStdString());
}

std::vector<std::string> QtBrowserBox::TakeDialogTexts() {
  return std::exchange(dialog_texts_, {});
}

std::optional<std::vector<PageRequest>> QtBrowserBox::TakeRequests() {
  return request_watch_->Take();
}

WindowHandle QtBrowserBox::Handle() const {
  return HandleOfWidget(const_cast<QtBrowserBox*>(this));
}

}  // namespace platform::qt
