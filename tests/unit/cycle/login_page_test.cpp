// The rule that keeps the cycle from pressing on the login page: what it
// takes for the login page, and what it must not.
#include "cycle/login_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/row_names.h"

namespace {

using cycle::ShownPage;
using platform::Text;
using test_support::RowName;
using test_support::operator<<;

struct LoginPageCase {
  std::string name;
  Text login_address;
  Text address;
  std::vector<Text> redirects;
  bool visible_password_input;
  bool expected;
};

class LoginPageTest : public ::testing::TestWithParam<LoginPageCase> {};

TEST_P(LoginPageTest, TellsTheLoginPage) {
  const LoginPageCase& c = GetParam();
  EXPECT_EQ(cycle::IsLoginPage(ShownPage{c.address, c.redirects, c.visible_password_input},
                               c.login_address),
            c.expected);
}

constexpr const char* kLogin = "http://site/admin/login.php";

INSTANTIATE_TEST_SUITE_P(
    Rules, LoginPageTest,
    // One row a line, as a table reads.
    // clang-format off
    ::testing::Values(
        LoginPageCase{"TheLoginAddressItself", kLogin, kLogin, {}, false, true},
        LoginPageCase{"AnotherPageOfTheBackEnd", kLogin, "http://site/admin/collect.php", {},
                      false, false},
        LoginPageCase{"AQueryAddedToTheLoginAddress", kLogin,
                      "http://site/admin/login.php?gotopage=%2Fadmin%2Fcollect.php", {}, false,
                      true},
        LoginPageCase{"AFragmentAddedToTheLoginAddress", kLogin,
                      "http://site/admin/login.php#form", {}, false, true},
        LoginPageCase{"TheLoginAddressTypedWithAFragment", "http://site/admin/login.php#top",
                      kLogin, {}, false, true},
        LoginPageCase{"SchemeAndHostInAnotherCase", kLogin, "HTTP://Site/admin/login.php", {},
                      false, true},
        LoginPageCase{"PathInAnotherCaseIsAnotherPage", kLogin, "http://site/Admin/Login.php", {},
                      false, false},
        LoginPageCase{"AnotherHost", kLogin, "http://other/admin/login.php", {}, false, false},
        LoginPageCase{"AnotherScheme", kLogin, "https://site/admin/login.php", {}, false, false},
        LoginPageCase{"AnotherPort", kLogin, "http://site:8080/admin/login.php", {}, false,
                      false},
        LoginPageCase{"TheDefaultPortWrittenOut", kLogin, "http://site:80/admin/login.php", {},
                      false, true},
        LoginPageCase{"TheHttpsDefaultPortWrittenOut", "https://site/login",
                      "https://site:443/login", {}, false, true},
        LoginPageCase{"LoginAddressTypedWithoutSchemeIsLoadedAsHttp", "site:8080/login",
                      "http://site:8080/login", {}, false, true},
        LoginPageCase{"HostAloneAndTheRootPath", "http://site", "http://site/", {}, false, true},
        LoginPageCase{"BlanksAroundTheTypedAddressDoNotCount", " http://site/admin/login.php ",
                      kLogin, {}, false, true},
        LoginPageCase{"APathLongerThanTheLoginPathIsAnotherPage", "http://site/admin",
                      "http://site/admin/collect.php", {}, false, false},
        // Back ends that route by query: their login address carries one.
        LoginPageCase{"QueryRoutedLoginPage", "http://site/index.php?m=admin&c=index&a=login",
                      "http://site/index.php?m=admin&c=index&a=login&forward=x", {}, false, true},
        LoginPageCase{"QueryRoutedLoginPageInAnotherOrder",
                      "http://site/index.php?m=admin&c=index&a=login",
                      "http://site/index.php?a=login&c=index&m=admin", {}, false, true},
        LoginPageCase{"QueryRoutedPageOfTheSameScriptIsNotTheLoginPage",
                      "http://site/index.php?m=admin&c=index&a=login",
                      "http://site/index.php?m=collection&c=node&a=col_content", {}, false, false},
        LoginPageCase{"RedirectedToTheLoginAddress", kLogin, "http://site/admin/login.php?x=1",
                      {"http://site/admin/login.php?x=1"}, false, true},
        LoginPageCase{"RedirectedThroughTheLoginAddressToAnotherPage", kLogin,
                      "http://site/sso/", {kLogin, "http://site/sso/"}, false, true},
        LoginPageCase{"RedirectedElsewhere", kLogin, "http://site/admin/index.php",
                      {"http://site/admin/index.php"}, false, false},
        LoginPageCase{"AShownPasswordInputOnAnyAddress", kLogin, "http://site/admin/collect.php",
                      {}, true, true},
        LoginPageCase{"AShownPasswordInputWithoutALoginAddress", "", "http://site/a", {}, true,
                      true},
        LoginPageCase{"AnEmptyLoginAddressMatchesNoAddress", "", "http://site/", {""}, false,
                      false},
        // A document that no longer answers has no address.
        LoginPageCase{"APageWithoutAnAddressIsNotTheLoginPage", kLogin, "", {}, false, false}),
    // clang-format on
    RowName<LoginPageCase>);

}  // namespace
