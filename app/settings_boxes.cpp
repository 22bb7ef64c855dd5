/*
 * Provides helpers for the settings page's line edits. A validator strips line breaks from any
 * text that enters a box. A dynamic property records the text as last filled or saved, so later
 * reads can tell whether the operator edited the box. Address boxes are trimmed only once edited.
 * Save errors are turned from errno into messages. A problem is shown by restyling the box's
 * parent frame through its "skin" property.
 */
#include "app/settings_boxes.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QValidator>

#include "platform/files.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

// A validator may rewrite what enters the box; QLineEdit then shows and keeps
// the rewritten text, on typing, pasting, dropping and setText alike.
class OneLineValidator : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& position) const override {
    // Walking backwards means a removal never shifts a character not yet checked. For example,
    // "a\r\nb" with the cursor at 4 becomes "ab" with the cursor at 2.
    for (int i = input.size() - 1; i >= 0; --i) {
      if (input[i] == u'\r' || input[i] == u'\n') {
        input.remove(i, 1);
        if (position > i) --position;
      }
    }
    // Nothing is ever refused; input is only rewritten.
    return Acceptable;
  }
};

// This property holds the text the box had when last filled or saved.
constexpr char kFilledProperty[] = "filledText";

}  // namespace

void KeepToOneLine(QLineEdit* box) {
  box->setValidator(new OneLineValidator(box));
  box->setMaxLength(std::numeric_limits<int>::max());
}

void Fill(QLineEdit* box, const QString& text) {
  box->setText(text);
  MarkSaved(box);
}

void MarkSaved(QLineEdit* box) { box->setProperty(kFilledProperty, box->text()); }

bool ChangedSinceFilled(const QLineEdit* box) {
  // A box never filled has no property, which reads as empty text.
  return box->text() != box->property(kFilledProperty).toString();
}

void TrimNow(QLineEdit* box) {
  // A box the operator did not touch keeps what it was filled with.
  if (!ChangedSinceFilled(box)) return;
  const QString trimmed = box->text().trimmed();
  // The text is set only when trimming actually removed something.
  if (trimmed != box->text()) box->setText(trimmed);
}

void TrimWhenLeft(QLineEdit* box) {
  // Runs when the operator presses Return or focus leaves the box.
  QObject::connect(box, &QLineEdit::editingFinished, box, [box] { TrimNow(box); });
}

QString DescribeSaveFailure(int error, const QString& file_name) {
  switch (error) {
    case EACCES:
    case EPERM: return u"文件被设为只读，或没有写入该目录的权限"_s;
    case EROFS: return u"所在的磁盘是只读的"_s;
    case ENOSPC:
    case EDQUOT: return u"磁盘空间不足"_s;
    case EISDIR: return u"同名的文件夹占用了 %1"_s.arg(file_name);
    case platform::kNotRegularFileError: return u"%1 或它链接到的目标不是普通文件"_s.arg(file_name);
    // Any other error gets the system's own text, decoded from the local 8-bit encoding.
    default: return QString::fromLocal8Bit(std::strerror(error));
  }
}

QString MinutesProblemText(cycle::MinutesProblem problem) {
  switch (problem) {
    case cycle::MinutesProblem::kNotPositive: return u"需为正整数"_s;
    case cycle::MinutesProblem::kTooLarge: return u"过大"_s;
    case cycle::MinutesProblem::kBackToBack: return u"各轮将接连执行"_s;
    case cycle::MinutesProblem::kNone: break;
  }
  return {};
}

void ShowBoxProblem(QLineEdit* box, QLabel* mark, const QString& problem) {
  const bool wrong = !problem.isEmpty();
  mark->setText(problem);
  mark->setVisible(wrong);
  // The box's border is its frame, styled by role.
  if (auto* frame = qobject_cast<QFrame*>(box->parentWidget())) {
    const QString role = wrong ? u"edit-wrong"_s : u"edit"_s;
    // An unchanged role skips repolishing, which would otherwise run on every keystroke.
    if (frame->property("skin").toString() == role) return;
    frame->setProperty("skin", role);
    // Changing the property alone does not restyle the frame; unpolish and polish make its style
    // sheet selectors match the new value.
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);
    frame->update();
  }
}

}  // namespace app
