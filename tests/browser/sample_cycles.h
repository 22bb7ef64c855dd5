// Cycles as the history page and the header band are given them: one that
// went well and ones that met a lost log-in or a missing button. Texts are
// UTF-8, as the cycle records hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cycle/cycle_record.h"
#include "cycle/verdict.h"

namespace browser_tests {

// The epoch part is counted from 04:05:06: At(4, 5, 6) gives the base value, and At(4, 6, 6) adds
// 60 seconds to it, so readings made with different times stay in step with their local fields.
inline cycle::ClockReading At(int hour, int minute, int second) {
  const cycle::LocalTime local{2026, 12, 13, hour, minute, second, 480};
  return {local, 1797105906 + (hour - 4) * 3600 + (minute - 5) * 60 + (second - 6)};
}

// Looks up the step by its name, and value() throws if the name is not known, so a misspelt step
// stops the test at once; a load always ends as kFinished.
inline cycle::StepRecord Load(const char* step, const char* asked, const char* shown,
                              const char* title) {
  cycle::StepRecord record;
  const cycle::NamedStep named = cycle::StepOfName(step).value();
  record.kind = named.kind;
  record.pressed = named.pressed;
  record.outcome = cycle::Outcome::kFinished;
  record.address_asked = asked;
  record.address_shown = shown;
  record.title = title;
  return record;
}

// Unlike Load, leaves the addresses and title empty; the element is given only where a button was
// chosen.
inline cycle::StepRecord Press(const char* step, cycle::Outcome outcome,
                               std::optional<cycle::ChosenElement> element = std::nullopt) {
  cycle::StepRecord record;
  const cycle::NamedStep named = cycle::StepOfName(step).value();
  record.kind = named.kind;
  record.pressed = named.pressed;
  record.outcome = outcome;
  record.element = std::move(element);
  return record;
}

// The logged-out cycle shows kLogin as the address reached instead of the one asked for.
constexpr const char* kCollect = "http://127.0.0.1:8080/admin/collect?node=3";
constexpr const char* kChannels = "http://127.0.0.1:8080/admin/generate/channels";
constexpr const char* kHome = "http://127.0.0.1:8080/admin/generate/home";
constexpr const char* kLogin = "http://127.0.0.1:8080/admin/login";

inline cycle::CycleRecord GoodCycle(int64_t number, cycle::ClockReading started) {
  using cycle::Outcome;
  cycle::CycleRecord record{number, started, {}, cycle::Verdict::kOk, cycle::Verdict::kOk};
  // Steps run in the page's order, so the indices used below name them: 4 is "press button 2".
  record.steps = {
      Load(u8"load collection", kCollect, kCollect, u8"采集节点管理"),
      Press(u8"press 开始采集", Outcome::kPressed,
            cycle::ChosenElement{"input", "button", u8"开始采集全部节点", 2}),
      Press(u8"press 停止采集", Outcome::kPressed,
            cycle::ChosenElement{"input", "submit", u8"停止采集", 3}),
      Load(u8"load channels", kChannels, kChannels, u8"生成栏目页"),
      Press(u8"press button 2", Outcome::kPressed,
            cycle::ChosenElement{"input", "button", u8"生成全部栏目", 2}),
      Press(u8"press button 1", Outcome::kPressed,
            cycle::ChosenElement{"input", "submit", u8"开始生成", 1}),
      Load(u8"load home", kHome, kHome, u8"生成首页"),
  };
  // The dialog follows the press that generates all channels.
  record.steps[4].dialog_texts = {u8"栏目生成完毕！"};
  return record;
}

inline cycle::CycleRecord LoggedOutCycle(int64_t number, cycle::ClockReading started) {
  using cycle::Outcome;
  cycle::CycleRecord record{
      number, started, {}, cycle::Verdict::kLoggedOut, cycle::Verdict::kLoggedOut};
  // Every load ends on the login page, and every press records kLoggedOut with no element.
  record.steps = {
      Load(u8"load collection", kCollect, kLogin, u8"后台登录"),
      Press(u8"press 开始采集", Outcome::kLoggedOut),
      Press(u8"press 停止采集", Outcome::kLoggedOut),
      Load(u8"load channels", kChannels, kLogin, u8"后台登录"),
      Press(u8"press button 2", Outcome::kLoggedOut),
      Press(u8"press button 1", Outcome::kLoggedOut),
      Load(u8"load home", kHome, kLogin, u8"后台登录"),
  };
  record.steps[0].dialog_texts = {u8"登录已超时，请重新登录"};
  return record;
}

inline cycle::CycleRecord NoMatchCycle(int64_t number, cycle::ClockReading started) {
  cycle::CycleRecord record = GoodCycle(number, started);
  record.verdict = cycle::Verdict::kNoMatch;
  // Only the verdict and step 1 change, and the step has no element since no button matched; every
  // other step is the good cycle's.
  record.steps[1] = Press(u8"press 开始采集", cycle::Outcome::kNoMatch);
  return record;
}

}  // namespace browser_tests
