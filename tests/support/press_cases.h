// The one table of presses: which element each kind of ClickLink and
// ClickButton chooses on a page that mixes links and inputs as a back-end page
// mixes them. The unit tests build the page in memory, the browser tests as
// HTML in Chromium; the rules must hold on both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace test_support {

// One element of the page: its tag, its properties in order ("innerText" is
// its text), and whether it sits in the panel, a div of id "panel".
struct MixedPageElement {
  platform::Text tag;
  std::vector<std::pair<platform::Text, platform::Text>> properties;
  bool in_panel = false;
};

// Each kind also shows what it must pass over. Links in order: anchor, home,
// collect, image-link. Button-like inputs in order: login, start,
// start-exact, clear, go-image.
inline const std::vector<MixedPageElement>& MixedPage() {
  static const std::vector<MixedPageElement> page = {
      {"a", {{"id", "anchor"}, {"name", "top"}}},
      {"input", {{"id", "user"}, {"type", "text"}, {"name", "user"}, {"value", "开始采集"}}},
      {"a",
       {{"id", "home"},
        {"name", "nav"},
        {"href", "http://site/index.html"},
        {"innerText", "首页"}}},
      {"input", {{"id", "login"}, {"type", "SUBMIT"}, {"name", "go"}, {"value", "登录"}}},
      {"input", {{"id", "token"}, {"type", "hidden"}, {"name", "token"}, {"value", "开始采集"}}},
      {"input",
       {{"id", "start"}, {"type", "button"}, {"name", "go"}, {"value", "点击开始采集任务"}},
       true},
      {"a",
       {{"id", "collect"},
        {"name", "nav"},
        {"href", "http://site/Admin/Collect.asp"},
        {"innerText", "开始采集项目"}},
       true},
      {"input", {{"id", "start-exact"}, {"type", "Button"}, {"value", "开始采集"}}},
      {"button", {{"id", "tag-button"}, {"type", "submit"}, {"value", "Stop"}}},
      {"input", {{"id", "clear"}, {"type", "reset"}, {"value", "Stop Collecting"}}},
      {"img", {{"id", "logo"}, {"src", "http://site/img/go.png"}}},
      {"input", {{"id", "addr"}, {"type", "text"}, {"src", "http://site/img/go.png"}}},
      {"a", {{"id", "image-link"}, {"href", "http://site/img/go.png"}, {"innerText", "Logo"}}},
      {"input", {{"id", "go-image"}, {"type", "image"}, {"src", "http://site/img/GO.png"}}},
      {"input", {{"id", "agree"}, {"type", "checkbox"}, {"value", "stop"}}},
  };
  return page;
}

enum class Operation { kLink, kButton };

struct ClickCase {
  std::string name;
  Operation operation;
  platform::Text text;
  int32_t kind;
  std::optional<bool> exact;
  platform::Text clicked;  // the id of the one element clicked; empty when none is
};

inline std::vector<ClickCase> ButtonClickCases() {
  constexpr Operation kButton = Operation::kButton;
  constexpr std::nullopt_t kOmitted = std::nullopt;
  return {
      {"ById_ClicksATextBox", kButton, "user", 0, kOmitted, "user"},
      {"ById_ClicksAnElementThatIsNoInput", kButton, "logo", 0, kOmitted, "logo"},
      {"ById_UnknownIdClicksNothing", kButton, "nobody", 0, kOmitted, ""},
      {"ByName_ClicksTheFirstOfThatName", kButton, "go", 1, kOmitted, "login"},
      {"ByName_ClicksAHiddenField", kButton, "token", 1, kOmitted, "token"},
      {"ByName_NameIsNotCaseFolded", kButton, "GO", 1, kOmitted, ""},
      {"ByPosition_1_SkipsTheTextBox", kButton, "1", 2, kOmitted, "login"},
      {"ByPosition_2_SkipsHiddenAndEntersThePanel", kButton, "2", 2, kOmitted, "start"},
      {"ByPosition_4_SkipsTheButtonTag", kButton, "4", 2, kOmitted, "clear"},
      {"ByPosition_5_IsTheImageInput", kButton, "5", 2, kOmitted, "go-image"},
      {"ByPosition_6_IsBeyondTheCandidates", kButton, "6", 2, kOmitted, ""},
      {"ByPosition_0_ClicksNothing", kButton, "0", 2, kOmitted, ""},
      {"ByPosition_Negative_ClicksNothing", kButton, "-1", 2, kOmitted, ""},
      {"ByPosition_FullWidthDigitCounts", kButton, "２", 2, kOmitted, "start"},
      {"ByPosition_LeadingBlankAndTrailingText", kButton, " 3rd", 2, kOmitted, "start-exact"},
      {"ByPosition_NotANumberClicksNothing", kButton, "two", 2, kOmitted, ""},
      {"ByText_ContainedCaptionWinsInDocumentOrder", kButton, "开始采集", 3, kOmitted, "start"},
      {"ByText_ExactFalseIsContainment", kButton, "开始采集", 3, false, "start"},
      {"ByText_ExactSkipsTheLongerCaption", kButton, "开始采集", 3, true, "start-exact"},
      {"ByText_ContainmentFoldsAsciiCase", kButton, "stop collecting", 3, kOmitted, "clear"},
      {"ByText_ExactMindsAsciiCase", kButton, "stop collecting", 3, true, ""},
      {"ByText_ExactWholeCaption", kButton, "Stop Collecting", 3, true, "clear"},
      {"ByText_EmptyTextMatchesTheFirstNonEmptyCaption", kButton, "", 3, kOmitted, "login"},
      {"ByText_ExactEmptyTextMatchesAnEmptyCaption", kButton, "", 3, true, "go-image"},
      {"ByAddress_OnlyImageInputsCountAndCaseFolds", kButton, "img/go.png", 4, kOmitted,
       "go-image"},
      {"ByAddress_ExactMindsCase", kButton, "http://site/img/go.png", 4, true, ""},
      {"ByAddress_ExactWholeAddress", kButton, "http://site/img/GO.png", 4, true, "go-image"},
      {"ByAddress_NeverLooksAtTheCaption", kButton, "Logo", 4, kOmitted, ""},
      {"Kind5_ClicksNothingEvenWhereAnAddressMatches", kButton, "go.png", 5, kOmitted, ""},
      {"NegativeKind_ClicksNothing", kButton, "1", -1, kOmitted, ""},
  };
}

inline std::vector<ClickCase> LinkClickCases() {
  constexpr Operation kLink = Operation::kLink;
  constexpr std::nullopt_t kOmitted = std::nullopt;
  return {
      {"ById_ClicksAnInputToo", kLink, "login", 0, kOmitted, "login"},
      {"ByName_ClicksTheFirstOfThatName", kLink, "nav", 1, kOmitted, "home"},
      {"ByName_UnknownNameClicksNothing", kLink, "nobody", 1, kOmitted, ""},
      {"ByPosition_1_IsALinkWithoutAddressOrText", kLink, "1", 2, kOmitted, "anchor"},
      {"ByPosition_3_EntersThePanel", kLink, "3", 2, kOmitted, "collect"},
      {"ByPosition_4_IsTheLast", kLink, "4", 2, kOmitted, "image-link"},
      {"ByPosition_5_IsBeyondTheLinks", kLink, "5", 2, kOmitted, ""},
      {"ByPosition_0_ClicksNothing", kLink, "0", 2, kOmitted, ""},
      {"ByPosition_Negative_ClicksNothing", kLink, "-2", 2, kOmitted, ""},
      {"ByPosition_FullWidthDigitCounts", kLink, "３", 2, kOmitted, "collect"},
      {"ByText_ContainedTextSkipsInputsWithThatValue", kLink, "开始采集", 3, kOmitted, "collect"},
      {"ByText_ExactSkipsTheLongerText", kLink, "开始采集", 3, true, ""},
      {"ByText_EmptyTextMatchesTheFirstNonEmptyText", kLink, "", 3, kOmitted, "home"},
      {"ByText_ContainmentFoldsAsciiCase", kLink, "LOGO", 3, kOmitted, "image-link"},
      {"ByAddress_ContainmentFoldsAsciiCase", kLink, "admin/collect", 4, kOmitted, "collect"},
      {"ByAddress_FirstLinkToTheImage", kLink, "go.png", 4, kOmitted, "image-link"},
      {"ByAddress_EmptyTextMatchesTheFirstLinkWithAnAddress", kLink, "", 4, kOmitted, "home"},
      {"ByAddress_ExactEmptyTextMatchesALinkWithoutAddress", kLink, "", 4, true, "anchor"},
      {"Kind5_ClicksNothingEvenWhereAnAddressMatches", kLink, "collect", 5, kOmitted, ""},
  };
}

}  // namespace test_support
