#include "app/settings_form.h"

#include <iterator>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include "app/controls.h"
#include "app/picture_button.h"
#include "app/settings_boxes.h"
#include "cycle/collection_cycle.h"
#include "cycle/schedule_values.h"
#include "platform/qt/qt_text.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

using cycle::kSettingFields;
using cycle::SettingKind;
using platform::qt::FromQString;
using platform::qt::ToQString;

QString Name(const char16_t* text) {
  return text != nullptr ? QString::fromUtf16(text) : QString();
}

// Where each row of kSettingFields sits, and what is written around its box.
struct RowLayout {
  const char16_t* label_name;
  const char16_t* label_text;
  int y;
  const char16_t* initial_text;
  // Minutes rows: the unit beside the box and the hint after it.
  const char16_t* unit_name;
  const char16_t* hint_name;
  const char16_t* hint_text;
  int hint_width;
};

constexpr RowLayout kRowLayouts[] = {
    {u"透明标签1", u"后台登录地址：", 70, nullptr, nullptr, nullptr, nullptr, 0},
    {u"透明标签2", u"采集项目地址：", 112, nullptr, nullptr, nullptr, nullptr, 0},
    {u"透明标签3", u"Html生成地址：", 152, nullptr, nullptr, nullptr, nullptr, 0},
    {u"透明标签4", u"首页生成地址：", 192, nullptr, nullptr, nullptr, nullptr, 0},
    {u"透明标签11", u"每次采集时间：", 232, u"1", u"透明标签8", u"透明标签10",
     u"Quorvin无法检测采集页是否有更新，所以需要来控制每轮采集更新所用时间。", 400},
    {u"透明标签12", u"采集间隔时间：", 272, u"10", u"透明标签9", u"透明标签13",
     u"采集完成后再次执行采集的间隔时间。", 224},
};
static_assert(std::size(kRowLayouts) == kSettingFields.size());

constexpr int kBoxX = 168;

// "配置保存成功！", a line naming the minutes that will not run as a schedule,
// and one when the cycles will run back to back.
QString SavedMessage(const cycle::Settings& saved) {
  QStringList problems;
  bool back_to_back = false;
  for (const cycle::SettingField& field : kSettingFields) {
    const cycle::MinutesProblem problem = cycle::MinutesProblemOf(field.member, saved);
    if (problem == cycle::MinutesProblem::kBackToBack) {
      back_to_back = true;
    } else if (problem != cycle::MinutesProblem::kNone) {
      problems << Name(field.box) + MinutesProblemText(problem);
    }
  }
  QString message = u"配置保存成功！"_s;
  if (!problems.isEmpty()) {
    message += u"\r\n注意：%1，挂机无法按此设置循环。"_s.arg(problems.join(u"、"_s));
  }
  if (back_to_back) {
    message +=
        u"\r\n注意：采集间隔时间不长于一轮采集（每次采集时间加约 %1 秒），"
        u"每轮采集完成后将立即开始下一轮。"_s.arg(cycle::CollectionCycle::kFixedWaitsMs / 1000);
  }
  return message;
}

}  // namespace

SettingsForm::SettingsForm(QWidget* page, std::function<void()> save) {
  QFrame* form = AddFrame(page, u"外形框1"_s, {25, 34, 688, 416});
  SetFrameStyle(form, u"form"_s);
  QLabel* heading = AddLabel(form, u"透明标签7"_s, {272, 22, 144, 40}, u"自动采集配置信息"_s, 18);
  heading->setFont(UiFont(18, true));
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(u"color: #1b4f8f;"_s);

  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const cycle::SettingField& field = kSettingFields[i];
    const RowLayout& layout = kRowLayouts[i];
    const bool minutes = field.kind == SettingKind::kMinutes;
    const QString frame_name = u"外形框"_s + QString::number(i + 2);
    AddLabel(form, Name(layout.label_name), {80, layout.y, 82, 16}, Name(layout.label_text));
    QLineEdit* box =
        AddEditBox(form, frame_name, {kBoxX, layout.y - 4, minutes ? 26 : 440, 24}, Name(field.box),
                   minutes ? QRect(4, 2, 16, 20) : QRect(2, 2, 434, 20), Name(layout.initial_text));
    rows_[i] = {&field, box, nullptr};
    if (!minutes) {
      TrimWhenLeft(box);
      continue;
    }
    AddLabel(form, Name(layout.unit_name), {200, layout.y, 32, 16}, u"分钟"_s);
    AddLabel(form, Name(layout.hint_name), {240, layout.y, layout.hint_width, 16},
             Name(layout.hint_text), 11)
        ->setStyleSheet(u"color: #4a6785;"_s);
    // Under the box, what keeps its value from working as a schedule.
    rows_[i].mark =
        AddLabel(form, Name(field.box) + u"提示"_s, {kBoxX, layout.y + 21, 120, 14}, {}, 11);
    rows_[i].mark->setStyleSheet(u"color: #d0021b;"_s);
    rows_[i].mark->hide();
  }
  // The interval's problem depends on the collecting minutes too, so both are
  // told again whenever either changes.
  for (const Row& row : rows_) {
    if (row.mark == nullptr) continue;
    QObject::connect(row.box, &QLineEdit::textChanged, row.box, [rows = rows_] {
      cycle::Settings typed;
      for (const Row& each : rows) typed.*each.field->member = FromQString(each.box->text());
      for (const Row& each : rows) {
        if (each.mark != nullptr) {
          ShowBoxProblem(each.box, each.mark,
                         MinutesProblemText(cycle::MinutesProblemOf(each.field->member, typed)));
        }
      }
    });
  }
  AddLabel(form, u"透明标签5"_s, {80, 310, 40, 20}, u"注意："_s)
      ->setStyleSheet(u"color: #d0021b; font-weight: bold;"_s);
  AddLabel(form, u"透明标签6"_s, {122, 310, 286, 20},
           u"请正确填写地址信息，否则会导致自动采集出错。"_s)
      ->setStyleSheet(u"color: #d0021b;"_s);
  QObject::connect(AddCaptionButton(form, u"保存配置"_s, {312, 350, 87, 34}),
                   &QAbstractButton::clicked, form, std::move(save));
}

void SettingsForm::Fill(const cycle::Settings& settings) {
  for (const Row& row : rows_) app::Fill(row.box, ToQString(settings.*row.field->member));
}

cycle::Settings SettingsForm::Read(const cycle::Settings& filled) const {
  for (const Row& row : rows_) {
    if (row.field->kind == SettingKind::kAddress) TrimNow(row.box);
  }
  // A box the operator did not edit gives back the bytes it was filled from:
  // its text went through a conversion that a line of any bytes need not
  // survive (bytes that are no character, a CR inside the line).
  cycle::Settings typed;
  for (const Row& row : rows_) {
    typed.*row.field->member =
        ChangedSinceFilled(row.box) ? FromQString(row.box->text()) : filled.*row.field->member;
  }
  return typed;
}

void SettingsForm::ReportSave(platform::EventLoop& loop, const cycle::Settings& typed,
                              const cycle::SaveOutcome& outcome) const {
  if (outcome.saved) {
    for (const Row& row : rows_) MarkSaved(row.box);
  }
  const QString message = outcome.saved
                              ? SavedMessage(typed)
                              : u"配置未能保存：%1。\r\nconfig.ini 保持原样，没有任何改动。"_s.arg(
                                    DescribeSaveFailure(outcome.error, u"config.ini"_s));
  loop.ShowMessageBox(FromQString(message), std::nullopt, platform::MessageBoxButtons::kOk);
}

}  // namespace app
