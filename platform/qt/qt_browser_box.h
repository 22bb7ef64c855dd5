// The browser box: a Chromium view whose document window answers to the
// class name browser-automation code looks for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "platform/browser_box.h"

class QWebEngineProfile;
class QWebEngineView;

namespace platform::qt {

class PageBridge;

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
  void SetLoadEndedListener(std::function<void()> listener) override {
    load_ended_ = std::move(listener);
  }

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

 private:
  void ShowPageMessage(const QString& text);
  void FollowRedirects();
  void FollowLoads();
  void KeepDialogText(const QString& text);
  void RendererEnding(qint64 silent_ms);

  QPointer<QMessageBox> page_message_;
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  std::shared_ptr<PageBridge> bridge_;
  std::vector<Text> redirects_;
  LoadReport::Phase load_phase_ = LoadReport::Phase::kNone;
  int http_status_ = 0;
  QElapsedTimer load_clock_;  // from the latest ask, or the page's own navigation
  qint64 load_ms_ = 0;        // how long the latest ended load took
  std::vector<std::string> dialog_texts_;
  std::vector<std::string> renderer_endings_;
  QUrl asked_;               // the latest address asked through SetUrl
  bool asked_ended_ = true;  // its load has ended (or it was never asked)
  bool ask_again_ = false;   // the renderer going now was ended while it loaded
  std::function<void()> load_ended_;
};

}  // namespace platform::qt
