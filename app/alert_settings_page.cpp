#include "app/alert_settings_page.h"

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "alerts/alert_command.h"
#include "alerts/alert_webhook.h"
#include "app/controls.h"
#include "app/picture_button.h"
#include "app/settings_boxes.h"
#include "app/skin.h"
#include "platform/local_time.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

constexpr QRect kFormPlace{25, 8, 688, 416};
constexpr int kBoxX = 150;
constexpr int kBoxWidth = 520;
// Rows from the top of the form, one channel's under another's, the metrics
// address last; the test outcomes under them, one line each.
constexpr int kFirstRowY = 92;
constexpr int kRowPitch = 90;
constexpr int kRowToOutcomes = 74;
constexpr int kOutcomePitch = 20;
constexpr int kFormMargin = 12;  // under the last line

constexpr const char16_t* kListenLabel = u"指标监听地址：";
constexpr const char16_t* kListenBox = u"指标地址";
constexpr const char16_t* kListenHint =
    u"端口（只在本机 127.0.0.1）或 IPv4 地址:端口；在 /metrics 提供 Prometheus "
    u"指标。留空则不提供。重启程序后生效。";

QString Text(const char16_t* text) { return QString::fromUtf16(text); }

QString OutcomeText(const cycle::Delivery& delivery) {
  QStringList details;
  for (const auto& [key, value] : delivery.details) {
    details << QString::fromStdString(key) + u"="_s + QString::fromStdString(value);
  }
  return (delivery.skipped ? u"已跳过"_s
          : delivery.ok    ? u"成功"_s
                           : u"失败"_s) +
         (details.isEmpty() ? QString() : u"（"_s + details.join(u"，"_s) + u"）"_s);
}

QString RetryText(const alerts::AlertWebhook::Retry& retry) {
  const QString met = retry.answer.status != 0 ? u"HTTP "_s + QString::number(retry.answer.status)
                                               : QString::fromStdString(retry.answer.error);
  const QString next = QString::fromStdString(platform::ClockText(
      platform::LocalTimeAfter(platform::ReadClock().local, (retry.pause_ms + 999) / 1000), true));
  return u"第 "_s + QString::number(retry.attempt) + u" 次未送达（"_s + met + u"），"_s + next +
         u" 再试（"_s + QString::number(retry.pause_ms / 1000.0) + u" 秒后）…"_s;
}

}  // namespace

std::vector<AlertChannelKind> AlertChannelKinds() {
  return {
      {u"提醒命令：", u"提醒命令",
       u"程序及其参数，空格分隔，双引号括起含空格的参数；直接运行，不经过 shell。"
       u"提醒发出、解除和测试时运行，环境变量 QUORVIN_EVENT 等说明情况。",
       u"提醒命令", u"命令测试结果", &site::SiteSettings::alert_command,
       &site::SiteSettingsEdits::alert_command,
       [](const AlertSite& site, const std::string& setting, platform::HttpClient&,
          cycle::DeliveryReport* report, std::function<void(const QString&)>) {
         return std::make_unique<alerts::AlertCommand>(site, setting, report);
       }},
      {u"Webhook 地址：", u"提醒网址",
       u"http:// 或 https:// 地址；收到 JSON：msgtype 为 text，content "
       u"为提醒的一句话，群聊机器人可直接接收。",
       u"Webhook", u"网址测试结果", &site::SiteSettings::alert_webhook,
       &site::SiteSettingsEdits::alert_webhook,
       [](const AlertSite& site, const std::string& setting, platform::HttpClient& http,
          cycle::DeliveryReport* report, std::function<void(const QString&)> retrying) {
         alerts::AlertWebhook::RetryTold told;
         if (retrying) {
           told = [retrying = std::move(retrying)](const alerts::AlertWebhook::Retry& retry) {
             retrying(RetryText(retry));
           };
         }
         return std::make_unique<alerts::AlertWebhook>(http, site, setting, report,
                                                       alerts::WebhookBounds{}, std::move(told));
       }},
  };
}

AlertSettingsPage::AlertSettingsPage(Wiring wiring) : wiring_(std::move(wiring)) {
  setObjectName(u"提醒设置"_s);
  setAttribute(Qt::WA_TranslucentBackground);
  // The form grows with its rows: a channel added to the list gets its row
  // below the others, and the form scrolls once they outgrow its place.
  auto* scroll = Place(new QScrollArea(this), u"提醒设置滚动"_s, kFormPlace);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
  QFrame* form = AddFrame(nullptr, u"提醒设置框"_s, {QPoint(), kFormPlace.size()});
  SetFrameStyle(form, u"form"_s);
  QLabel* heading =
      AddLabel(form, u"提醒设置标题"_s, {172, 18, 344, 40}, u"提醒与监控（site.ini）"_s);
  heading->setFont(UiFont(18, true));
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(u"color: #1b4f8f;"_s);

  const auto add_row = [&](int y, const char16_t* label, const char16_t* box_name,
                           const char16_t* hint_text, QLineEdit** box, QLabel** mark) {
    AddLabel(form, Text(label) + u"标签"_s, {20, y, 126, 16}, Text(label))
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *box = AddEditBox(form, Text(box_name) + u"框"_s, {kBoxX, y - 4, kBoxWidth, 24}, Text(box_name),
                      {2, 2, kBoxWidth - 6, 20}, {});
    TrimWhenLeft(*box);
    QLabel* hint = AddLabel(form, Text(box_name) + u"说明"_s, {kBoxX, y + 22, kBoxWidth, 30},
                            Text(hint_text), 11);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color: #4a6785;"_s);
    *mark = AddLabel(form, Text(box_name) + u"问题"_s, {kBoxX, y + 52, kBoxWidth, 14}, {}, 11);
    (*mark)->setStyleSheet(u"color: #d0021b;"_s);
    (*mark)->hide();
    connect(*box, &QLineEdit::textChanged, this, [this] { Checked(); });
  };
  rows_.resize(wiring_.channels.size());
  int y = kFirstRowY;
  for (std::size_t i = 0; i < rows_.size(); ++i, y += kRowPitch) {
    const AlertChannelKind& kind = wiring_.channels[i];
    Row& row = rows_[i];
    row.kind = &kind;
    row.tested = Text(kind.tested);
    add_row(y, kind.label, kind.box, kind.hint, &row.box, &row.mark);
    // The page hears its own channels' outcomes first, then hands them on.
    row.test = kind.make(wiring_.site, std::string(), wiring_.http, this,
                         [this, i](const QString& retrying) {
                           rows_[i].outcome->setText(rows_[i].tested + u"："_s + retrying);
                         });
  }
  add_row(y, kListenLabel, kListenBox, kListenHint, &listen_box_, &listen_mark_);

  int outcome_y = y + kRowToOutcomes;
  QList<QLabel*> labels;
  for (Row& row : rows_) {
    row.outcome = AddLabel(form, Text(row.kind->outcome), {20, outcome_y, 650, 16}, {});
    outcome_y += kOutcomePitch;
    labels << row.outcome;
  }
  saved_label_ = AddLabel(form, u"提醒保存结果"_s, {20, outcome_y + 2, 650, 16}, {});
  labels << saved_label_;
  for (QLabel* label : labels) {
    label->setStyleSheet(u"color: #1b4f8f;"_s);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  const int form_height = saved_label_->geometry().bottom() + 1 + kFormMargin;
  if (form_height > kFormPlace.height()) {
    form->resize(kFormPlace.width() - scroll->verticalScrollBar()->sizeHint().width(), form_height);
  }
  scroll->setWidget(form);
  form->setAutoFillBackground(false);  // the form's own style draws it, half see-through

  connect(AddCaptionButton(this, u"保存提醒设置"_s, {10, 436, 89, 37}, u"保存设置"_s),
          &QAbstractButton::clicked, this, [this] { Save(); });
  test_button_ = AddCaptionButton(this, u"发送测试提醒"_s, {110, 436, 130, 37});
  connect(test_button_, &QAbstractButton::clicked, this, [this] { SendTest(); });
  connect(AddCaptionButton(this, u"提醒设置返回"_s, {251, 436, 89, 37}, u"返回"_s),
          &QAbstractButton::clicked, this, [this] {
            if (wiring_.back) wiring_.back();
          });
}

void AlertSettingsPage::Fill(const site::SiteSettingsFile& file) {
  ShowSettings(file.settings);
  listen_in_use_ = file.settings.metrics_listen;
  if (!file.unreadable.empty()) {
    saved_label_->setText(QString::fromStdString(file.unreadable) + u"；保存设置不会覆盖它。"_s);
  }
}

void AlertSettingsPage::ShowSettings(const site::SiteSettings& settings) {
  for (Row& row : rows_) {
    ::app::Fill(row.box, QString::fromStdString(settings.*row.kind->setting));
  }
  ::app::Fill(listen_box_, QString::fromStdString(settings.metrics_listen));
  Checked();
}

AlertSettingsPage::CheckedBoxes AlertSettingsPage::Checked() {
  CheckedBoxes checked;
  const auto check = [&](std::string site::SiteSettings::*member, QLineEdit* box, QLabel* mark) {
    checked.settings.*member = box->text().trimmed().toStdString();
    const auto problem = site::SettingProblem(member, checked.settings.*member);
    ShowBoxProblem(box, mark, problem ? QString::fromStdString(*problem) : QString());
    return !problem;
  };
  for (const Row& row : rows_) {
    checked.channel_usable.push_back(check(row.kind->setting, row.box, row.mark));
  }
  checked.listen_usable = check(&site::SiteSettings::metrics_listen, listen_box_, listen_mark_);
  return checked;
}

void AlertSettingsPage::Save() {
  const CheckedBoxes checked = Checked();
  const std::vector<bool>& usable = checked.channel_usable;
  if (!checked.listen_usable || std::find(usable.begin(), usable.end(), false) != usable.end()) {
    saved_label_->setText(u"有设置无效（见红字），没有保存。"_s);
    return;
  }
  // As config.ini's page does: a box the operator did not edit leaves its line
  // in the file as it is there now, hand edits since the start included.
  site::SiteSettingsEdits edits;
  for (const Row& row : rows_) edits.*row.kind->edited = ChangedSinceFilled(row.box);
  edits.metrics_listen = ChangedSinceFilled(listen_box_);
  const site::SiteSettingsSave save =
      site::SaveSiteSettings(wiring_.site_settings_file, checked.settings, edits);
  if (!save.refused.empty()) {
    saved_label_->setText(QString::fromStdString(save.refused) + u"。"_s);
    return;
  }
  if (!save.saved) {
    saved_label_->setText(u"未能保存 site.ini：%1。site.ini 保持原样。"_s.arg(
        DescribeSaveFailure(save.error, u"site.ini"_s)));
    return;
  }
  // What counts from here on is what the file holds, not what the boxes held.
  const site::SiteSettings saved = site::ReadSiteSettings(wiring_.site_settings_file).settings;
  ShowSettings(saved);
  if (wiring_.apply) wiring_.apply(saved);
  saved_label_->setText(
      saved.metrics_listen == listen_in_use_
          ? u"已保存到 site.ini，提醒设置已生效。"_s
          : u"已保存到 site.ini，提醒设置已生效；指标监听地址在重启程序后生效。"_s);
}

bool AlertSettingsPage::TestUnderWay() const {
  return std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.pending; });
}

void AlertSettingsPage::SendTest() {
  if (TestUnderWay()) return;              // the button is off meanwhile
  const CheckedBoxes checked = Checked();  // also marks what cannot be used
  const QString verdict = wiring_.latest_verdict ? wiring_.latest_verdict() : QString();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    row.tested = Text(row.kind->tested) +
                 (ChangedSinceFilled(row.box) ? u"（框中未保存的设置）"_s : u"（已保存的设置）"_s);
    if (!checked.channel_usable[i]) {
      row.outcome->setText(row.tested + u"：无效（见红字），未发送"_s);
      continue;
    }
    row.test->Configure(checked.settings.*row.kind->setting);
    row.pending = row.test->SendTest(verdict);
    row.outcome->setText(row.tested + (row.pending ? u"：发送中…"_s : u"：未设置"_s));
  }
  test_button_->setEnabled(!TestUnderWay());
}

void AlertSettingsPage::Report(const cycle::Delivery& delivery) {
  if (wiring_.report) wiring_.report->Report(delivery);
  if (delivery.event != "test") return;
  for (Row& row : rows_) {
    if (delivery.channel != row.test->Name()) continue;
    row.outcome->setText(row.tested + u"："_s + OutcomeText(delivery));
    row.pending = false;
  }
  test_button_->setEnabled(!TestUnderWay());
}

}  // namespace app
