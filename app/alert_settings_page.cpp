#include "app/alert_settings_page.h"

#include <optional>
#include <utility>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTime>

#include "app/controls.h"
#include "app/picture_button.h"
#include "app/settings_boxes.h"
#include "app/skin.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

constexpr int kBoxX = 150;
constexpr int kBoxWidth = 520;

struct Row {
  const char16_t* label;
  const char16_t* frame;
  const char16_t* box;
  const char16_t* hint;
  int y;
};

constexpr Row kCommandRow{
    u"提醒命令：", u"提醒命令框", u"提醒命令",
    u"程序及其参数，空格分隔，双引号括起含空格的参数；直接运行，不经过 shell。"
    u"提醒发出、解除和测试时运行，环境变量 QUORVIN_EVENT 等说明情况。",
    92};
constexpr Row kWebhookRow{u"Webhook 地址：", u"提醒网址框", u"提醒网址",
                          u"http:// 或 https:// 地址；收到 JSON：msgtype 为 text，content "
                          u"为提醒的一句话，群聊机器人可直接接收。",
                          182};
constexpr Row kListenRow{
    u"指标监听地址：", u"指标地址框", u"指标地址",
    u"端口（只在本机 127.0.0.1）或 IPv4 地址:端口；在 /metrics 提供 Prometheus "
    u"指标。留空则不提供。重启程序后生效。",
    272};

QString Text(const char16_t* text) { return QString::fromUtf16(text); }

// Under a box: why its text cannot be used, or nothing.
void ShowProblem(QLineEdit* box, QLabel* mark, const std::optional<std::string>& problem) {
  mark->setText(problem ? QString::fromStdString(*problem) : QString());
  mark->setVisible(problem.has_value());
  if (auto* frame = qobject_cast<QFrame*>(box->parentWidget())) {
    SetFrameStyle(frame, problem ? u"edit-wrong"_s : u"edit"_s);
  }
}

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

}  // namespace

AlertSettingsPage::AlertSettingsPage(std::string site_settings_file, Actions actions)
    : file_(std::move(site_settings_file)), actions_(std::move(actions)) {
  setObjectName(u"提醒设置"_s);
  setAttribute(Qt::WA_TranslucentBackground);
  QFrame* form = AddFrame(this, u"提醒设置框"_s, {25, 8, 688, 416});
  SetFrameStyle(form, u"form"_s);
  QLabel* heading =
      AddLabel(form, u"提醒设置标题"_s, {172, 18, 344, 40}, u"提醒与监控（site.ini）"_s);
  heading->setFont(UiFont(18, true));
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(u"color: #1b4f8f;"_s);

  const auto add_row = [&](const Row& row, QLineEdit** box, QLabel** mark) {
    AddLabel(form, Text(row.label) + u"标签"_s, {20, row.y, 126, 16}, Text(row.label))
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *box = AddEditBox(form, Text(row.frame), {kBoxX, row.y - 4, kBoxWidth, 24}, Text(row.box),
                      {2, 2, kBoxWidth - 6, 20}, {});
    KeepToOneLine(*box);
    TrimWhenLeft(*box);
    QLabel* hint = AddLabel(form, Text(row.box) + u"说明"_s, {kBoxX, row.y + 22, kBoxWidth, 30},
                            Text(row.hint), 11);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color: #4a6785;"_s);
    *mark = AddLabel(form, Text(row.box) + u"问题"_s, {kBoxX, row.y + 52, kBoxWidth, 14}, {}, 11);
    (*mark)->setStyleSheet(u"color: #d0021b;"_s);
    (*mark)->hide();
  };
  add_row(kCommandRow, &command_box_, &command_mark_);
  add_row(kWebhookRow, &webhook_box_, &webhook_mark_);
  add_row(kListenRow, &listen_box_, &listen_mark_);
  for (QLineEdit* box : {command_box_, webhook_box_, listen_box_}) {
    connect(box, &QLineEdit::textChanged, this, [this] { Checked(); });
  }

  command_outcome_ = AddLabel(form, u"命令测试结果"_s, {20, 346, 650, 16}, {});
  webhook_outcome_ = AddLabel(form, u"网址测试结果"_s, {20, 366, 650, 16}, {});
  saved_label_ = AddLabel(form, u"提醒保存结果"_s, {20, 388, 650, 16}, {});
  for (QLabel* label : {command_outcome_, webhook_outcome_, saved_label_}) {
    label->setStyleSheet(u"color: #1b4f8f;"_s);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  connect(AddCaptionButton(this, u"保存提醒设置"_s, {10, 436, 89, 37}, u"保存设置"_s),
          &QAbstractButton::clicked, this, [this] { Save(); });
  test_button_ = AddCaptionButton(this, u"发送测试提醒"_s, {110, 436, 130, 37});
  connect(test_button_, &QAbstractButton::clicked, this, [this] { SendTest(); });
  connect(AddCaptionButton(this, u"提醒设置返回"_s, {251, 436, 89, 37}, u"返回"_s),
          &QAbstractButton::clicked, this, [this] {
            if (actions_.back) actions_.back();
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
  ::app::Fill(command_box_, QString::fromStdString(settings.alert_command));
  ::app::Fill(webhook_box_, QString::fromStdString(settings.alert_webhook));
  ::app::Fill(listen_box_, QString::fromStdString(settings.metrics_listen));
  Checked();
}

AlertSettingsPage::CheckedBoxes AlertSettingsPage::Checked() {
  CheckedBoxes checked{{command_box_->text().trimmed().toStdString(),
                        webhook_box_->text().trimmed().toStdString(),
                        listen_box_->text().trimmed().toStdString()}};
  const auto check = [&](std::string site::SiteSettings::*member, QLineEdit* box, QLabel* mark) {
    const auto problem = site::SettingProblem(member, checked.settings.*member);
    ShowProblem(box, mark, problem);
    return !problem;
  };
  checked.command_usable = check(&site::SiteSettings::alert_command, command_box_, command_mark_);
  checked.webhook_usable = check(&site::SiteSettings::alert_webhook, webhook_box_, webhook_mark_);
  checked.listen_usable = check(&site::SiteSettings::metrics_listen, listen_box_, listen_mark_);
  return checked;
}

void AlertSettingsPage::Save() {
  const CheckedBoxes checked = Checked();
  const site::SiteSettings* const settings =
      checked.command_usable && checked.webhook_usable && checked.listen_usable ? &checked.settings
                                                                                : nullptr;
  if (!settings) {
    saved_label_->setText(u"有设置无效（见红字），没有保存。"_s);
    return;
  }
  // As config.ini's page does: a box the operator did not edit leaves its line
  // in the file as it is there now, hand edits since the start included.
  const site::SiteSettingsSave save =
      site::SaveSiteSettings(file_, *settings,
                             {ChangedSinceFilled(command_box_), ChangedSinceFilled(webhook_box_),
                              ChangedSinceFilled(listen_box_)});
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
  const site::SiteSettings saved = site::ReadSiteSettings(file_).settings;
  ShowSettings(saved);
  if (actions_.apply) actions_.apply(saved);
  saved_label_->setText(
      saved.metrics_listen == listen_in_use_
          ? u"已保存到 site.ini，提醒设置已生效。"_s
          : u"已保存到 site.ini，提醒设置已生效；指标监听地址在重启程序后生效。"_s);
}

void AlertSettingsPage::SetTesting(const AlertSite& site, platform::HttpClient& http,
                                   cycle::DeliveryReport* report,
                                   std::function<QString()> latest_verdict) {
  test_command_ = std::make_unique<AlertCommand>(site, std::string());
  test_webhook_ = std::make_unique<AlertWebhook>(http, site, std::string());
  test_command_->SetReport(report);
  test_webhook_->SetReport(report);
  test_webhook_->SetRetryTold([this](const AlertWebhook::Retry& retry) { ShowRetry(retry); });
  latest_verdict_ = std::move(latest_verdict);
}

void AlertSettingsPage::SendTest() {
  if (TestUnderWay()) return;              // the button is off meanwhile
  const CheckedBoxes checked = Checked();  // also marks what cannot be used
  const auto named = [](const QString& channel, const QLineEdit* box) {
    return channel + (ChangedSinceFilled(box) ? u"（框中未保存的设置）"_s : u"（已保存的设置）"_s);
  };
  command_tested_ = named(u"提醒命令"_s, command_box_);
  webhook_tested_ = named(u"Webhook"_s, webhook_box_);
  if (test_command_ && checked.command_usable) {
    test_command_->SetCommand(checked.settings.alert_command);
  }
  if (test_webhook_ && checked.webhook_usable) {
    test_webhook_->SetAddress(checked.settings.alert_webhook);
  }
  const QString verdict = latest_verdict_ ? latest_verdict_() : QString();
  const auto send = [&](AlertChannel* channel, bool usable, bool* pending) {
    if (!usable) return u"：无效（见红字），未发送"_s;
    *pending = channel && channel->SendTest(verdict);
    return *pending ? u"：发送中…"_s : u"：未设置"_s;
  };
  command_outcome_->setText(
      command_tested_ + send(test_command_.get(), checked.command_usable, &command_test_pending_));
  webhook_outcome_->setText(
      webhook_tested_ + send(test_webhook_.get(), checked.webhook_usable, &webhook_test_pending_));
  test_button_->setEnabled(!TestUnderWay());
}

void AlertSettingsPage::ShowRetry(const AlertWebhook::Retry& retry) {
  const QString met = retry.answer.status != 0 ? u"HTTP "_s + QString::number(retry.answer.status)
                                               : QString::fromStdString(retry.answer.error);
  const QString next = QTime::currentTime().addMSecs(retry.pause_ms).toString(u"HH:mm:ss"_s);
  webhook_outcome_->setText(webhook_tested_ + u"：第 "_s + QString::number(retry.attempt) +
                            u" 次未送达（"_s + met + u"），"_s + next + u" 再试（"_s +
                            QString::number(retry.pause_ms / 1000.0) + u" 秒后）…"_s);
}

void AlertSettingsPage::DeliveryMet(const cycle::Delivery& delivery) {
  if (delivery.event != "test") return;
  if (delivery.channel == "command") {
    command_outcome_->setText(command_tested_ + u"："_s + OutcomeText(delivery));
    command_test_pending_ = false;
  } else if (delivery.channel == "webhook") {
    webhook_outcome_->setText(webhook_tested_ + u"："_s + OutcomeText(delivery));
    webhook_test_pending_ = false;
  }
  test_button_->setEnabled(!TestUnderWay());
}

}  // namespace app
