// Telling a page that asks for a password on the in-memory page: only a
// password input that is laid out counts, whatever else the page holds.
#include "pageauto/password_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/fake_dom.h"
#include "tests/support/row_names.h"

namespace {

using test_support::FakeDom;
using test_support::RowName;
using test_support::operator<<;

struct PasswordCase {
  std::string name;
  std::function<void(FakeDom&)> build;
  bool expected;
};

class PasswordInputTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordInputTest, FindsOnlyAPasswordInputLaidOut) {
  auto dom = std::make_shared<FakeDom>();
  dom->Add("input", {{"type", "text"}, {"name", "user"}});
  GetParam().build(*dom);
  dom->Add("input", {{"type", "submit"}, {"value", "登录"}});
  EXPECT_EQ(pageauto::HasShownPasswordInput(dom->Document()), GetParam().expected);
  EXPECT_EQ(dom->LiveReferences(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PasswordInputTest,
    ::testing::Values(
        PasswordCase{"PasswordInputShown",
                     [](FakeDom& dom) {
                       dom.Add("input", {{"type", "password"}});
                     },
                     true},
        PasswordCase{"TypeInCapitalsCounts",
                     [](FakeDom& dom) {
                       dom.Add("input", {{"type", "Password"}});
                     },
                     true},
        PasswordCase{"InsideAFormShown",
                     [](FakeDom& dom) {
                       dom.Add("input", {{"type", "password"}}, &dom.Add("form"));
                     },
                     true},
        PasswordCase{"NoPasswordInput", [](FakeDom&) {}, false},
        PasswordCase{
            "TextInputNamedPasswordDoesNotCount",
            [](FakeDom& dom) {
              dom.Add("input", {{"type", "text"}, {"name", "password"}, {"value", "password"}});
            },
            false},
        PasswordCase{"HiddenTypeInputNamedPasswordDoesNotCount",
                     [](FakeDom& dom) {
                       dom.Add("input", {{"type", "hidden"}, {"name", "password"}});
                     },
                     false},
        PasswordCase{"DisplayNoneOnTheInputHidesIt",
                     [](FakeDom& dom) {
                       dom.Add("input", {{"type", "password"}}).style["display"] = "none";
                     },
                     false},
        PasswordCase{"HiddenAttributeHidesIt",
                     [](FakeDom& dom) {
                       dom.Add("input", {{"type", "password"}, {"hidden", true}});
                     },
                     false},
        PasswordCase{"DisplayNoneOnAParentHidesIt",
                     [](FakeDom& dom) {
                       auto& panel = dom.Add("div");
                       panel.style["display"] = "NONE";
                       dom.Add("input", {{"type", "password"}}, &dom.Add("p", {}, &panel));
                     },
                     false},
        PasswordCase{"OneHiddenThenOneShownCounts",
                     [](FakeDom& dom) {
                       dom.Add("input", {{"type", "password"}, {"hidden", true}});
                       dom.Add("input", {{"type", "password"}});
                     },
                     true}),
    RowName<PasswordCase>);

TEST(PasswordInputOfNoPageTest, NoDocumentHoldsNone) {
  EXPECT_FALSE(pageauto::HasShownPasswordInput(platform::ComObject()));
}

}  // namespace
