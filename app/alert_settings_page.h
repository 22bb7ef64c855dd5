// The page of site.ini's settings: the alert command, the webhook and the
// metrics address, each checked as it is typed; 保存设置 writes site.ini and
// puts the new alert settings to work at once; 发送测试提醒 sends a test event
// as the boxes now stand, saved or not, and shows what became of it, each
// webhook attempt as it comes. A sink of the cycles, to hear those outcomes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QString>
#include <QWidget>

#include "alerts/alert_command.h"
#include "alerts/alert_webhook.h"
#include "cycle/cycle_sink.h"
#include "site/site_settings.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace app {

using alerts::AlertChannel;
using alerts::AlertCommand;
using alerts::AlertSite;
using alerts::AlertWebhook;

class AlertSettingsPage final : public QWidget, public cycle::CycleSink {
  Q_OBJECT

 public:
  struct Actions {
    // The settings saved: put them to work. The metrics address waits for the
    // next start.
    std::function<void(const site::SiteSettings&)> apply;
    std::function<void()> back;
  };

  AlertSettingsPage(std::string site_settings_file, Actions actions);
  // The channels are made after the window: their actions come later.
  void SetApply(std::function<void(const site::SiteSettings&)> apply) {
    actions_.apply = std::move(apply);
  }
  // What 发送测试提醒 goes through: a command and a webhook of the page's own,
  // set from the boxes at each press, so that what is tried is what the
  // operator sees and the channels at work stay as they are. Their outcomes
  // go to `report` (the journal, and this page); a test carries
  // `latest_verdict`'s.
  void SetTesting(const AlertSite& site, platform::HttpClient& http, cycle::DeliveryReport* report,
                  std::function<QString()> latest_verdict);

  // The settings in use, as read at start; a file that could not be read is
  // named on the page.
  void Fill(const site::SiteSettingsFile& file);

  void DeliveryMet(const cycle::Delivery& delivery) override;

 private:
  // The boxes' texts, trimmed, and which of them the reader would use.
  struct CheckedBoxes {
    site::SiteSettings settings;
    bool command_usable = false;
    bool webhook_usable = false;
    bool listen_usable = false;
  };
  // Marks each box whose text cannot be used.
  CheckedBoxes Checked();
  void ShowSettings(const site::SiteSettings& settings);
  void Save();
  void SendTest();
  void ShowRetry(const AlertWebhook::Retry& retry);
  // A test sent whose outcome is not in yet, of either channel.
  bool TestUnderWay() const { return command_test_pending_ || webhook_test_pending_; }

  std::string file_;
  Actions actions_;
  QLineEdit* command_box_ = nullptr;
  QLineEdit* webhook_box_ = nullptr;
  QLineEdit* listen_box_ = nullptr;
  QLabel* command_mark_ = nullptr;
  QLabel* webhook_mark_ = nullptr;
  QLabel* listen_mark_ = nullptr;
  QLabel* saved_label_ = nullptr;
  QLabel* command_outcome_ = nullptr;
  QLabel* webhook_outcome_ = nullptr;
  // Off while a test is under way: a second one would relabel the first's
  // outcome and change the command under it.
  QAbstractButton* test_button_ = nullptr;
  bool command_test_pending_ = false;
  bool webhook_test_pending_ = false;
  std::string listen_in_use_;
  std::unique_ptr<AlertCommand> test_command_;
  std::unique_ptr<AlertWebhook> test_webhook_;
  std::function<QString()> latest_verdict_;
  // The channel tested and whether its box was saved, as the outcome names it.
  QString command_tested_ = QStringLiteral("提醒命令");
  QString webhook_tested_ = QStringLiteral("Webhook");
};

}  // namespace app
