// The settings page's form: a row for each of the six settings, built from
// cycle::kSettingFields, its boxes filled from and read back into Settings,
// and the message that tells how a save went.
#pragma once

#include <array>
#include <functional>

#include "cycle/settings.h"
#include "cycle/settings_file.h"
#include "platform/event_loop.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace app {

class SettingsForm final {
 public:
  // Builds the form on `page`; `save` runs when 保存配置 is pressed.
  SettingsForm(QWidget* page, std::function<void()> save);

  void Fill(const cycle::Settings& settings);
  // What the boxes hold, edited addresses trimmed first. A box the operator
  // did not edit gives back its setting in `filled` byte for byte.
  cycle::Settings Read(const cycle::Settings& filled) const;
  // After a save: the boxes count as filled from what was saved, and the
  // message says so, with a line on minutes that cannot run a schedule; or it
  // says why the save failed and that config.ini was left as it was.
  void ReportSave(platform::EventLoop& loop, const cycle::Settings& typed,
                  const cycle::SaveOutcome& outcome) const;

 private:
  struct Row {
    const cycle::SettingField* field = nullptr;
    QLineEdit* box = nullptr;
    QLabel* mark = nullptr;  // minutes only: what keeps the value from working
  };

  std::array<Row, cycle::kSettingFields.size()> rows_;
};

}  // namespace app
