#include "ember/network/HttpClient.h"

#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <gtest/gtest.h>

using ember::network::HttpClient;
using ember::network::HttpRequest;
using ember::network::HttpResponse;
using testing_support::LocalServer;

namespace {

struct Answer {
    bool arrived = false;
    bool completed = false;
    long status = 0;
    std::string body;
    std::string header;
    std::string error;
};

// Sends one request and records its response into the answer.
void send(HttpRequest::Type type, const std::string& url, const std::string& body, Answer& answer,
          const std::vector<std::string>& headers = {})
{
    auto* request = new HttpRequest();
    request->setRequestType(type);
    request->setUrl(url);
    request->setRequestData(body.data(), body.size());
    request->setHeaders(headers);
    request->setResponseCallback([&answer](HttpClient*, HttpResponse* response) {
        answer.arrived = true;
        answer.completed = response->isSucceed();
        answer.status = response->getResponseCode();
        answer.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        answer.header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
        answer.error = response->getErrorBuffer();
    });
    HttpClient::getInstance()->send(request);
    request->release();
}

class Receiver : public ember::Ref {
public:
    static int calls;
    static int destroyed;
    void onResponse(HttpClient*, HttpResponse*) { ++calls; }
    ~Receiver() override { ++destroyed; }
};
int Receiver::calls = 0;
int Receiver::destroyed = 0;

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::startMainThread(); }
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        HttpClient::getInstance()->setTimeoutForConnect(30);
    }
    LocalServer server;
};

// Must stay the first test of the program: nothing has been sent before it.
TEST_F(HttpClientTest, FirstSendStartsTheThread)
{
    EXPECT_FALSE(HttpClient::getInstance()->isThreadStarted());
    HttpClient::getInstance()->send(nullptr);
    EXPECT_TRUE(HttpClient::getInstance()->isThreadStarted());
}

TEST_F(HttpClientTest, ResponsesArriveInSendOrderOnTheMainThread)
{
    server.setFault("first", "delay 300");
    std::vector<int> order;
    auto thread = std::this_thread::get_id();
    bool onMainThread = true;
    for (int i = 0; i < 3; ++i) {
        auto* request = new HttpRequest();
        request->setRequestType(HttpRequest::Type::POST);
        request->setUrl(server.url() + (i == 0 ? "/qx/first/" : "/qx/second/"));
        request->setRequestData("a=1", 3);
        request->setResponseCallback([&, i](HttpClient*, HttpResponse*) {
            order.push_back(i);
            onMainThread = onMainThread && std::this_thread::get_id() == thread;
        });
        HttpClient::getInstance()->send(request);
        request->release();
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

TEST_F(HttpClientTest, BodiesGoOnlyWithPostAndPut)
{
    struct Case {
        HttpRequest::Type type;
        const char* method;
        std::string body;
        std::string sent;
    } cases[] = {
        {HttpRequest::Type::GET, "GET", "ignored=1", ""},
        {HttpRequest::Type::POST, "POST", "", ""},
        {HttpRequest::Type::POST, "POST", "a=1&b=2", "a=1&b=2"},
        {HttpRequest::Type::PUT, "PUT", "x", "x"},
        {HttpRequest::Type::DELETE, "DELETE", "x", ""},
        {HttpRequest::Type::UNSET, "GET", "x", ""},
    };
    std::vector<Answer> answers(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        send(cases[i].type, server.url() + "/qx/echo/", cases[i].body, answers[i]);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answers.back().arrived; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(requests[i].method, cases[i].method) << i;
        EXPECT_EQ(requests[i].body, cases[i].sent) << i;
        if (cases[i].sent.empty())
            EXPECT_EQ(requests[i].headers.count("Content-Length") ? requests[i].headers["Content-Length"] : "0", "0") << i;
        EXPECT_EQ(requests[i].headers.count("Expect"), 0u) << i;
    }
}

TEST_F(HttpClientTest, HeaderLinesAreSentAsGiven)
{
    Answer answer;
    send(HttpRequest::Type::GET, server.url() + "/time", "", answer,
         {"X-One: first", "X-One: second", "X-Two:packed", "X-Lone"});
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answer.arrived; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers["X-One"], "second");
    EXPECT_EQ(requests[0].headers["X-Two"], "packed");
    EXPECT_EQ(requests[0].headers["X-Lone"], "X-Lone");
}

TEST_F(HttpClientTest, StatusHeaderTextAndBody)
{
    Answer ok, missing, broken;
    server.setFault("broken", "500");
    send(HttpRequest::Type::GET, server.url() + "/time", "", ok);
    send(HttpRequest::Type::GET, server.url() + "/nothing", "", missing);
    send(HttpRequest::Type::POST, server.url() + "/qx/broken/", "a=1", broken);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return broken.arrived; }));

    EXPECT_TRUE(ok.completed);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body.size(), 19u);
    EXPECT_EQ(ok.header.rfind("HTTP/1.1 200 OK\n", 0), 0u);
    EXPECT_NE(ok.header.find("Content-Type: text/plain"), std::string::npos);
    EXPECT_NE(ok.header.back(), '\n');

    EXPECT_TRUE(missing.completed);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "{\"error\":\"not found\"}");
    EXPECT_EQ(missing.header.rfind("HTTP/1.1 404 Not Found\n", 0), 0u);

    EXPECT_TRUE(broken.completed);
    EXPECT_EQ(broken.status, 500);
    EXPECT_NE(broken.body.find("<html>"), std::string::npos);
    EXPECT_EQ(broken.error, "");
}

TEST_F(HttpClientTest, RequestsShareOneConnection)
{
    std::vector<Answer> answers(5);
    for (auto& answer : answers)
        send(HttpRequest::Type::POST, server.url() + "/qx/ping/", "a=1", answer);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answers.back().arrived; }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& request : requests)
        EXPECT_EQ(request.connection, requests[0].connection);
}

TEST_F(HttpClientTest, StalledRequestTimesOutWithoutBlockingTheMainThread)
{
    server.setFault("stall", "noanswer");
    HttpClient::getInstance()->setTimeoutForConnect(1);
    Answer answer;
    auto start = std::chrono::steady_clock::now();
    send(HttpRequest::Type::POST, server.url() + "/qx/stall/", "a=1", answer);
    int passes = 0;
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { ++passes; return answer.arrived; }, 10));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(passes, 50);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_FALSE(answer.completed);
    EXPECT_EQ(answer.status, -1);
    EXPECT_FALSE(answer.error.empty());
    EXPECT_LT(answer.error.size(), 256u);

    // The next request after a time-out goes through again.
    Answer next;
    send(HttpRequest::Type::GET, server.url() + "/time", "", next);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return next.arrived; }));
    EXPECT_TRUE(next.completed);
}

TEST_F(HttpClientTest, UnreachableServerFails)
{
    int port = server.port();
    {
        LocalServer other;
        port = other.port();
    }
    Answer answer;
    send(HttpRequest::Type::GET, "http://127.0.0.1:" + std::to_string(port) + "/time", "", answer);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return answer.arrived; }));
    EXPECT_FALSE(answer.completed);
    EXPECT_EQ(answer.status, -1);
    EXPECT_FALSE(answer.error.empty());
    EXPECT_TRUE(answer.body.empty());
}

TEST_F(HttpClientTest, CallbackFormsAndReceiverLifetime)
{
    Receiver::calls = 0;
    Receiver::destroyed = 0;
    auto* receiver = new Receiver();
    bool functionCalled = false;
    auto* both = new HttpRequest();
    both->setRequestType(HttpRequest::Type::GET);
    both->setUrl(server.url() + "/time");
    both->setResponseCallback(receiver, httpresponse_selector(Receiver::onResponse));
    both->setResponseCallback([&](HttpClient*, HttpResponse*) { functionCalled = true; });

    auto* silent = new HttpRequest();
    silent->setRequestType(HttpRequest::Type::GET);
    silent->setUrl(server.url() + "/time");
    silent->setResponseCallback(receiver, nullptr);

    auto* member = new HttpRequest();
    member->setRequestType(HttpRequest::Type::GET);
    member->setUrl(server.url() + "/time");
    member->setResponseCallback(receiver, httpresponse_selector(Receiver::onResponse));
    // Giving the same receiver again while the request holds its only other reference is safe.
    receiver->release();
    member->setResponseCallback(receiver, httpresponse_selector(Receiver::onResponse));
    EXPECT_EQ(Receiver::destroyed, 0);

    for (HttpRequest* request : {both, silent, member}) {
        HttpClient::getInstance()->send(request);
        request->release();
    }
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return Receiver::destroyed == 1; }));
    EXPECT_TRUE(functionCalled);
    EXPECT_EQ(Receiver::calls, 1);
}

// A self-signed certificate for 127.0.0.1, as PEM (certificate, key) and DER.
struct Certificate {
    std::string pem;
    std::string key;
    std::string der;
};

Certificate makeCertificate()
{
    Certificate result;
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x509 = X509_new();
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, key);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x509, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(x509, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(x509, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x509);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    result.pem.assign(data, static_cast<size_t>(length));
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    length = BIO_get_mem_data(bio, &data);
    result.key.assign(data, static_cast<size_t>(length));
    BIO_free(bio);
    unsigned char* der = nullptr;
    int derLength = i2d_X509(x509, &der);
    result.der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(derLength));
    OPENSSL_free(der);
    X509_free(x509);
    EVP_PKEY_free(key);
    return result;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(HttpClientTls, VerifiesTheServerCertificate)
{
    testing_support::startMainThread();
    std::string dir = testing_support::makeTempDir("HttpClientTls");
    Certificate certificate = makeCertificate();
    writeFile(dir + "/server.pem", certificate.pem);
    writeFile(dir + "/server.key", certificate.key);
    writeFile(dir + "/anchor.der", certificate.der);
    LocalServer server({"--tls-cert", dir + "/server.pem", "--tls-key", dir + "/server.key"});
    ASSERT_TRUE(server.isRunning());
    std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/time";

    // Self-signed and no anchor: refused.
    HttpClient::getInstance()->setSSLVerification("");
    Answer refused;
    send(HttpRequest::Type::GET, url, "", refused);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return refused.arrived; }));
    EXPECT_FALSE(refused.completed);
    EXPECT_EQ(refused.status, -1);

    HttpClient::getInstance()->setSSLVerification(dir + "/anchor.der");
    Answer trusted;
    send(HttpRequest::Type::GET, url, "", trusted);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return trusted.arrived; }));
    HttpClient::getInstance()->setSSLVerification("");
    EXPECT_TRUE(trusted.completed) << trusted.error;
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(trusted.body.size(), 19u);
}

} // namespace
