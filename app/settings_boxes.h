// The settings page's edit boxes hold what one line of config.ini can hold,
// so that what the operator sees is what is saved.
#pragma once

#include <QString>

#include "cycle/schedule_values.h"

class QLabel;
class QLineEdit;

namespace app {

// Takes CR and LF out of whatever enters `box`, typed or pasted: one would
// split the file into more lines and shift every later setting. Also lifts the
// box's length limit, which would cut a long line without a word.
void KeepToOneLine(QLineEdit* box);

// Fills a box from a setting. Whether the text shown has changed since then
// (or since the last save) tells a box the operator edited from one whose
// setting must be written back exactly as it was read.
void Fill(QLineEdit* box, const QString& text);
void MarkSaved(QLineEdit* box);
bool ChangedSinceFilled(const QLineEdit* box);

// Why a save of `file_name` failed, from its errno, in the operator's words.
QString DescribeSaveFailure(int error, const QString& file_name);

// Leading and trailing blanks of an address the operator edited go when the
// box is left, and before a save reads it.
void TrimWhenLeft(QLineEdit* box);
void TrimNow(QLineEdit* box);

// Marks a box whose text cannot be used: its frame turns red and `mark` says
// why; an empty `problem` takes both away.
void ShowBoxProblem(QLineEdit* box, QLabel* mark, const QString& problem);

// The short reason shown beside a box: "需为正整数" or "过大"; empty for none.
QString MinutesProblemText(cycle::MinutesProblem problem);

}  // namespace app
