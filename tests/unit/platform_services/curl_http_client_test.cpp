// The libcurl client against a real server on loopback: what a GET sends and
// reads, its bounds, Abort; what a POST sends, keeps and never follows.
#include "platform/posix/curl_http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/support/loopback_http_server.h"

namespace {

using platform::Text;
using test_support::LoopbackHttpServer;

// The request head the server captured is checked header by header. Each header is framed by CRLF
// on both sides, so text that merely appears inside another header cannot pass.
TEST(CurlHttpClientTest, SendsAnUncachedHttp10GetWithTheUserAgentAndReadsTheBody) {
  LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "x|http://p/|http://d/|2.0"));
  platform::posix::CurlHttpClient client;
  EXPECT_EQ(client.Get(server.Url("/zhushou/quorvingg/free.txt")), "x|http://p/|http://d/|2.0");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string head = server.Requests()[0];
  // An rfind at position 0 checks that the head starts with this exact request line, which also
  // fixes the method and HTTP/1.0.
  EXPECT_EQ(head.rfind("GET /zhushou/quorvingg/free.txt HTTP/1.0\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nAccept: */*\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"),
            std::string::npos)
      << head;
}

// A 500 status does not stop the body from being returned; Get hands back only the body, so the
// status is not visible to its caller.
TEST(CurlHttpClientTest, ErrorStatusBodyIsReadAllTheSame) {
  LoopbackHttpServer server(
      LoopbackHttpServer::Response("500 Internal Server Error", "x|http://p/|http://d/|2.1"));
  platform::posix::CurlHttpClient client;
  EXPECT_EQ(client.Get(server.Url("/")), "x|http://p/|http://d/|2.1");
}

// About 10 MiB is past the default body cap, and the result is an empty body rather than a
// cut-down one.
TEST(CurlHttpClientTest, BodyLargerThanANoticeIsNoNotice) {
  const std::string large = "x|http://p/|http://d/|2.1" + std::string(10 * 1024 * 1024, 'a');
  LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", large));
  platform::posix::CurlHttpClient client;
  EXPECT_EQ(client.Get(server.Url("/")), "");
}

TEST(CurlHttpClientTest, ServerThatNeverAnswersGivesAnEmptyBodyWithinTheTimeOut) {
  LoopbackHttpServer server("", /*answer=*/false);
  // With bounds of 1000 and 1500 ms and a 64 KiB cap, a silent server ends the Get empty. The
  // server still saw one request, so nothing was retried.
  platform::posix::CurlHttpClient client(
      platform::posix::CurlHttpClient::Limits{1000, 1500, 64 * 1024});
  EXPECT_EQ(client.Get(server.Url("/")), "");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The window reads the notice on a worker and must not wait out the server's
// silence when the program ends.
TEST(CurlHttpClientTest, AbortEndsARequestUnderWayAndEveryLaterOne) {
  LoopbackHttpServer server("", /*answer=*/false);
  // Minute-long bounds make the ten-second wait below a test of Abort itself, not of a time-out.
  platform::posix::CurlHttpClient client(
      platform::posix::CurlHttpClient::Limits{60000, 60000, 64 * 1024});
  std::future<Text> body =
      std::async(std::launch::async, [&] { return client.Get(server.Url("/")); });
  // Waits up to 5 s, in 10 ms steps, until the request reaches the server, so that Abort lands
  // while the request is under way rather than before it starts.
  for (int waited_ms = 0; server.Requests().empty() && waited_ms < 5000; waited_ms += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.Requests().size(), 1u);
  client.Abort();
  ASSERT_EQ(body.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "still waiting on the server after Abort";
  EXPECT_EQ(body.get(), "");
  // Abort is lasting: a later Get returns empty without sending anything, which the unchanged
  // request count of 1 shows.
  EXPECT_EQ(client.Get(server.Url("/")), "");
  EXPECT_EQ(server.Requests().size(), 1u) << "a request after Abort went out";
}

TEST(CurlHttpClientTest, RefusedConnectionAndOtherSchemesGiveAnEmptyBody) {
  int closed_port = 0;
  {
    LoopbackHttpServer gone("");
    closed_port = gone.Port();
  }
  platform::posix::CurlHttpClient client;
  EXPECT_EQ(client.Get("http://127.0.0.1:" + std::to_string(closed_port) + "/"), "");
  // The file scheme is not fetched either; it gives an empty body.
  EXPECT_EQ(client.Get("file:///etc/hostname"), "");
}

TEST(CurlHttpClientTest, APostSendsItsBodyKeepsTheAnswersFirstBytesAndFollowsNoRedirect) {
  LoopbackHttpServer server(LoopbackHttpServer::Response("201 Created", std::string(5000, 'a')));
  platform::posix::CurlHttpClient client;
  // The server answers with 5000 bytes, and the last argument, 100, is how many of them are kept.
  // Unlike Get, a POST goes out as HTTP/1.1.
  const platform::HttpAnswer answer =
      client.Post({server.Url("/hook"), "application/json", "{\"a\":1}", "agent", 5000, 100});
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.body, std::string(100, 'a'));
  ASSERT_EQ(server.FullRequests().size(), 1u);
  const LoopbackHttpServer::Request request = server.FullRequests()[0];
  EXPECT_EQ(request.head.rfind("POST /hook HTTP/1.1\r\n", 0), 0u) << request.head;
  EXPECT_NE(request.head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(request.head.find("\r\nUser-Agent: agent\r\n"), std::string::npos);
  EXPECT_EQ(request.body, "{\"a\":1}");

  // A raw 307 that points back at the first server. Post must return 307 as its status, and the
  // first server must still count only its one earlier request.
  LoopbackHttpServer moved(
      "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + server.Url("/elsewhere") +
      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(client.Post({moved.Url("/hook"), "application/json", "{}", "agent", 5000}).status, 307);
  EXPECT_EQ(server.FullRequests().size(), 1u) << "the redirect was followed";
}

TEST(CurlHttpClientTest, APostEndsAtItsBoundOrSoonAfterItsStopIsSet) {
  LoopbackHttpServer silent("", /*answer=*/false);
  platform::posix::CurlHttpClient client;
  // A 500 ms bound against a silent server sets timed_out; the status stays 0 because no status
  // line ever arrived.
  const platform::HttpAnswer timed = client.Post({silent.Url("/"), "text/plain", "", "a", 500});
  EXPECT_TRUE(timed.timed_out);
  EXPECT_EQ(timed.status, 0);

  std::atomic<bool> stop{false};
  std::future<platform::HttpAnswer> stopped = std::async(std::launch::async, [&] {
    return client.Post({silent.Url("/"), "text/plain", "", "a", 60000, 4096, &stop});
  });
  // The stop flag may be set before the request is even sent. Either way Post must return well
  // inside ten seconds with an error, not run out its 60 s bound.
  stop = true;
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(stopped.get().error.empty());
}

}  // namespace
