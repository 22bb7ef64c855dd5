// The page of site.ini's settings: one row for each alert channel (its box and
// what its test came to) and the metrics address, each checked as it is typed;
// 保存设置 writes site.ini and puts the new alert settings to work at once;
// 发送测试提醒 sends a test event as the boxes now stand, saved or not, through
// a channel of the page's own for each row, and shows what became of it, each
// webhook attempt as it comes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "alerts/alert_channel.h"
#include "cycle/cycle_sink.h"
#include "platform/http_client.h"
#include "site/site_settings.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace app {

using alerts::AlertChannel;
using alerts::AlertSite;

// One kind of alert channel: what its row on the page shows, which setting of
// site.ini it takes, and how one is made.
struct AlertChannelKind {
  const char16_t* label;    // before the box
  const char16_t* box;      // the box's object name; its frame's adds 框
  const char16_t* hint;     // under the box
  const char16_t* tested;   // what a test's outcome names
  const char16_t* outcome;  // the outcome label's object name
  std::string site::SiteSettings::*setting;
  bool site::SiteSettingsEdits::*edited;
  // Set to `setting`, sending through `http` (borrowed) what goes over HTTP,
  // its outcomes going to `report`; an attempt that will be tried again is
  // told to `retrying` (none: nobody), as the page shows it.
  std::function<std::unique_ptr<AlertChannel>(
      const AlertSite& site, const std::string& setting, platform::HttpClient& http,
      cycle::DeliveryReport* report, std::function<void(const QString&)> retrying)>
      make;
};

// The site's alert channels, in the order of their rows.
std::vector<AlertChannelKind> AlertChannelKinds();

class AlertSettingsPage final : public QWidget, private cycle::DeliveryReport {
  Q_OBJECT

 public:
  struct Wiring {
    std::string site_settings_file;
    std::vector<AlertChannelKind> channels;  // one row each
    AlertSite site;
    platform::HttpClient& http;  // borrowed, for the test channels
    // Where the test channels' outcomes go besides the page (the journal).
    cycle::DeliveryReport* report = nullptr;
    // The verdict a test carries.
    std::function<QString()> latest_verdict;
    // The settings saved: put them to work. The metrics address waits for the
    // next start.
    std::function<void(const site::SiteSettings&)> apply;
    std::function<void()> back;
  };

  explicit AlertSettingsPage(Wiring wiring);

  // The settings in use, as read at start; a file that could not be read is
  // named on the page.
  void Fill(const site::SiteSettingsFile& file);

 private:
  struct Row {
    const AlertChannelKind* kind = nullptr;
    QLineEdit* box = nullptr;
    QLabel* mark = nullptr;
    QLabel* outcome = nullptr;
    std::unique_ptr<AlertChannel> test;
    bool pending = false;  // a test sent whose outcome is not in yet
    // The channel tested and whether its box was saved, as the outcome names it.
    QString tested;
  };
  // The boxes' texts, trimmed, and which of them the reader would use.
  struct CheckedBoxes {
    site::SiteSettings settings;
    std::vector<bool> channel_usable;  // by row
    bool listen_usable = false;
  };
  // Marks each box whose text cannot be used.
  CheckedBoxes Checked();
  void ShowSettings(const site::SiteSettings& settings);
  void Save();
  void SendTest();
  // A test's outcome, as the test channels report it; then on to the journal.
  void Report(const cycle::Delivery& delivery) override;
  // A test sent whose outcome is not in yet, of any channel.
  bool TestUnderWay() const;

  Wiring wiring_;
  std::vector<Row> rows_;
  QLineEdit* listen_box_ = nullptr;
  QLabel* listen_mark_ = nullptr;
  QLabel* saved_label_ = nullptr;
  // Off while a test is under way: a second one would relabel the first's
  // outcome and change the command under it.
  QAbstractButton* test_button_ = nullptr;
  std::string listen_in_use_;
};

}  // namespace app
