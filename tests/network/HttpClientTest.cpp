/*
 * Drives the shared HttpClient against local servers and checks order, threading, headers,
 * cookies, redirects, time-outs and certificate checks. A request is handed over with send,
 * carried out on a network thread, and answered by a callback that runs when the test pumps the
 * main thread. The client is a single instance that outlives each test, so settings such as the
 * time-out, cookies and the certificate anchor carry over unless they are set back. Callbacks
 * write into locals of the test, so a test has to pump until its answers have arrived before those
 * locals go away.
 */
#include "ember/network/HttpClient.h"

#include "ember/director/Director.h"
#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "support/TestCertificate.h"
#include "support/TestPaths.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <gtest/gtest.h>

using ember::network::HttpClient;
using ember::network::HttpRequest;
using ember::network::HttpResponse;
using testing_support::LocalServer;

namespace {

// The initial status 0 differs from both a real HTTP status and the -1 of a failed transfer. An
// answer with an error status, such as 404, still counts as completed.
struct Answer {
    bool arrived = false;
    bool completed = false;
    long status = 0;
    std::string body;
    std::string header;
    std::string error;
};

// Sends one request and records its response into the answer.
void send(HttpRequest::Method type, const std::string& url, const std::string& body, Answer& answer,
          const std::vector<std::string>& headers = {}) {
    auto* request = new HttpRequest();
    request->setMethod(type);
    request->setUrl(url);
    request->setBody(body.data(), body.size());
    request->setHeaderLines(headers);
    // Captures the answer by reference, so it must stay alive and must not move until the callback
    // has run.
    request->setResponseCallback([&answer](HttpClient*, HttpResponse* response) {
        answer.arrived = true;
        answer.completed = response->isCompleted();
        answer.status = response->getStatusCode();
        // Body and header are copied out here so that the test can read them after the callback
        // has ended.
        answer.body.assign(response->getBody()->begin(), response->getBody()->end());
        answer.header.assign(response->getHeaderText()->begin(), response->getHeaderText()->end());
        answer.error = response->getErrorText();
    });
    HttpClient::getInstance()->send(request);
    // Gives up the creator's reference right after send. The request lives on through the
    // reference the client holds until the answer has been delivered.
    request->release();
}

// Counts calls and destructions in static members, because the counts are read after the object
// itself is gone. The test that uses them resets both first.
class Receiver : public ember::Ref {
public:
    static int calls;
    static int destroyed;
    void onResponse(HttpClient*, HttpResponse*) { ++calls; }
    ~Receiver() override { ++destroyed; }
};
int Receiver::calls = 0;
int Receiver::destroyed = 0;

// Gives each test its own server, so the list of received requests starts empty and faults set by
// one test do not reach another. The main thread loop is started once for the whole suite.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::startMainThread(); }
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        // Set again before each test because the time-out test lowers it to 1 on the shared
        // client.
        HttpClient::getInstance()->setTimeoutForConnect(30);
    }
    LocalServer server;
};

// Meant to run first in the program: once anything has been sent there is nothing to check.
TEST_F(HttpClientTest, FirstSendStartsTheThread) {
    // The thread stays started once any request has been sent, so in a run where another test came
    // first this one is skipped instead of failing.
    if (HttpClient::getInstance()->isThreadStarted()) GTEST_SKIP() << "a request was sent earlier in this run";
    // Even a null request starts the network thread, which lets the start be observed without any
    // traffic.
    HttpClient::getInstance()->send(nullptr);
    EXPECT_TRUE(HttpClient::getInstance()->isThreadStarted());
}

TEST_F(HttpClientTest, ResponsesArriveInSendOrderOnTheMainThread) {
    // Holding back the first answer would let the second and third overtake it if requests ran
    // side by side.
    server.setFault("first", "delay 300");
    std::vector<int> order;
    auto thread = std::this_thread::get_id();
    bool onMainThread = true;
    for (int i = 0; i < 3; ++i) {
        auto* request = new HttpRequest();
        request->setMethod(HttpRequest::Method::POST);
        request->setUrl(server.url() + (i == 0 ? "/qx/first/" : "/qx/second/"));
        request->setBody("a=1", 3);
        // The index is captured by value because the loop variable has changed by the time the
        // callback runs; the other locals outlive the pumping below and are captured by reference.
        request->setResponseCallback([&, i](HttpClient*, HttpResponse*) {
            order.push_back(i);
            onMainThread = onMainThread && std::this_thread::get_id() == thread;
        });
        HttpClient::getInstance()->send(request);
        request->release();
        // The loop has not been pumped yet, so even an answer that is already there must wait and
        // not be delivered from within send.
        EXPECT_TRUE(order.empty()) << "a callback ran inside send";
    }
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMainThread);
    // The delayed first request was answered before the second one reached the server.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/qx/first/");
}

// A replayable session waits for idle at the end of each frame: every answer must then come at
// the very next tick, never a frame later.
TEST_F(HttpClientTest, OnceIdleEveryAnswerArrivesAtTheNextTick) {
    // Repeats the round many times, since an idle state reported slightly before the answer is
    // queued for the main thread would show up only now and then.
    for (int i = 0; i < 40; ++i) {
        Answer answer;
        send(HttpRequest::Method::GET, server.url() + "/time", "", answer);
        // Must come before the single pump: idle has to mean that the answer is already queued,
        // not merely that the transfer has ended.
        ASSERT_TRUE(HttpClient::getInstance()->waitUntilIdle(30.0));
        testing_support::pumpMainThread(1);
        ASSERT_TRUE(answer.arrived) << "request " << i;
    }
}

TEST_F(HttpClientTest, BodiesGoOnlyWithPostAndPut) {
    // Pairs what the caller sets with what the server should see. A body on GET or DELETE is
    // dropped, and a request with no method set goes out as GET, also without its body.
    struct Case {
        HttpRequest::Method type;
        const char* method;
        std::string body;
        std::string sent;
    } cases[] = {
        {HttpRequest::Method::GET, "GET", "ignored=1", ""},        {HttpRequest::Method::POST, "POST", "", ""},
        {HttpRequest::Method::POST, "POST", "a=1&b=2", "a=1&b=2"}, {HttpRequest::Method::PUT, "PUT", "x", "x"},
        {HttpRequest::Method::DELETE, "DELETE", "x", ""},          {HttpRequest::Method::UNSET, "GET", "x", ""},
    };
    // Sized before the first send, because growing the vector later would move the answers that
    // the callbacks refer to.
    std::vector<Answer> answers(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        send(cases[i].type, server.url() + "/qx/echo/", cases[i].body, answers[i]);
    // Answers come in send order, so the arrival of the last one means all the others are in.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answers.back().arrived; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(requests[i].method, cases[i].method) << i;
        EXPECT_EQ(requests[i].body, cases[i].sent) << i;
        // With nothing to send, the length header may be absent or "0"; an absent one is read as
        // "0" so that both pass.
        if (cases[i].sent.empty())
            EXPECT_EQ(requests[i].headers.count("Content-Length") ? requests[i].headers["Content-Length"] : "0", "0")
                << i;
        // An Expect header asks the server for a go-ahead before the body is sent, which would add
        // a wait to each POST, so none may appear.
        EXPECT_EQ(requests[i].headers.count("Expect"), 0u) << i;
    }
}

TEST_F(HttpClientTest, HeaderLinesAreSentAsGiven) {
    Answer answer;
    send(HttpRequest::Method::GET, server.url() + "/time", "", answer,
         {"X-One: first", "X-One: second", "X-Two:packed", "X-Lone"});
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answer.arrived; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server's map holds one value per name, and of the two X-One lines it ends up with the
    // later one.
    EXPECT_EQ(requests[0].headers["X-One"], "second");
    EXPECT_EQ(requests[0].headers["X-Two"], "packed");
    // A line without a colon is not lost: the server records the whole text as both name and
    // value.
    EXPECT_EQ(requests[0].headers["X-Lone"], "X-Lone");
}

TEST_F(HttpClientTest, StatusHeaderTextAndBody) {
    Answer ok, missing, broken;
    server.setFault("broken", "500");
    send(HttpRequest::Method::GET, server.url() + "/time", "", ok);
    send(HttpRequest::Method::GET, server.url() + "/nothing", "", missing);
    send(HttpRequest::Method::POST, server.url() + "/qx/broken/", "a=1", broken);
    // The request for broken was sent last, so the other two answers are in as well.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return broken.arrived; }));

    EXPECT_TRUE(ok.completed);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body.size(), 19u);
    // Lines of the header text end in a plain line feed, not the carriage return and line feed
    // used on the wire, and the status line comes first.
    EXPECT_EQ(ok.header.rfind("HTTP/1.1 200 OK\n", 0), 0u);
    EXPECT_NE(ok.header.find("Content-Type: text/plain"), std::string::npos);
    // The text ends with the last header line itself, with no line feed or blank line after it.
    EXPECT_NE(ok.header.back(), '\n');

    EXPECT_TRUE(missing.completed);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "{\"error\":\"not found\"}");
    EXPECT_EQ(missing.header.rfind("HTTP/1.1 404 Not Found\n", 0), 0u);

    EXPECT_TRUE(broken.completed);
    EXPECT_EQ(broken.status, 500);
    EXPECT_NE(broken.body.find("<html>"), std::string::npos);
    // A 500 is an answer like any other: the error text stays empty because the transfer itself
    // worked.
    EXPECT_EQ(broken.error, "");
}

TEST_F(HttpClientTest, RedirectsKeepOnlyTheFinalAnswer) {
    server.setReply("moved", "the old body");
    server.setStatus("moved", 302);
    // The target is relative, so the client has to resolve it against the address it asked before
    // following it.
    server.setHeaders("moved", "Location: /time\n");
    // A redirect status without a Location leads nowhere, so that answer itself, with its status
    // and body, is the final one.
    server.setReply("gone", "no forwarding address");
    server.setStatus("gone", 301);
    Answer moved, gone;
    send(HttpRequest::Method::GET, server.url() + "/qx/moved/", "", moved);
    send(HttpRequest::Method::GET, server.url() + "/qx/gone/", "", gone);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return gone.arrived; }));
    EXPECT_TRUE(moved.completed);
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body.size(), 19u);
    // The headers of the redirect must not be mixed into the text of the answer that followed it.
    EXPECT_EQ(moved.header.find("Location"), std::string::npos);
    EXPECT_TRUE(gone.completed);
    EXPECT_EQ(gone.status, 301);
    EXPECT_EQ(gone.body, "no forwarding address");
    EXPECT_EQ(gone.header.rfind("HTTP/1.1 301 Moved Permanently\n", 0), 0u);
}

// Follows three cookies from one login answer. The one for another domain is refused. The secure
// one is stored but not sent over plain HTTP. The one with path "/qx" goes to "/qx/next/" but not
// to "/time".
TEST_F(HttpClientTest, CookiesWhenEnabled) {
    std::string dir = testing_support::makeTempDir("HttpClientCookies");
    HttpClient::getInstance()->enableCookies((dir + "/cookies.txt").c_str());
    server.setHeaders(
        "login",
        "Set-Cookie: sid=abc; Path=/qx\nSet-Cookie: safe=1; Secure\nSet-Cookie: other=2; Domain=elsewhere.example\n");
    Answer login, next, outside;
    send(HttpRequest::Method::POST, server.url() + "/qx/login/", "a=1", login);
    send(HttpRequest::Method::POST, server.url() + "/qx/next/", "a=1", next);
    send(HttpRequest::Method::GET, server.url() + "/time", "", outside);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return outside.arrived; }));
    // Turns cookies off again on the shared client once the last answer has arrived, so that later
    // tests send no Cookie header.
    HttpClient::getInstance()->enableCookies(nullptr);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].headers.count("Cookie"), 0u);
    EXPECT_EQ(requests[1].headers["Cookie"], "sid=abc");
    EXPECT_EQ(requests[2].headers.count("Cookie"), 0u);
    std::ifstream file(dir + "/cookies.txt");
    std::string line, last;
    int lines = 0;
    while (std::getline(file, line)) {
        last = line;
        ++lines;
    }
    // Five header lines and two stored cookies make seven; the refused one leaves no line.
    EXPECT_EQ(lines, 7);
    // The line has no Domain or Path of its own, so it is bound to the exact host, shown by FALSE,
    // and to "/qx/login", the directory of the request "/qx/login/". An expiry of 0 stands for a
    // cookie without one.
    EXPECT_EQ(last, "127.0.0.1\tFALSE\t/qx/login\tTRUE\t0\tsafe\t1");
}

TEST_F(HttpClientTest, RequestsShareOneConnection) {
    std::vector<Answer> answers(5);
    for (auto& answer : answers) send(HttpRequest::Method::POST, server.url() + "/qx/ping/", "a=1", answer);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answers.back().arrived; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    // Connections are compared with that of the first request, so a reconnect anywhere in the
    // series fails the test.
    for (const auto& request : requests) EXPECT_EQ(request.connection, requests[0].connection);
}

TEST_F(HttpClientTest, StalledRequestTimesOutWithoutBlockingTheMainThread) {
    server.setFault("stall", "noanswer");
    // The server is running but leaves this request unanswered, and the limit of one second must
    // end it all the same.
    HttpClient::getInstance()->setTimeoutForConnect(1);
    Answer answer;
    auto start = std::chrono::steady_clock::now();
    send(HttpRequest::Method::POST, server.url() + "/qx/stall/", "a=1", answer);
    int passes = 0;
    // The condition is evaluated once per pass, so it also serves to count the passes. The limit
    // of 10 is well above the expected second and stops the test if the time-out does not work.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil(
        [&] {
            ++passes;
            return answer.arrived;
        },
        10));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The main thread kept running its passes while the request waited out its time-out.
    EXPECT_GT(passes, 50);
    // Slightly under the full second to allow for clock and timer rounding, yet high enough to
    // catch a request that failed at once.
    EXPECT_GE(seconds, 0.9);
    EXPECT_FALSE(answer.completed);
    // No HTTP status was received, so the status is -1 and the reason is found in the error text.
    EXPECT_EQ(answer.status, -1);
    EXPECT_FALSE(answer.error.empty());
    EXPECT_LT(answer.error.size(), 256u);

    // The next request after a time-out goes through again.
    Answer next;
    send(HttpRequest::Method::GET, server.url() + "/time", "", next);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return next.arrived; }));
    EXPECT_TRUE(next.completed);
}

// The answer to a request still in flight when the engine stops waits for the next engine's loop;
// the network thread never posts into the scheduler that went away.
TEST_F(HttpClientTest, AnswerInFlightAcrossAnEngineRestartArrivesOnTheNewLoop) {
    server.setFault("slow", "delay 300");
    Answer answer;
    send(HttpRequest::Method::POST, server.url() + "/qx/slow/", "a=1", answer);
    ember::Director::getInstance()->end();
    ember::Director::getInstance()->mainLoop();
    // Twice the delay of the slow answer, so it is complete on the network thread while no loop is
    // running to deliver it.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(answer.arrived);

    testing_support::startMainThread();
    Answer next;
    send(HttpRequest::Method::GET, server.url() + "/time", "", next);
    // Waits for both answers: the old one must be delivered by the new loop, and a request sent
    // after the restart must work too.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answer.arrived && next.arrived; }));
    EXPECT_TRUE(answer.completed);
    EXPECT_EQ(answer.status, 200);
}

TEST_F(HttpClientTest, UnreachableServerFails) {
    int port = server.port();
    {
        // Takes a free port and gives it up when the scope ends, so the address used below has no
        // server listening behind it.
        LocalServer other;
        port = other.port();
    }
    Answer answer;
    send(HttpRequest::Method::GET, "http://127.0.0.1:" + std::to_string(port) + "/time", "", answer);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answer.arrived; }));
    EXPECT_FALSE(answer.completed);
    EXPECT_EQ(answer.status, -1);
    EXPECT_FALSE(answer.error.empty());
    EXPECT_TRUE(answer.body.empty());
}

// Checks which callback wins, and that requests keep their receiver alive. The receiver is owned
// by the test at first, then by the requests alone, and must be destroyed exactly once, after they
// are gone.
TEST_F(HttpClientTest, CallbackFormsAndReceiverLifetime) {
    Receiver::calls = 0;
    Receiver::destroyed = 0;
    auto* receiver = new Receiver();
    bool functionCalled = false;
    auto* both = new HttpRequest();
    both->setMethod(HttpRequest::Method::GET);
    both->setUrl(server.url() + "/time");
    both->setResponseCallback(receiver, EMBER_HTTP_RESPONSE_SELECTOR(Receiver::onResponse));
    // Set after the member callback on the same request, the function takes its place, so
    // Receiver::onResponse is not called for this one.
    both->setResponseCallback([&](HttpClient*, HttpResponse*) { functionCalled = true; });

    auto* silent = new HttpRequest();
    silent->setMethod(HttpRequest::Method::GET);
    silent->setUrl(server.url() + "/time");
    // A receiver without a selector is accepted; the request is sent and answered with no call.
    silent->setResponseCallback(receiver, nullptr);

    auto* member = new HttpRequest();
    member->setMethod(HttpRequest::Method::GET);
    member->setUrl(server.url() + "/time");
    member->setResponseCallback(receiver, EMBER_HTTP_RESPONSE_SELECTOR(Receiver::onResponse));
    // Giving the same receiver again while the request holds its only other reference is safe.
    receiver->release();
    // The new receiver has to be retained before the old one is released. The other order could
    // drop the last reference to the very object being set.
    member->setResponseCallback(receiver, EMBER_HTTP_RESPONSE_SELECTOR(Receiver::onResponse));
    EXPECT_EQ(Receiver::destroyed, 0);

    for (HttpRequest* request : {both, silent, member}) {
        HttpClient::getInstance()->send(request);
        request->release();
    }
    // Waiting for the destruction, not for a callback, shows that finished requests let go of
    // their receiver.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return Receiver::destroyed == 1; }));
    EXPECT_TRUE(functionCalled);
    // The one call comes from member: both uses its function, and silent has no selector.
    EXPECT_EQ(Receiver::calls, 1);
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// server or the client opens it.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Does not use the fixture, since its server must be started with certificate arguments; for that
// reason it starts the main thread loop itself. It walks through three states: no anchor, a
// matching anchor, and an anchor replaced on disk.
TEST(HttpClientTls, VerifiesTheServerCertificate) {
    testing_support::startMainThread();
    std::string dir = testing_support::makeTempDir("HttpClientTls");
    testing_support::TestCertificate certificate = testing_support::makeTestCertificate();
    writeFile(dir + "/server.pem", certificate.pem);
    writeFile(dir + "/server.key", certificate.key);
    // The server reads its certificate and key as PEM, while the client is given the same
    // certificate in DER form as its anchor.
    writeFile(dir + "/anchor.der", certificate.der);
    LocalServer server({"--tls-cert", dir + "/server.pem", "--tls-key", dir + "/server.key"});
    ASSERT_TRUE(server.isRunning());
    std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/time";

    // Self-signed and no anchor: refused.
    HttpClient::getInstance()->setSSLVerification("");
    Answer refused;
    send(HttpRequest::Method::GET, url, "", refused);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return refused.arrived; }));
    EXPECT_FALSE(refused.completed);
    // A failed certificate check ends like a failed connection, with -1 and no HTTP status.
    EXPECT_EQ(refused.status, -1);

    HttpClient::getInstance()->setSSLVerification(dir + "/anchor.der");
    Answer trusted;
    send(HttpRequest::Method::GET, url, "", trusted);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return trusted.arrived; }));
    EXPECT_TRUE(trusted.completed) << trusted.error;
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(trusted.body.size(), 19u);

    // A new server whose certificate replaced the anchor under the same name is trusted, the old one is not.
    testing_support::TestCertificate renewed = testing_support::makeTestCertificate();
    writeFile(dir + "/renewed.pem", renewed.pem);
    writeFile(dir + "/renewed.key", renewed.key);
    // Overwrites the anchor under the same path without calling setSSLVerification again, so the
    // client has to notice the new contents; an anchor kept from the first read would refuse the
    // renewed server.
    writeFile(dir + "/anchor.der", renewed.der);
    LocalServer renewedServer({"--tls-cert", dir + "/renewed.pem", "--tls-key", dir + "/renewed.key"});
    ASSERT_TRUE(renewedServer.isRunning());
    Answer renewedAnswer;
    send(HttpRequest::Method::GET, "https://127.0.0.1:" + std::to_string(renewedServer.port()) + "/time", "",
         renewedAnswer);
    Answer oldAnswer;
    // The first server is still running with the old certificate and was accepted a moment ago, so
    // neither an open connection nor an earlier decision may let this request through.
    send(HttpRequest::Method::GET, url, "", oldAnswer);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return renewedAnswer.arrived && oldAnswer.arrived; }));
    // Set back only after both answers are in, because the requests still depend on the anchor
    // until then, and later tests share the client.
    HttpClient::getInstance()->setSSLVerification("");
    EXPECT_EQ(renewedAnswer.status, 200) << renewedAnswer.error;
    EXPECT_EQ(oldAnswer.status, -1);
}

} // namespace
