// The alert webhook against a real HTTP server on 127.0.0.1: what it posts,
// how it tries again and gives up, and that the address's key and credentials
// never reach the journal or the operator's messages.
#include "alerts/alert_webhook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/posix/curl_http_client.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/row_names.h"
#include "tests/unit/alerts/alert_channel_support.h"

namespace {

using namespace alert_support;
using test_support::LoopbackHttpServer;
using test_support::operator<<;
using namespace Qt::Literals::StringLiterals;

// Planted only in the hook's address, so that ExpectNoSecret can search every detail and the
// trouble text for them; neither may occur inside anything the webhook reports on its own.
constexpr const char kSecretKey[] = "s3cret-key";
constexpr const char kPassword[] = "pa55word";

// Title, site name and folder, with no live view's address, so the expected body of the first test
// carries no live_url field at all.
const alerts::AlertSite kSite{u"测试站点"_s, u"shop"_s, u"/srv/sites/shop"_s};

// Short bounds, so that a test of the bounds does not wait for the product's.
alerts::WebhookBounds ShortBounds(std::vector<int> pauses_ms = {10, 10, 10}) {
  // The first value is each attempt's bound in milliseconds: the rows expect "timed out after 0.3
  // s". In the answer rows a single 10 ms pause yields at most two attempts.
  return {300, std::move(pauses_ms)};
}

// The tool's own client, as the webhook posts in the product.
platform::HttpClient& Http() {
  // One client for the whole run, built on first use and shared by every test.
  static platform::posix::CurlHttpClient client;
  return client;
}

// User, password and key ride in the address; the trouble text expected below names only scheme,
// host, port and path, so both are left out there.
std::string HookAddress(const LoopbackHttpServer& server) {
  return "http://bot:" + std::string(kPassword) + "@127.0.0.1:" + std::to_string(server.Port()) +
         "/hook?key=" + kSecretKey;
}

// Answers the requests in turn with `responses`, the last one from then on.
LoopbackHttpServer::Handler InTurn(std::vector<std::string> responses) {
  // The counter lives on the heap so every copy of the handler shares it, and it is atomic so
  // requests served at once still take distinct turns. std::min holds later requests on the last
  // response: with two responses, the third and every later request get index 1. Callers pass at
  // least one response.
  auto count = std::make_shared<std::atomic<std::size_t>>(0);
  return [responses = std::move(responses), count](const LoopbackHttpServer::Request&) {
    return responses[std::min(count->fetch_add(1), responses.size() - 1)];
  };
}

// HTTP/1.0 with a Content-Length, so the client reads exactly the body and then sees the
// connection end; Json("200 OK", "{}") sends Content-Length: 2.
std::string Json(const std::string& status, const std::string& body) {
  return "HTTP/1.0 " + status +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// An errcode of 0 is what the webhook takes as accepted; the 93000 row shows a 200 with any other
// errcode is a failure.
const std::string kAccepted = Json("200 OK", R"({"errcode":0,"errmsg":"ok"})");

// Keys in order, so two objects compare as text and a difference reads plainly.
std::string Compact(const QJsonObject& object) {
  // QJsonObject keeps its keys sorted, so two objects with the same members give the same text
  // whatever order they were built in.
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Every detail's value and the trouble text are checked for both planted strings, whether the
// delivery succeeded or not.
void ExpectNoSecret(const cycle::Delivery& delivery, const std::string& trouble) {
  for (const auto& [key, value] : delivery.details) {
    for (const char* secret : {kSecretKey, kPassword}) {
      EXPECT_EQ(value.find(secret), std::string::npos) << key << "=" << value;
    }
  }
  EXPECT_EQ(trouble.find(kSecretKey), std::string::npos) << trouble;
  EXPECT_EQ(trouble.find(kPassword), std::string::npos) << trouble;
}

class AlertWebhookTest : public ::testing::Test {
 protected:
  void SetUp() override { alert_support::EnsureApplication(); }
  Deliveries report_;
};

TEST_F(AlertWebhookTest, PostsTheBotsTextMessageWithEveryField) {
  LoopbackHttpServer server(kAccepted);
  alerts::AlertWebhook webhook(Http(), kSite, HookAddress(server), &report_, ShortBounds());
  const auto raised = Ended(4, cycle::Verdict::kLoggedOut, cycle::Alert::kRaise);
  webhook.CycleEnded(raised.record, raised.end);
  // The delivery is reported later, from the webhook's own work, never from inside CycleEnded.
  EXPECT_TRUE(report_.got.empty()) << "reported inside the cycle's call";
  ASSERT_TRUE(report_.AwaitCount(1));

  const cycle::Delivery& delivery = report_.got[0];
  EXPECT_EQ(delivery.channel, "webhook");
  EXPECT_EQ(delivery.event, "raised");
  EXPECT_EQ(delivery.cycle, 4);
  EXPECT_TRUE(delivery.ok);
  // On success the details hold exactly these two keys: no error and no errcode.
  EXPECT_EQ(delivery.details,
            (alerts::AlertChannel::Details{{"status", "200"}, {"attempts", "1"}}));

  const std::vector<LoopbackHttpServer::Request> requests = server.FullRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The key travels to the server, and nowhere else.
  EXPECT_EQ(requests[0].head.rfind("POST /hook?key=" + std::string(kSecretKey) + " HTTP/", 0), 0u)
      << requests[0].head;
  EXPECT_NE(requests[0].head.find("Content-Type: application/json"), std::string::npos);
  const QJsonObject body =
      QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
  EXPECT_EQ(
      Compact(body),
      Compact({
          {u"msgtype"_s, u"text"_s},
          {u"text"_s,
           QJsonObject{
               {u"content"_s,
                u"测试站点：采集异常。后台已退出登录，按钮未按（logged-out），自 2026-05-01 04:05 起。"_s}}},
          {u"event"_s, u"raised"_s},
          {u"verdict"_s, u"logged-out"_s},
          {u"site"_s, u"shop"_s},
          {u"site_dir"_s, u"/srv/sites/shop"_s},
          {u"since"_s, u"2026-05-01T04:05:06+08:00"_s},
      }));
}

// With the live view's address in site.ini, the body carries it and the
// bot's sentence leads there.
TEST_F(AlertWebhookTest, TheLiveViewsAddressTravelsWithARaise) {
  LoopbackHttpServer server(kAccepted);
  alerts::AlertSite site = kSite;
  site.live_url = u"https://ops.example.test/live/shop/"_s;
  alerts::AlertWebhook webhook(Http(), site, HookAddress(server), &report_, ShortBounds());
  const auto raised = Ended(4, cycle::Verdict::kLoggedOut, cycle::Alert::kRaise);
  webhook.CycleEnded(raised.record, raised.end);
  ASSERT_TRUE(report_.AwaitCount(1));
  const std::vector<LoopbackHttpServer::Request> requests = server.FullRequests();
  ASSERT_EQ(requests.size(), 1u);
  const QJsonObject body =
      QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
  // The address goes out as its own field and also ends the bot's sentence, right after the
  // "since" clause.
  EXPECT_EQ(body.value(u"live_url"_s).toString(), site.live_url);
  EXPECT_TRUE(body.value(u"text"_s)
                  .toObject()
                  .value(u"content"_s)
                  .toString()
                  .endsWith(u"起。远程处理：https://ops.example.test/live/shop/"_s))
      << Compact(body);
}

struct AnswerCase {
  std::string name;
  // Empty makes the test build the server with ("", false), which it uses as a server that never
  // answers.
  std::vector<std::string> responses;  // in turn; empty: the server never answers
  bool ok;
  std::string attempts;
  std::string key;  // "status", "error" or "errcode"
  std::string value_start;
};

class AlertWebhookAnswers : public AlertWebhookTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AlertWebhookAnswers, RetriedWhileWorthItThenReportedWithoutSecrets) {
  const AnswerCase& row = GetParam();
  std::unique_ptr<LoopbackHttpServer> server =
      row.responses.empty() ? std::make_unique<LoopbackHttpServer>("", false)
                            : std::make_unique<LoopbackHttpServer>(InTurn(row.responses));
  // One pause, so each row has at most two attempts.
  alerts::AlertWebhook webhook(Http(), kSite, HookAddress(*server), &report_, ShortBounds({10}));
  ASSERT_TRUE(webhook.SendTest(webhook.LatestVerdict()));
  ASSERT_TRUE(report_.AwaitCount(1));

  const cycle::Delivery& delivery = report_.got[0];
  EXPECT_EQ(delivery.event, "test");
  EXPECT_EQ(delivery.cycle, 0);
  EXPECT_EQ(delivery.ok, row.ok);
  EXPECT_EQ(Detail(delivery, "attempts"), row.attempts);
  EXPECT_EQ(Detail(delivery, row.key).rfind(row.value_start, 0), 0u) << Detail(delivery, row.key);
  // A followed 302 would add a request for the redirect's target, leaving the server's count above
  // the one attempt reported.
  EXPECT_EQ(std::to_string(server->Requests().size()), row.attempts) << "a redirect was followed";
  // Trouble is set only on failure and names the address as ShownAddress gives it, with no
  // credentials and no key.
  EXPECT_EQ(webhook.Trouble(), row.ok ? ""
                                      : u8"webhook 无法送达：http://127.0.0.1:" +
                                            std::to_string(server->Port()) + "/hook");
  ExpectNoSecret(delivery, webhook.Trouble());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AlertWebhookAnswers, ::testing::Values(
  AnswerCase{"accepted_at_the_first_attempt", {kAccepted}, true, "1", "status", "200"},
  AnswerCase{"server_error_then_accepted_is_ok_at_the_second", {Json("500 Internal Server Error", "{}"), kAccepted}, true, "2", "status", "200"},
  AnswerCase{"server_error_throughout_gives_up_after_the_last_pause", {Json("500 Internal Server Error", "{}")}, false, "2", "status", "500"},
  AnswerCase{"never_answering_times_out_at_its_bound_each_time", {}, false, "2", "error", "timed out after 0.3 s"},
  AnswerCase{"request_refused_is_not_tried_again", {Json("404 Not Found", "{}")}, false, "1", "status", "404"},
  AnswerCase{"bot_refusing_the_message_is_a_failure", {Json("200 OK", R"({"errcode":93000,"errmsg":"invalid webhook url"})")}, false, "1", "errcode", "93000"},
  AnswerCase{"redirect_is_not_followed", {"HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"}, false, "1", "status", "302"}
), RowName<AnswerCase>);
// clang-format on

TEST_F(AlertWebhookTest, RaisedThenClearedArriveInOrderAcrossRetries) {
  // The first request gets a 503 and every later one is accepted. Raised therefore needs two
  // posts, and cleared must wait behind that retry: raised, raised, cleared.
  LoopbackHttpServer server(InTurn({Json("503 Service Unavailable", "{}"), kAccepted}));
  alerts::AlertWebhook webhook(Http(), kSite, HookAddress(server), &report_, ShortBounds());
  const auto raised = Ended(1, cycle::Verdict::kLoadFailed, cycle::Alert::kRaise);
  const auto cleared = Ended(2, cycle::Verdict::kOk, cycle::Alert::kCleared);
  webhook.CycleEnded(raised.record, raised.end);
  webhook.CycleEnded(cleared.record, cleared.end);
  ASSERT_TRUE(report_.AwaitCount(2));

  std::vector<std::string> posted;
  for (const LoopbackHttpServer::Request& request : server.FullRequests()) {
    posted.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                         .object()
                         .value(u"event"_s)
                         .toString()
                         .toStdString());
  }
  EXPECT_EQ(posted, (std::vector<std::string>{"raised", "raised", "cleared"}));
  EXPECT_EQ(report_.got[0].event, "raised");
  EXPECT_EQ(Detail(report_.got[0], "attempts"), "2");
  EXPECT_EQ(report_.got[1].event, "cleared");
  EXPECT_TRUE(report_.got[1].ok);
}

// A site flapping while the bot's server hangs: more events come than the
// queue holds, and the server must still hear the state as it is now.
TEST_F(AlertWebhookTest, AFlappingSiteEndsOnTheCurrentStateWhileTheServerHangs) {
  // Shared with the handler, which holds each request for up to 5 s, checking the flag every 10
  // ms.
  auto release = std::make_shared<std::atomic<bool>>(false);
  LoopbackHttpServer server([release](const LoopbackHttpServer::Request&) {
    for (int waited_ms = 0; !*release && waited_ms < 5000; waited_ms += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return kAccepted;
  });
  // Each attempt may last 5 s and there are no pauses, so each event has one attempt and the held
  // request does not time out first.
  alerts::AlertWebhook webhook(Http(), kSite, HookAddress(server), &report_, {5000, {}});
  for (int64_t cycle = 1; cycle <= 12; ++cycle) {
    const bool raise = cycle % 2 == 1;
    const auto ended = Ended(cycle, raise ? cycle::Verdict::kLoadFailed : cycle::Verdict::kOk,
                             raise ? cycle::Alert::kRaise : cycle::Alert::kCleared);
    webhook.CycleEnded(ended.record, ended.end);
    // Waits until cycle 1's post has reached the server, so the other eleven events arrive while
    // that request hangs.
    if (cycle == 1) {
      ASSERT_TRUE(test_support::WaitFor([&] { return !server.Requests().empty(); }, 5000));
    }
  }
  *release = true;
  ASSERT_TRUE(report_.AwaitCount(12));

  std::vector<std::string> posted;
  for (const LoopbackHttpServer::Request& request : server.FullRequests()) {
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    posted.push_back(body.value(u"event"_s).toString().toStdString() + " " +
                     body.value(u"verdict"_s).toString().toStdString());
  }
  // Twelve events and eight posts, alternating, ending on cleared ok, which is the state cycle 12
  // left.
  EXPECT_EQ(posted, (std::vector<std::string>{
                        "raised load-failed", "cleared ok", "raised load-failed", "cleared ok",
                        "raised load-failed", "cleared ok", "raised load-failed", "cleared ok"}));
  std::size_t skipped = 0;
  // Events that were never posted are still reported, marked skipped: AwaitCount(12) counted them,
  // and four make up the gap between twelve events and eight posts.
  for (const cycle::Delivery& delivery : report_.got) skipped += delivery.skipped ? 1 : 0;
  EXPECT_EQ(skipped, 4u);
}

TEST_F(AlertWebhookTest, GoingAwayMidAttemptReportsNothingLater) {
  // The server takes the request but never answers, and the webhook runs with its default bounds.
  LoopbackHttpServer server("", false);
  auto webhook =
      std::make_unique<alerts::AlertWebhook>(Http(), kSite, HookAddress(server), &report_);
  ASSERT_TRUE(webhook->SendTest(webhook->LatestVerdict()));
  ASSERT_TRUE(test_support::WaitFor([&] { return !server.Requests().empty(); }, 5000));
  webhook.reset();  // the product's 10 s bound must not hold this up
  // Gives a late report time to appear, should destruction fail to stop it.
  test_support::Pause(100);
  EXPECT_TRUE(report_.got.empty());
}

TEST_F(AlertWebhookTest, UnsetSendsNothing) {
  // An empty address turns the channel off: SendTest returns false and a raise posts nothing.
  alerts::AlertWebhook webhook(Http(), kSite, "", &report_);
  EXPECT_FALSE(webhook.SendTest(webhook.LatestVerdict()));
  const auto raised = Ended(1, cycle::Verdict::kLoadFailed, cycle::Alert::kRaise);
  webhook.CycleEnded(raised.record, raised.end);
  test_support::Pause(100);
  EXPECT_TRUE(report_.got.empty());
}

struct AddressCase {
  std::string name;
  std::string address;
  std::string shown;
};

// ShownAddress is static and needs neither the application nor a report, so this fixture derives
// from neither.
class ShownAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ShownAddress, LeavesOutCredentialsQueryAndFragment) {
  // Drops user, password, query and fragment and keeps scheme, host, port and path; text that does
  // not parse as an address comes back as "(invalid address)".
  EXPECT_EQ(alerts::AlertWebhook::ShownAddress(GetParam().address), GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ShownAddress, ::testing::Values(
  AddressCase{"credentials_query_and_fragment_left_out", "https://bot:pw@bot.example.test:8443/cgi/send?key=abc#top", "https://bot.example.test:8443/cgi/send"},
  AddressCase{"plain_address_kept_as_it_is", "http://127.0.0.1/hook", "http://127.0.0.1/hook"},
  AddressCase{"not_an_address_shown_as_such", "not an address", "(invalid address)"}
), RowName<AddressCase>);
// clang-format on

}  // namespace
