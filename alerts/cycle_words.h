// What the cycles met, in the window's language: one short word for each
// verdict and each step outcome, for the history page and the header band,
// and what each verdict means, for the alerts' sentences.
// The journal keeps its own tokens (journal_line.h); the window shows them
// only as a tooltip.
#pragma once

#include <QString>

#include "cycle/cycle_record.h"

namespace alerts {

QString VerdictWord(cycle::Verdict verdict);
QString OutcomeWord(cycle::Outcome outcome);

// What a verdict means to the operator, in a notification's sentence, e.g.
// "后台已退出登录，按钮未按".
QString VerdictMeaning(cycle::Verdict verdict);

// "登录失效（logged-out）": the word, and the journal's token for whoever
// looks it up there.
QString VerdictWithToken(cycle::Verdict verdict);

}  // namespace alerts
