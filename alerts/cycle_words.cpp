/*
 * Maps verdicts and page outcomes to their Chinese texts: for a verdict, a short word the window
 * shows and a longer meaning used in alert sentences; for an outcome, one word. VerdictWord and
 * VerdictMeaning both read from the one switch in TextsOf, so a new verdict gets both texts in one
 * place. VerdictWithToken shows the word followed by the verdict's Latin-1 token.
 */
#include "alerts/cycle_words.h"

#include "cycle/verdict.h"

using namespace Qt::Literals::StringLiterals;

namespace alerts {
namespace {

struct VerdictTexts {
  QString word;     // the window's
  QString meaning;  // in the alerts' sentences
};

// One switch keeps each verdict's word and meaning side by side.
VerdictTexts TextsOf(cycle::Verdict verdict) {
  switch (verdict) {
    case cycle::Verdict::kOk: return {u"成功"_s, u"采集正常"_s};
    case cycle::Verdict::kLoggedOut: return {u"登录失效"_s, u"后台已退出登录，按钮未按"_s};
    case cycle::Verdict::kNoMatch: return {u"找不到按钮"_s, u"页面上找不到要按的按钮"_s};
    case cycle::Verdict::kLoadFailed: return {u"载入失败"_s, u"页面载入失败"_s};
    case cycle::Verdict::kRendererGone: return {u"页面崩溃"_s, u"网页进程意外结束"_s};
    case cycle::Verdict::kPressRefused:
      return {u"操作被拒绝"_s, u"按钮已按下，但后台拒绝了它发出的请求"_s};
    case cycle::Verdict::kCutShort: return {u"被打断"_s, u"本轮被新一轮打断"_s};
    case cycle::Verdict::kStopped: return {u"已停止"_s, u"本轮被停止"_s};
  }
  // A value outside the listed verdicts yields an empty word and meaning.
  return {};
}

}  // namespace

QString VerdictWord(cycle::Verdict verdict) { return TextsOf(verdict).word; }

QString VerdictMeaning(cycle::Verdict verdict) { return TextsOf(verdict).meaning; }

QString OutcomeWord(cycle::Outcome outcome) {
  switch (outcome) {
    case cycle::Outcome::kFinished: return u"已载入"_s;
    case cycle::Outcome::kHttpError: return u"服务器报错"_s;
    case cycle::Outcome::kNetworkError: return u"网络错误"_s;
    case cycle::Outcome::kStillLoading: return u"载入超时"_s;
    case cycle::Outcome::kPressed: return u"已按下"_s;
    case cycle::Outcome::kNoMatch: return u"找不到按钮"_s;
    case cycle::Outcome::kLoggedOut: return u"登录失效，未按"_s;
    case cycle::Outcome::kRendererGone: return u"页面崩溃"_s;
    case cycle::Outcome::kHeld: return u"已顺延"_s;
    case cycle::Outcome::kDropped: return u"已略过"_s;
  }
  // A value outside the listed outcomes yields an empty string.
  return {};
}

QString VerdictWithToken(cycle::Verdict verdict) {
  // The word comes first and the token follows inside full-width parentheses.
  return u"%1（%2）"_s.arg(VerdictWord(verdict), QString::fromLatin1(cycle::VerdictToken(verdict)));
}

}  // namespace alerts
