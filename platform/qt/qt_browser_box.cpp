#include "platform/qt/qt_browser_box.h"

#include <deque>
#include <functional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "platform/qt/page_bridge.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_tree.h"

namespace platform::qt {
namespace {

// The back end's pages drive themselves with script timers, and the tool runs
// them while its window is minimised or shows the other tab page. Chromium
// throttles a hidden page's timers down to once a minute, so the page is never
// told it was hidden.
class AlwaysShownView : public QWebEngineView {
 public:
  using QWebEngineView::QWebEngineView;

 protected:
  void hideEvent(QHideEvent* event) override { QWidget::hideEvent(event); }
};

// A modal dialog would run its own event loop inside whatever the tool was
// doing, and the cycle would wait there until someone came to press OK.
class UnattendedPage : public QWebEnginePage {
 public:
  UnattendedPage(QWebEngineProfile* profile, QObject* parent,
                 std::function<void(const QString&)> show)
      : QWebEnginePage(profile, parent), show_(std::move(show)) {
    clock_.start();
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
      recent_dialogs_.clear();
      silenced_ = false;
    });
  }

 protected:
  void javaScriptAlert(const QUrl&, const QString& message) override {
    if (Admit()) show_(message);
  }
  bool javaScriptConfirm(const QUrl&, const QString& message) override {
    if (!Admit()) return false;
    show_(message + QString::fromUtf16(kAnsweredOk));
    return true;
  }
  bool javaScriptPrompt(const QUrl&, const QString& message, const QString& default_value,
                        QString* result) override {
    if (!Admit()) return false;
    show_(message + QString::fromUtf16(kAnsweredOk));
    if (result != nullptr) *result = default_value;
    return true;
  }

 private:
  // False once the page has opened dialogs in a burst: the dialog is then
  // answered as cancelled, unshown.
  bool Admit() {
    if (silenced_) return false;
    const qint64 now = clock_.elapsed();
    while (!recent_dialogs_.empty() &&
           now - recent_dialogs_.front() >= QtBrowserBox::kDialogBurstWindowMs) {
      recent_dialogs_.pop_front();
    }
    recent_dialogs_.push_back(now);
    if (recent_dialogs_.size() <= static_cast<std::size_t>(QtBrowserBox::kDialogBurstLimit)) {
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
  QElapsedTimer clock_;
  std::deque<qint64> recent_dialogs_;  // when each dialog of the last window came
  bool silenced_ = false;
};

}  // namespace

const QtBrowserBox::Storage QtBrowserBox::Storage::kOffTheRecord{};

QtBrowserBox::QtBrowserBox(Storage storage, QWidget* parent) : QWidget(parent) {
  if (storage.profile_folder.empty()) {
    profile_ = new QWebEngineProfile(this);
  } else {
    const QString folder = QFile::decodeName(QByteArray::fromStdString(storage.profile_folder));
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
  view_->setPage(new UnattendedPage(profile_, view_,
                                    [this](const QString& text) { ShowPageMessage(text); }));
  SetWindowClassName(view_, kBrowserServerClassName);
  bridge_ = PageBridge::Attach(view_->page());
  FollowRedirects();
  SetDocumentProvider(view_, [bridge = std::weak_ptr<PageBridge>(bridge_)](int timeout_ms) {
    auto alive = bridge.lock();
    return alive ? alive->Document(timeout_ms) : ComObject();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

QtBrowserBox::~QtBrowserBox() {
  // A page must go before its profile, or Chromium keeps the profile alive.
  bridge_.reset();
  delete view_;
  view_ = nullptr;
}

void QtBrowserBox::SetUrl(const Text& url) {
  if (url.empty()) return;
  view_->setUrl(QUrl::fromUserInput(ToQString(url)));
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

void QtBrowserBox::FollowRedirects() {
  // A back end that lost the session sends its pages on to the login page;
  // only the main frame's navigations say where the page went.
  connect(view_->page(), &QWebEnginePage::navigationRequested, this,
          [this](QWebEngineNavigationRequest& request) {
            if (!request.isMainFrame()) return;
            if (request.navigationType() != QWebEngineNavigationRequest::RedirectNavigation) {
              redirects_.clear();
              return;
            }
            redirects_.push_back(FromQString(request.url().toString(QUrl::FullyEncoded)));
          });
}

WindowHandle QtBrowserBox::Handle() const {
  return HandleOfWidget(const_cast<QtBrowserBox*>(this));
}

}  // namespace platform::qt
