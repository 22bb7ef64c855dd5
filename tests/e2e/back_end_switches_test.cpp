// The sample back end's fault switches, seen by a plain HTTP client: what each
// page answers while a switch holds and after it is set back.
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using sample_back_end::BackEnd;

struct Fetched {
  bool finished = false;
  int status = 0;
  QString body;
};

Fetched Fetch(QNetworkAccessManager& client, const QUrl& url, const QByteArray& form = {}) {
  QNetworkRequest request(url);
  request.setTransferTimeout(e2e::kRequestBoundMs);
  // The status the back end sent, not where it leads.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  std::unique_ptr<QNetworkReply> reply(form.isEmpty() ? client.get(request)
                                                      : client.post(request, form));
  Fetched fetched;
  fetched.finished = e2e::WaitFor([&] { return reply->isFinished(); }, e2e::kRequestBoundMs);
  fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  fetched.body = QString::fromUtf8(reply->readAll());
  return fetched;
}

struct SwitchRow {
  const char* name;
  bool logged_in;
  std::function<void(BackEnd&)> set;
  QString path;
  int status;
  QStringList body_has;
  QStringList body_lacks;
  QStringList recorded;
};

TEST(BackEndSwitches, EachSwitchChangesItsPageAloneUntilSetBack) {
  // One row a line, as a table reads.
  // clang-format off
  const SwitchRow rows[] = {
      {"RenamedButtonShowsTheNewCaptionAndNoOldOne", true,
       [](BackEnd& b) { b.RenameCollectButton(u"开始抓取"_s); }, u"/collect"_s, 200,
       {u"id=\"start\" value=\"开始抓取\""_s}, {u"开始采集全部节点"_s}, {u"load collect"_s}},
      {"RenamedCaptionIsEscaped", true, [](BackEnd& b) { b.RenameCollectButton(u"a\"<b>"_s); },
       u"/collect"_s, 200, {u"value=\"a&quot;&lt;b&gt;\""_s}, {u"<b>"_s}, {u"load collect"_s}},
      {"EmptyCaptionRestoresTheButton", true,
       [](BackEnd& b) {
         b.RenameCollectButton(u"开始抓取"_s);
         b.RenameCollectButton({});
       },
       u"/collect"_s, 200, {u"value=\"开始采集全部节点\""_s}, {u"开始抓取"_s}, {u"load collect"_s}},
      {"RenameLeavesOtherPagesAlone", true,
       [](BackEnd& b) { b.RenameCollectButton(u"开始抓取"_s); }, u"/generate/channels"_s, 200,
       {}, {u"开始抓取"_s}, {u"load channels"_s}},
      {"FailingPageAnswersItsStatusWithAnErrorPage", true,
       [](BackEnd& b) { b.FailPage(u"channels"_s, 500); }, u"/generate/channels"_s, 500,
       {u"500 Internal Server Error"_s}, {}, {u"load channels"_s, u"failed channels 500"_s}},
      {"FailingPageFailsWithoutASessionToo", false, [](BackEnd& b) { b.FailPage(u"home"_s, 503); },
       u"/generate/home"_s, 503, {u"503 Service Unavailable"_s}, {},
       {u"load home"_s, u"failed home 503"_s}},
      {"FailingOnePageLeavesTheOthers", true, [](BackEnd& b) { b.FailPage(u"home"_s, 500); },
       u"/collect"_s, 200, {u"开始采集全部节点"_s}, {}, {u"load collect"_s}},
      {"ZeroRestoresTheFailingPage", true,
       [](BackEnd& b) {
         b.FailPage(u"collect"_s, 500);
         b.FailPage(u"collect"_s, 0);
       },
       u"/collect"_s, 200, {u"开始采集全部节点"_s}, {}, {u"load collect"_s}},
      {"AStatusThatIsNoErrorRestoresToo", true, [](BackEnd& b) { b.FailPage(u"collect"_s, 200); },
       u"/collect"_s, 200, {u"开始采集全部节点"_s}, {}, {u"load collect"_s}},
  };
  // clang-format on
  for (const SwitchRow& row : rows) {
    SCOPED_TRACE(row.name);
    BackEnd back_end;
    ASSERT_TRUE(back_end.Listen());
    QNetworkAccessManager client;
    if (row.logged_in) {
      const Fetched login = Fetch(
          client, back_end.Url(u"/login"_s),
          "user=" + QByteArray(BackEnd::kUser) + "&password=" + QByteArray(BackEnd::kPassword));
      ASSERT_TRUE(login.finished);
      ASSERT_EQ(login.status, 303) << "the login leads on to the admin page";
    }
    row.set(back_end);
    back_end.ResetRecording();

    const Fetched page = Fetch(client, back_end.Url(row.path));
    ASSERT_TRUE(page.finished);
    EXPECT_EQ(page.status, row.status);
    for (const QString& text : row.body_has)
      EXPECT_TRUE(page.body.contains(text)) << text.toStdString();
    for (const QString& text : row.body_lacks) {
      EXPECT_FALSE(page.body.contains(text)) << text.toStdString();
    }
    EXPECT_EQ(e2e::Names(back_end.Recording()), row.recorded);
  }
}

// Reads the held page through a reply of its own, so the test sees what came
// and whether it ended, without waiting on it.
struct HeldLoad {
  explicit HeldLoad(QNetworkAccessManager& client, const QUrl& url)
      : reply(client.get(QNetworkRequest(url))) {
    QObject::connect(reply.get(), &QIODevice::readyRead, [this] { body += reply->readAll(); });
  }
  std::unique_ptr<QNetworkReply> reply;
  QByteArray body;
};

TEST(BackEndSwitches, UnfinishedPageHoldsItsLoadOpenUntilTheSwitchIsClearedOrTheBackEndGoes) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "back end destroyed" : "switch cleared");
    auto back_end = std::make_unique<BackEnd>();
    ASSERT_TRUE(back_end->Listen());
    back_end->NeverFinishPage(u"home"_s);
    QNetworkAccessManager client;
    HeldLoad load(client, back_end->Url(u"/generate/home"_s));

    // The start of the page comes, its title among it; the end never does.
    ASSERT_TRUE(e2e::WaitFor([&] { return load.body.contains("</title>"); }, e2e::kRequestBoundMs));
    EXPECT_EQ(e2e::Names(back_end->Recording()), (QStringList{u"load home"_s, u"held home"_s}));
    // Other pages are answered meanwhile (with the way to the login page).
    EXPECT_EQ(Fetch(client, back_end->Url(u"/generate/channels"_s)).status, 303);
    EXPECT_FALSE(load.reply->isFinished());
    EXPECT_FALSE(load.body.contains("</html>"));

    if (destroy) {
      back_end.reset();
    } else {
      back_end->NeverFinishPage({});
    }
    ASSERT_TRUE(e2e::WaitFor([&] { return load.reply->isFinished(); }, e2e::kRequestBoundMs));
    // Released, not finished: the rest of the page never came. (How the client
    // names a connection reset after half a body varies with timing.)
    EXPECT_FALSE(load.body.contains("</html>")) << "released, not finished";
    if (back_end) {
      EXPECT_EQ(Fetch(client, back_end->Url(u"/generate/home"_s)).status, 303)
          << "set back: the page asks for a session again";
    }
  }
}

}  // namespace
