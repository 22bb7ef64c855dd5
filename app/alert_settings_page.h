// The page of site.ini's settings: the alert command, the webhook and the
// metrics address, each checked as it is typed; 保存设置 writes site.ini and
// puts the new alert settings to work at once; 发送测试提醒 sends a test event
// through both and shows what became of each. A sink of the cycles, to hear
// those outcomes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QString>
#include <QWidget>

#include "cycle/cycle_sink.h"
#include "cycle/site_settings.h"

class QLabel;
class QLineEdit;

namespace app {

class AlertSettingsPage final : public QWidget, public cycle::CycleSink {
  Q_OBJECT

 public:
  struct Actions {
    // The settings saved: put them to work. The metrics address waits for the
    // next start.
    std::function<void(const cycle::SiteSettings&)> apply;
    // Sends a test event through each channel that is set; says which are.
    std::function<void(bool* command_set, bool* webhook_set)> send_test;
    std::function<void()> back;
  };

  AlertSettingsPage(std::string site_settings_file, Actions actions);
  // The channels are made after the window: their actions come later.
  void SetApply(std::function<void(const cycle::SiteSettings&)> apply) {
    actions_.apply = std::move(apply);
  }
  void SetSendTest(std::function<void(bool* command_set, bool* webhook_set)> send_test) {
    actions_.send_test = std::move(send_test);
  }

  // The settings in use, as read at start; a file that could not be read is
  // named on the page.
  void Fill(const cycle::SiteSettingsFile& file);

  void DeliveryMet(const cycle::Delivery& delivery) override;

 private:
  // Marks each box whose text cannot be used; the settings when none.
  std::optional<cycle::SiteSettings> Checked();
  void ShowSettings(const cycle::SiteSettings& settings);
  void Save();
  void SendTest();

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
  std::string listen_in_use_;
};

}  // namespace app
