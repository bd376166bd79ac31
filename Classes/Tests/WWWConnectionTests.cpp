// Transfers from the loopback server through the engine's connection, the shell's delegate
// and URL loading over libcurl, all real, on the main run loop of the test thread; bodies that
// are asset bundles stream into a load operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Orvex/WWWConnection.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Platform/Host/HostMotion.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/WebRequest/DownloadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/ResponseHeaderMap.h"
#include "Runtime/Platform/iOS/WebRequest/StreamedBundleDownload.h"
#include "Runtime/Platform/iOS/WebRequest/StatusHelper.h"
#include "Runtime/Platform/iOS/WebRequest/UploadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/WebRequestConnection.h"
#include "Runtime/Platform/iOS/WebRequest/iPhoneWWW.h"
#include "Runtime/Resources/AssetBundles/AssetCache.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Runtime/Testing/LoopbackHTTPServer.h"

namespace
{
/// The shell's web functions registered as the application controller registers them.
class WWWShell
{
public:
    WWWShell()
    {
        m_Saved = GetOrvexShellFunctions();
        // The copy starts from the current table, so functions that have nothing to do with the
        // web stay registered; the saved table goes back whole in the destructor.
        OrvexShellFunctions f = m_Saved;
        OrvexWWWFillShellFunctions(f);
        OrvexRegisterShellFunctions(f);
        // The plain-http warning of every transfer stays out of the test's output.
        m_Log = std::tmpfile();
        SetHostSystemLogStream(m_Log);
    }
    ~WWWShell()
    {
        // The log lets go of the stream before it is closed, or a later message would go to a
        // closed file.
        SetHostSystemLogStream(nullptr);
        if (m_Log)
            std::fclose(m_Log);
        OrvexRegisterShellFunctions(m_Saved);
    }

private:
    OrvexShellFunctions m_Saved;
    FILE* m_Log = nullptr;
};

/// One request's parts, as the engine's web request holds them.
struct Transfer
{
    StatusHelper status;
    ResponseHeaderMap headers;
    WebResponseTarget target{&status, &headers};
    DownloadHandlerBuffer* download = ORVEX_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    UploadHandlerRaw* upload = nullptr;
    // Last of the members and so destroyed first, before the status, headers and target it was
    // given.
    WebRequestConnection connection;

    ~Transfer()
    {
        download->Release();
        if (upload)
            upload->Release();
    }
    // Starts the transfer and returns the connection's code, 0 when it began; nothing has been
    // waited for yet. An empty body leaves upload null. Call it once for each Transfer, because
    // another body would replace upload without releasing the first.
    int Start(const std::string& url, int64_t method = 0, const std::string& body = std::string())
    {
        if (!body.empty())
            upload = ORVEX_NEW(UploadHandlerRaw, kMemWebRequest)(body.data(), body.size());
        return connection.Begin(url, -1, method, "", nullptr, upload, download, &target, false);
    }
    // Blocks until the transfer ended, which says nothing about success. The assertions here leave
    // only Run, so a test still goes on to its own checks after a failed start.
    void Run(const std::string& url, int64_t method = 0, const std::string& body = std::string())
    {
        ASSERT_EQ(Start(url, method, body), 0);
        connection.Wait();
        ASSERT_TRUE(connection.IsTransferEnded());
    }
    std::string Body() const { return std::string((const char*)download->GetData(), download->GetSize()); }
    // The cast holds only while the connection's delegate is an OrvexWWWConnectionDelegate or a
    // class derived from it.
    OrvexWWWConnectionDelegate& Delegate() { return *static_cast<OrvexWWWConnectionDelegate*>(connection.GetShellDelegate()); }
    std::string Header(const char* name) const
    {
        const std::string* value = headers.Find(name);
        return value ? *value : "<none>";
    }
};

// A fresh shell registration and a plain-http server for each test. The shell is declared first,
// so it is in place before the server starts and is put back after the server is gone.
class WWWTransfer : public ::testing::Test
{
protected:
    WWWShell shell;
    LoopbackHTTPServer server;
};

TEST_F(WWWTransfer, A200WithLengthReservesAndDeliversEveryByte)
{
    std::string body(1000, '\0');
    // Steps of 7 pass through all 256 byte values, because 7 and 256 share no factor; a body
    // treated as text, cut at a zero byte for example, would not compare equal.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    LoopbackResponse response;
    response.body = body;
    response.headers.emplace_back("X-Test", "yes");
    server.Route("/data", response);

    Transfer t;
    t.Run(server.URL("/data"));
    EXPECT_EQ(t.status.GetStatus(), 200);
    EXPECT_EQ(t.download->GetExpectedLength(), 1000u);
    EXPECT_EQ(t.Body(), body);
    EXPECT_TRUE(t.download->IsComplete());
    EXPECT_EQ(t.Header("Status"), "HTTP/1.1 200 no error");
    EXPECT_EQ(t.Header("x-test"), "yes");
    EXPECT_EQ(t.Header("Content-Length"), "1000");
    EXPECT_EQ(t.connection.GetErrorText(), "");
    // After the end a wait returns at once.
    t.connection.Wait();
}

// A redirect is the end of the transfer and not a step of it: the 301 is reported, the relative
// /new comes back as a full URL, and the download does not count as complete.
TEST_F(WWWTransfer, RedirectIsReportedWithItsAbsoluteLocationAndEnds)
{
    server.RouteRedirect("/old", 301, "/new");
    // The target really exists, so a connection that followed the redirect would show in the
    // server's request list.
    server.Route("/new", LoopbackResponse());
    Transfer t;
    t.Run(server.URL("/old"));
    EXPECT_EQ(t.status.GetStatus(), 301);
    EXPECT_EQ(t.Header("Location"), server.URL("/new"));
    EXPECT_EQ(t.download->GetSize(), 0u);
    EXPECT_FALSE(t.download->IsComplete());
    for (const LoopbackRequest& r : server.Requests())
        EXPECT_NE(r.path, "/new");
}

// An HTTP error is still an answered request: the error text comes from the status, while the body
// is delivered and the download completes. Failures without an answer leave the download
// incomplete, as the closed port does.
TEST_F(WWWTransfer, NotFoundSetsTheErrorTextAndStillDeliversTheBody)
{
    Transfer t;
    t.Run(server.URL("/missing"));
    EXPECT_EQ(t.status.GetStatus(), 404);
    EXPECT_EQ(t.connection.GetErrorText(), "not found");
    EXPECT_EQ(t.Body(), "no route");
    EXPECT_TRUE(t.download->IsComplete());
    EXPECT_EQ(t.Header("Status"), "HTTP/1.1 404 not found");
}

TEST_F(WWWTransfer, NoLengthGivesEstimatedLengthZero)
{
    LoopbackResponse response;
    response.body = "streamed";
    response.noLength = true;
    server.Route("/stream", response);
    Transfer t;
    t.Run(server.URL("/stream"));
    EXPECT_EQ(t.Delegate().estimatedLength(), 0u);
    EXPECT_EQ(t.Body(), "streamed");
    EXPECT_TRUE(t.download->IsComplete());
}

TEST_F(WWWTransfer, UploadMethodsAndBodyReachTheServer)
{
    LoopbackResponse echo;
    echo.echo = true;
    server.Route("/echo", echo);
    const struct
    {
        // Method 7 has no name of its own and goes out as the word unknown, still with its body.
        int64_t method;
        const char* name;
    } cases[] = {{1, "POST"}, {2, "PUT"}, {7, "unknown"}};
    for (const auto& c : cases)
    {
        Transfer t;
        t.Run(server.URL("/echo"), c.method, std::string("payload-") + c.name);
        EXPECT_EQ(t.Body(), std::string("payload-") + c.name);
        const LoopbackRequest last = server.Requests().back();
        EXPECT_EQ(last.method, c.name);
        ASSERT_NE(last.Header("Content-Length"), nullptr);
        // The prefix payload- has 8 characters, so POST gives 12 and PUT 11.
        EXPECT_EQ(*last.Header("Content-Length"), std::to_string(8 + std::strlen(c.name)));
    }
}

TEST_F(WWWTransfer, AbortTakesEffectAtTheNextDataCallback)
{
    LoopbackResponse response;
    response.body = std::string(10, 'a') + std::string(10, 'b');
    // The route's copy of the response shares this gate, so releasing bytes here lets the server
    // send them.
    response.gate = std::make_shared<LoopbackBodyGate>();
    server.Route("/slow", response);
    response.gate->Release(10);

    Transfer t;
    ASSERT_EQ(t.Start(server.URL("/slow")), 0);
    HostRunLoop& loop = GetHostMainRunLoop();
    while (t.download->GetSize() < 10 && !t.connection.IsTransferEnded())
        loop.RunOneTurn(-1);
    ASSERT_EQ(t.download->GetSize(), 10u);
    // The abort comes before the rest is let go, so the b half meets an aborted connection at its
    // callback and is dropped; the ten bytes already stored stay.
    t.connection.Abort();
    response.gate->ReleaseAll();
    t.connection.Wait();
    EXPECT_TRUE(t.connection.IsTransferEnded());
    EXPECT_EQ(t.Body(), std::string(10, 'a'));
    EXPECT_FALSE(t.download->IsComplete());
}

TEST_F(WWWTransfer, AClosedPortFailsWithCannotConnect)
{
    Transfer t;
    t.Run("http://127.0.0.1:" + std::to_string(LoopbackHTTPServer::ClosedPort()) + "/");
    // A failure below HTTP puts the negative URL-loading error code where the HTTP status would
    // be; -1004 is cannot connect to host.
    EXPECT_EQ(t.status.GetStatus(), -1004);
    EXPECT_FALSE(t.connection.GetErrorText().empty());
    EXPECT_FALSE(t.download->IsComplete());
}

TEST_F(WWWTransfer, WaitOnTheMainThreadTurnsTheLoopUntilTheEnd)
{
    LoopbackResponse response;
    response.body = "late";
    response.gate = std::make_shared<LoopbackBodyGate>();
    server.Route("/gated", response);
    Transfer t;
    ASSERT_EQ(t.Start(server.URL("/gated")), 0);
    EXPECT_FALSE(t.connection.IsTransferEnded());
    // The server holds the body until a thread of its own lets it go; the wait must keep
    // delivering callbacks meanwhile, or it would never return.
    std::thread release([gate = response.gate] { gate->ReleaseAll(); });
    t.connection.Wait();
    release.join();
    EXPECT_TRUE(t.connection.IsTransferEnded());
    EXPECT_EQ(t.Body(), "late");
}

TEST_F(WWWTransfer, ConcurrentTransfersAllCompleteAndAreCounted)
{
    constexpr int kCount = 64;
    for (int i = 0; i < kCount; ++i)
    {
        LoopbackResponse response;
        response.body = "transfer " + std::to_string(i);
        server.Route("/t" + std::to_string(i), response);
    }
    // Held by pointer, since each Transfer's target points into the Transfer itself and a growing
    // vector would move it.
    std::vector<std::unique_ptr<Transfer>> transfers;
    for (int i = 0; i < kCount; ++i)
    {
        transfers.push_back(std::make_unique<Transfer>());
        ASSERT_EQ(transfers.back()->Start(server.URL("/t" + std::to_string(i))), 0);
    }
    int complete = 0;
    for (int i = 0; i < kCount; ++i)
    {
        // Waiting for one transfer turns the loop that serves the others too, so later waits may
        // find their transfer already ended and return at once.
        transfers[i]->connection.Wait();
        EXPECT_EQ(transfers[i]->Body(), "transfer " + std::to_string(i));
        complete += transfers[i]->download->IsComplete();
    }
    EXPECT_EQ(complete, kCount);
    EXPECT_EQ(server.Requests().size(), size_t(kCount));
}

// ---- authentication ---------------------------------------------------------------------

LoopbackResponse Protected(const char* user, const char* password)
{
    LoopbackResponse response;
    response.body = "secret";
    response.basicUser = user;
    response.basicPassword = password;
    return response;
}

std::string WithUser(const std::string& url, const char* userInfo)
{
    const size_t start = url.find("://") + 3;
    return url.substr(0, start) + userInfo + "@" + url.substr(start);
}

// The same shell over an https server, whose certificate is not trusted until a test adds it as an
// anchor or pins its key.
class WWWTransferTLS : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
    }
    WWWShell shell;
    LoopbackHTTPServer server{true};
};

// Basic would send the password readable, so over plain http the challenge is cancelled instead of
// answered; -1012 is user cancelled authentication.
TEST_F(WWWTransfer, BasicOverPlainHttpIsCancelled)
{
    server.Route("/private", Protected("u", "p"));
    Transfer t;
    t.Run(WithUser(server.URL("/private"), "u:p"));
    EXPECT_EQ(t.status.GetStatus(), -1012);
    EXPECT_EQ(t.download->GetSize(), 0u);
    // The password never crossed the network.
    for (const LoopbackRequest& r : server.Requests())
        EXPECT_EQ(r.Header("Authorization"), nullptr);
}

// Digest sends a hash and not the password, so it is answered over plain http too. The answer is
// given once: a wrong password meets a second challenge, which ends the transfer with -1012.
TEST_F(WWWTransfer, DigestOverPlainHttpIsAnsweredOnce)
{
    LoopbackResponse secret = Protected("u", "p");
    secret.digest = true;
    server.Route("/digest", secret);
    Transfer t;
    t.Run(WithUser(server.URL("/digest"), "u:p"));
    EXPECT_EQ(t.status.GetStatus(), 200);
    EXPECT_EQ(t.Body(), "secret");
    Transfer wrong;
    wrong.Run(WithUser(server.URL("/digest"), "u:bad"));
    EXPECT_EQ(wrong.status.GetStatus(), -1012);
    EXPECT_EQ(wrong.download->GetSize(), 0u);
}

TEST_F(WWWTransferTLS, BasicOverHttpsIsAnsweredOnceAndASecond401IsCancelled)
{
    // Without the anchor the connection would end with -1202, server certificate untrusted, as in
    // the next test, before any credentials are asked for.
    ASSERT_TRUE(HostURLAddTrustedAnchor(server.CertificatePEM()));
    server.Route("/private", Protected("u", "p"));
    {
        Transfer t;
        t.Run(WithUser(server.URL("/private"), "u:p"));
        EXPECT_EQ(t.status.GetStatus(), 200);
        EXPECT_EQ(t.Body(), "secret");
        // Two requests: the first is answered 401, the second carries the credentials.
        EXPECT_EQ(server.Requests().size(), 2u);
    }
    Transfer wrong;
    wrong.Run(WithUser(server.URL("/private"), "u:bad"));
    EXPECT_EQ(wrong.status.GetStatus(), -1012);
    EXPECT_EQ(wrong.download->GetSize(), 0u);
    // The wrong password adds the same two, making four; answering the second 401 as well would
    // have made five.
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(WWWTransferTLS, AnUntrustedCertificateFailsOnTheBaseDelegate)
{
    server.Route("/", LoopbackResponse());
    Transfer t;
    t.Run(server.URL("/"));
    EXPECT_EQ(t.status.GetStatus(), -1202);
}

TEST_F(WWWTransferTLS, TheSelfSignedDelegateLoadsOnlyWithTheRightPin)
{
    LoopbackResponse ok;
    ok.body = "pinned";
    server.Route("/", ok);
    const OrvexShellClass base = *OrvexShellClassFromString("OrvexWWWConnectionDelegate");
    OrvexShellClass selfSigned = *OrvexShellClassFromString("OrvexWWWConnectionSelfSignedCertDelegate");
    // The connection makes its delegate by class name, so registering the self-signed class under
    // the base name puts it into the transfers that follow. The base entry was copied first and is
    // put back at the end.
    selfSigned.name = "OrvexWWWConnectionDelegate";
    OrvexRegisterShellClass(selfSigned);

    const struct
    {
        std::string pin;
        int64_t status;
    } cases[] = {{server.PublicKeyPin(), 200},
                 {"sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", -1202},
                 {"", -1202}}; // no pin: default handling, which does not trust the server
    for (const auto& c : cases)
    {
        OrvexWWWConnectionSelfSignedCertDelegate::SetPinnedPublicKey(c.pin);
        Transfer t;
        t.Run(server.URL("/"));
        EXPECT_EQ(t.status.GetStatus(), c.status) << c.pin;
        EXPECT_EQ(t.Body(), c.status == 200 ? "pinned" : "") << c.pin;
    }
    // Pin and registry outlive the test; left as they are, they would change the delegates of
    // later tests.
    OrvexWWWConnectionSelfSignedCertDelegate::SetPinnedPublicKey("");
    OrvexRegisterShellClass(base);
}

// ---- the delegate without a transfer ----------------------------------------------------

std::vector<std::string>& Assertions()
{
    // The assertion handler is a lambda without captures and reaches its list through this
    // function.
    static std::vector<std::string> s_Texts;
    return s_Texts;
}

TEST(WWWConnectionDelegate, UserInformationLeavesTheURL)
{
    // The delegate comes back as a raw pointer that the caller owns. User and password are taken
    // out of the URL and kept apart, so the URL it reports no longer shows them, while port, query
    // and fragment stay.
    std::unique_ptr<OrvexWWWConnectionDelegate> d(
        OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://u:p@host:8443/a/b?x=1#f", nullptr));
    ASSERT_TRUE(d->url());
    EXPECT_EQ(d->url()->absoluteString(), "https://host:8443/a/b?x=1#f");
    EXPECT_EQ(d->url()->scheme(), "https");
    EXPECT_EQ(d->url()->host(), "host");
    EXPECT_EQ(d->url()->port(), 8443);
    EXPECT_EQ(d->url()->path(), "/a/b");
    EXPECT_EQ(d->url()->query(), "x=1");
    EXPECT_EQ(d->url()->fragment(), "f");
    ASSERT_TRUE(d->user() && d->password());
    EXPECT_EQ(*d->user(), "u");
    EXPECT_EQ(*d->password(), "p");

    std::unique_ptr<OrvexWWWConnectionDelegate> plain(
        OrvexWWWConnectionDelegate::NewDelegateWithCStringURL("https://host/x", nullptr));
    EXPECT_EQ(plain->url()->absoluteString(), "https://host/x");
    EXPECT_EQ(plain->user(), nullptr);
}

TEST(WWWConnectionDelegate, PlainHttpWarnsOncePerDelegateInAnyCase)
{
    // The scheme is compared as a whole and without regard to case: httpx begins with http and
    // still gives no warning.
    const struct
    {
        const char* url;
        bool warns;
    } cases[] = {{"HTTP://host/", true}, {"http://host/", true}, {"hTtP://host/", true},
                 {"https://host/", false}, {"httpx://host/", false}};
    for (const auto& c : cases)
    {
        FILE* log = std::tmpfile();
        SetHostSystemLogStream(log);
        std::unique_ptr<OrvexWWWConnectionDelegate> d(OrvexWWWConnectionDelegate::NewDelegateWithCStringURL(c.url, nullptr));
        SetHostSystemLogStream(nullptr);
        std::rewind(log);
        std::string text;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof(buffer), log))
            text.append(buffer, n);
        std::fclose(log);
        const std::string warning = "You are using download over http. Currently orvex adds NSAllowsArbitraryLoads to "
                                    "Info.plist to simplify transition, but it will be removed soon. Please consider "
                                    "updating to https.";
        size_t count = 0;
        // Counts the occurrences instead of looking for one, because a warning given twice must
        // fail too.
        for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1))
            ++count;
        EXPECT_EQ(count, c.warns ? 1u : 0u) << c.url;
    }
}

TEST(WWWConnectionDelegate, TheRegistryReportsAWrongClassOnceAndGoesOn)
{
    Assertions().clear();
    // The handler only records and returns, so creation goes on past both failed checks with the
    // default classes.
    SetHostAssertionHandler([](const char* message, const char* file, int line) {
        Assertions().push_back(std::string(message) + "@" + std::to_string(line));
    });
    // Copies of the real entries, to be registered again before the texts are compared, so that a
    // failure leaves the registry whole.
    const OrvexShellClass delegateClass = *OrvexShellClassFromString("OrvexWWWConnectionDelegate");
    const OrvexShellClass providerClass = *OrvexShellClassFromString("OrvexWWWRequestDefaultProvider");
    // One entry names a wrong base class, the other lists no protocol. Both makers return null, so
    // the delegate below can only have come from a fallback.
    OrvexRegisterShellClass({"OrvexWWWConnectionDelegate", {"SomethingElse"}, {}, [] { return (void*)nullptr; }});
    OrvexRegisterShellClass({"OrvexWWWRequestDefaultProvider", {"OrvexWWWRequestDefaultProvider"}, {}, [] { return (void*)nullptr; }});

    void* delegate = OrvexWWWCreateConnection(nullptr, "GET", nullptr, "https://host/");
    ASSERT_NE(delegate, nullptr);
    EXPECT_FALSE(OrvexWWWRequestGone(delegate)); // the default provider made the request
    OrvexWWWDestroyConnection(delegate);

    OrvexRegisterShellClass(delegateClass);
    OrvexRegisterShellClass(providerClass);
    SetHostAssertionHandler(nullptr);
    // Each text ends with the place of the assertion in its source, so moving those assertions
    // changes what is expected here.
    EXPECT_EQ(Assertions(), (std::vector<std::string>{"You MUST subclass OrvexWWWConnectionDelegate@89",
                                                      "You MUST implement OrvexWWWRequestProvider protocol@102"}));
}
// Unlike the engine's connection, this call follows the redirect and hands over only the final
// answer, on the queue's own thread.
TEST_F(WWWTransfer, TheCustomAsynchronousSendAnswersOnItsQueueAfterTheRedirect)
{
    LoopbackResponse response;
    response.body = "answer";
    server.Route("/target", response);
    server.RouteRedirect("/start", 302, "/target");
    HostURLRequest request;
    request.url = HostURL::URLWithString(server.URL("/start"));
    HostOperationQueue queue;
    // Set last by the handler: once the main thread reads true, the plain variables written before
    // it can be read too.
    std::atomic<bool> answered{false};
    std::string body;
    int status = 0;
    bool onQueue = false, withError = true;
    OrvexCustomSendAsynchronousRequest(request, queue,
                                       [&](std::shared_ptr<const HostURLResponse> r, const std::vector<uint8_t>& data,
                                           const HostURLError* error) {
                                           onQueue = queue.IsOnQueueThread();
                                           status = r && r->IsHTTP() ? static_cast<const HostHTTPURLResponse&>(*r).statusCode : -1;
                                           body.assign(data.begin(), data.end());
                                           withError = error != nullptr;
                                           answered = true;
                                           // Wakes the main loop, which may already wait for work.
                                           GetHostMainRunLoop().Post([] {});
                                       });
    HostRunLoop& loop = GetHostMainRunLoop();
    while (!answered)
        loop.RunOneTurn(-1);
    // The flag is set before the handler returns, so this wait keeps the captured locals alive
    // until it has really finished.
    queue.WaitUntilAllOperationsAreFinished();
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "answer");
    EXPECT_FALSE(withError);
    loop.RunOneTurn(0); // the delegate's own clean-up
}

// ---- the engine's web request over the same path -----------------------------------------

class WWWRequest : public WWWTransfer
{
protected:
    // Runs before the base class takes down server and shell, so a request still held goes while
    // both exist. A test that releases it itself must set the pointer to null.
    ~WWWRequest() override
    {
        if (request)
            request->Release();
    }
    // Makes the one request of the test; without a body it goes out as GET, with one as POST. The
    // pointer is overwritten, so an earlier request has to be released before.
    iPhoneWWW& Start(const std::string& path, const WWWHeaders& headers = WWWHeaders(), const std::string& body = "")
    {
        request = static_cast<iPhoneWWW*>(WWW::Create(server.URL(path).c_str(), body.data(), int32_t(body.size()),
                                                      headers, false, Hash128(), 0));
        return *request;
    }
    // Tests first and then turns. Each turn waits for work without a time limit, so the condition
    // must be one that something arriving on the main loop makes true; it does not fit waiting for
    // another thread's progress.
    template <class Predicate> void TurnUntil(Predicate done)
    {
        HostRunLoop& loop = GetHostMainRunLoop();
        while (!done())
            loop.RunOneTurn(-1);
    }
    void RunToEnd()
    {
        TurnUntil([this] { return request->IsDone(); });
    }
    std::string Header(const char* name) const
    {
        const std::string* value = request->GetResponseHeaderMap().Find(name);
        return value ? *value : "<none>";
    }
    // The body stays back until the gate is opened; the copy given to the server shares the gate
    // with the one the test keeps.
    static LoopbackResponse Gated(std::string body, bool noLength = false)
    {
        LoopbackResponse response;
        response.body = std::move(body);
        response.noLength = noLength;
        response.gate = std::make_shared<LoopbackBodyGate>();
        return response;
    }

    iPhoneWWW* request = nullptr;
};

TEST_F(WWWRequest, OfTwoHeadersEqualButForCaseOnlyTheFirstInByteOrderIsSent)
{
    LoopbackResponse echo;
    echo.echo = true;
    server.Route("/h", echo);
    // A capital X sorts before a small x, so the entry with the value upper comes first and wins,
    // although it is written second here.
    Start("/h", WWWHeaders{{"x-test", "lower"}, {"X-Test", "upper"}});
    RunToEnd();
    const LoopbackRequest seen = server.Requests().back();
    int named = 0;
    for (const auto& header : seen.headers)
        named += strcasecmp(header.first.c_str(), "x-test") == 0;
    EXPECT_EQ(named, 1);
    ASSERT_NE(seen.Header("X-Test"), nullptr);
    EXPECT_EQ(*seen.Header("X-Test"), "upper");
    ASSERT_NE(seen.Header("X-Orvex-Version"), nullptr);
    EXPECT_EQ(*seen.Header("X-Orvex-Version"), "5.3.2f1");
    EXPECT_EQ(seen.method, "GET");
}

TEST_F(WWWRequest, WithoutALengthProgressIsAHalfUntilTheEnd)
{
    LoopbackResponse response = Gated(std::string(300, 'n'), true);
    server.Route("/n", response);
    Start("/n");
    response.gate->Release(100);
    TurnUntil([this] { return request->GetSize() >= 100; });
    // Without a length the share cannot be computed: 100 of 300 bytes read as 0.5 and not as a
    // third.
    EXPECT_EQ(request->GetProgress(), 0.5f);
    EXPECT_EQ(request->GetExpectedLength(), 0u);
    EXPECT_EQ(request->GetUploadProgress(), 1.0f) << "a response chunk arrived";
    response.gate->ReleaseAll();
    RunToEnd();
    EXPECT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetSize(), 300u);
    EXPECT_EQ(request->GetETA(), 0.0);
    EXPECT_TRUE(request->IsDownloadComplete());
}

TEST_F(WWWRequest, AnAnnouncedLengthGivesTheShareReceived)
{
    LoopbackResponse response = Gated(std::string(1000, 'l'));
    server.Route("/l", response);
    Start("/l");
    response.gate->Release(250);
    TurnUntil([this] { return request->GetSize() >= 250; });
    // 250 of 1000 bytes are a quarter; while bytes are missing the remaining time is above zero,
    // and at the end it is 0.
    EXPECT_EQ(request->GetProgress(), 0.25f);
    EXPECT_EQ(request->GetExpectedLength(), 1000u);
    EXPECT_GT(request->GetETA(), 0.0);
    response.gate->ReleaseAll();
    RunToEnd();
    EXPECT_EQ(request->GetProgress(), 1.0f);
    EXPECT_EQ(request->GetETA(), 0.0);
    EXPECT_EQ(std::string((const char*)request->GetData(), request->GetSize()), std::string(1000, 'l'));
}

TEST_F(WWWRequest, APostSendsItsBodyAndUploadProgressIsOneAtTheFirstChunk)
{
    LoopbackResponse response = Gated("ok");
    server.Route("/p", response);
    Start("/p", WWWHeaders{{"Content-Type", "application/x-www-form-urlencoded"}}, "a=1&b=2");
    EXPECT_LT(request->GetUploadProgress(), 1.0f);
    // One byte of the two-byte answer is enough: the server's reply shows that the upload is over.
    response.gate->Release(1);
    TurnUntil([this] { return request->GetSize() >= 1; });
    EXPECT_EQ(request->GetUploadProgress(), 1.0f);
    response.gate->ReleaseAll();
    RunToEnd();
    const LoopbackRequest seen = server.Requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "a=1&b=2");
}

TEST_F(WWWRequest, CancelIsDoneAtOnceAndTheReleaseDoesNotWaitForTheServer)
{
    LoopbackResponse response = Gated("never");
    server.Route("/c", response);
    Start("/c");
    EXPECT_FALSE(request->IsDone());
    request->Cancel();
    EXPECT_TRUE(request->IsDone());
    // The server still holds the body back: a release that waited would wait for the time-out.
    request->Release();
    request = nullptr;
    response.gate->ReleaseAll();
}

TEST_F(WWWRequest, FailuresAndRedirectsEndAsDoneWithWhatTheyReported)
{
    server.RouteRedirect("/old", 301, "/new");
    const struct
    {
        std::string url;
        int64_t status;
        const char* error; ///< null: none
    } cases[] = {
        {server.URL("/missing"), 404, "not found"},
        {"http://127.0.0.1:" + std::to_string(LoopbackHTTPServer::ClosedPort()) + "/", -1004, ""},
        {server.URL("/old"), 301, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        // Made here and not through Start, which would put the test server's address before the
        // URL of the closed port.
        request = static_cast<iPhoneWWW*>(WWW::Create(c.url.c_str(), nullptr, 0, WWWHeaders(), false, Hash128(), 0));
        RunToEnd();
        EXPECT_EQ(request->GetStatus(), c.status);
        EXPECT_EQ(request->GetProgress(), 1.0f);
        // Three kinds of expectation: null wants no error, an empty text wants some error whatever
        // its words, and anything else wants exactly that text.
        if (!c.error)
            EXPECT_EQ(request->GetError(), nullptr);
        else if (*c.error)
            EXPECT_STREQ(request->GetError(), c.error);
        else
            EXPECT_NE(request->GetError(), nullptr) << "the connection's failure";
        request->Release();
        request = nullptr;
    }
    Start("/old");
    RunToEnd();
    EXPECT_EQ(Header("Location"), server.URL("/new"));
    EXPECT_NE(request->GetResponseHeaders().find("Location: " + server.URL("/new") + "\r\n"), std::string::npos);
}

TEST_F(WWWRequest, ReleasingARunningRequestOnTheMainThreadReturnsOnceTheTransferEnded)
{
    LoopbackResponse response = Gated(std::string(64, 'r'));
    server.Route("/r", response);
    Start("/r");
    EXPECT_FALSE(request->IsDone());
    // Only another thread lets the body go; the release must keep the main loop turning.
    std::thread release([gate = response.gate] { gate->ReleaseAll(); });
    request->Release();
    request = nullptr;
    release.join();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests().front().path, "/r");
}
} // namespace

// ---- bodies that are asset bundles, streamed into a load operation -------------------------

namespace
{
/// A stored archive with one serialized-file node, of exactly total bytes.
std::string MakeStoredArchive(const std::string& folder, size_t total)
{
    const std::string path = folder + "/streamed.archive";
    // More blocks for more data: the second try is exact for the sizes used here.
    auto write = [&path](size_t nodeSize) {
        ArchiveStorageWriter writer;
        const std::vector<uint8_t> node(nodeSize, 's');
        // The directory right after the header, as a bundle made for downloading has it.
        EXPECT_TRUE(writer.Begin(path.c_str(), true, false));
        // Stored without compression, so the file grows with the node byte for byte, apart from
        // the block list; a node of over 4096 bytes takes more than one block.
        EXPECT_TRUE(writer.BeginBlock(kCompressionNone, 0, 4096));
        EXPECT_TRUE(writer.Write(node.data(), node.size()));
        EXPECT_TRUE(writer.AddNode("CAB-streamed", 4, 0, node.size()));
        uint32_t crc = 0;
        EXPECT_TRUE(writer.Finalize(&crc));
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Whatever is not node data is overhead. It is measured with 100 bytes, then again near the
    // wanted size, where the number of blocks is the one that counts, and the third write uses
    // that. The total must be larger than the overhead, since the subtraction is unsigned.
    size_t overhead = write(100).size() - 100;
    overhead = write(total - overhead).size() - (total - overhead);
    return write(total - overhead);
}

/// The loading world a bundle load integrates into: a path-name persistent manager and the
/// preload manager, whose frame step waits for the loading thread.
class StreamedBundleRequest : public WWWRequest
{
protected:
    void SetUp() override
    {
        // Starts from fresh object statics whatever ran before; classes have to be registered
        // before the derivation table is built from them.
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClass_Object();
        Object::BuildDerivationTable();
        char folder[] = "/tmp/orvex_stream_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_OwnsFileSystem = persisttest::StartPathNamePersistence(m_Manager);
        GetPreloadManager().SetIntegrateWhenPerformed(true);
    }
    void TearDown() override
    {
        // The request goes first with its hold on the record, then the list, then the preload
        // manager; the persistent manager stops only after all that could still load through it.
        if (request)
            request->Release();
        request = nullptr;
        StreamedBundleDownload::CleanupList(nullptr);
        ReleasePreloadManager();
        // The cache's index thread reads through the file system about to go.
        if (AssetCache* cache = GetCachingManager().GetCurrentCache())
            cache->WaitForIndex();
        persisttest::StopPathNamePersistence({}, m_OwnsFileSystem);
        CleanupObjectStatics();
        InitializeObjectStatics();
        (void)std::system(("rm -rf " + m_Folder).c_str());
    }
    /// One player frame's two steps, in the player loop's order.
    static void Frame()
    {
        StreamedBundleDownload::UpdateAll();
        GetPreloadManager().UpdatePreloading();
    }
    void Send(LoopbackResponse& response, size_t bytes)
    {
        // Taken before the gate opens, so the bytes are counted from here. Asking for more than
        // the body still holds would wait without end.
        const size_t had = request->GetSize();
        response.gate->Release(bytes);
        TurnUntil([this, had, bytes] { return request->GetSize() >= had + bytes; });
    }

    std::string m_Folder;
    bool m_OwnsFileSystem = false;
    PathNamePersistentManager* m_Manager = nullptr;
};

TEST_F(StreamedBundleRequest, ABundleBodyFeedsItsRecordChunkByChunkAndIsDoneAfterTheNextFrame)
{
    const std::string body = MakeStoredArchive(m_Folder, 1000);
    ASSERT_EQ(body.size(), 1000u);
    LoopbackResponse response = Gated(body);
    server.Route("/b", response);
    Start("/b");
    Send(response, 100);
    StreamedBundleDownload* record = request->GetStreamedDownload();
    ASSERT_NE(record, nullptr) << "made on the first chunk";
    EXPECT_EQ(record->GetBytesPassed(), 100);
    EXPECT_EQ(record->GetRefCount(), 2) << "the request's and the list's";
    response.gate->ReleaseAll();
    TurnUntil([this] { return request->IsDownloadComplete(); });
    EXPECT_EQ(record->GetBytesPassed(), 1000);
    EXPECT_TRUE(record->IsAllDataReceived());
    EXPECT_FALSE(request->IsDone()) << "not before a frame integrated the bundle";
    // The node holds only the letter s and is no real serialized file, so what the load prints is
    // kept out of the output.
    testing::internal::CaptureStderr();
    Frame();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(request->IsDone());
    // The first frame finishes the load, this one takes the record off the list; the one reference
    // left is the request's.
    Frame();
    EXPECT_EQ(StreamedBundleDownload::GetListCount(), 0) << "the walk unlinked it";
    EXPECT_EQ(record->GetRefCount(), 1);
}

TEST_F(StreamedBundleRequest, OnlyAnExactSignatureInTheFirstChunkMakesARecord)
{
    const std::string bundle = MakeStoredArchive(m_Folder, 600);
    const struct
    {
        std::string body;
        // Size of the first chunk. The signature is OrvexFS and a zero byte, 8 bytes in all: 3 are
        // too few and 8 just enough.
        size_t first;
        bool record;
    } cases[] = {
        {bundle, 3, false},                                          // too short to tell: never looked at again
        {std::string("OrvexFSx\0", 9) + std::string(200, 'p'), 100, false}, // another letter before the zero
        {bundle, 8, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body.substr(0, 8) + " first " + std::to_string(c.first));
        LoopbackResponse response = Gated(c.body);
        server.Route("/s", response);
        Start("/s");
        // Waits until the first chunk has been received before the rest may follow, so the two
        // cannot arrive as one.
        Send(response, c.first);
        response.gate->ReleaseAll();
        TurnUntil([this] { return request->IsDownloadComplete(); });
        EXPECT_EQ(request->GetStreamedDownload() != nullptr, c.record);
        if (!c.record)
            EXPECT_TRUE(request->IsDone()) << "a plain download";
        request->Release();
        request = nullptr;
        StreamedBundleDownload::CleanupList(nullptr);
    }
}

TEST_F(StreamedBundleRequest, ARejectedStreamIsDoneAtOnceWithItsErrorAndTheURL)
{
    // The signature is right, so a record is made; the bytes after it are no valid header.
    std::string body = std::string("OrvexFS\0", 8) + std::string(4000, '\xff');
    LoopbackResponse response = Gated(body);
    server.Route("/r", response);
    Start("/r");
    testing::internal::CaptureStderr();
    // The converter's thread refuses the header; the next chunk or the next walk notices. On
    // a busy machine that thread may take a while to get its turn: walk until it has.
    Send(response, 300);
    while (!request->IsDone())
    {
        Frame();
        std::this_thread::yield();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(request->IsDone());
    // Done with 300 of the 4008 bytes: the request did not wait for a download whose load had
    // already failed.
    EXPECT_FALSE(request->IsDownloadComplete()) << "before the download completed";
    // The qualified call asks for the base class's error, going past an override in iPhoneWWW.
    ASSERT_NE(request->WWW::GetError(), nullptr);
    const std::string error = request->WWW::GetError();
    EXPECT_NE(error.find(" URL: " + server.URL("/r")), std::string::npos) << error;
    EXPECT_TRUE(request->GetStreamedDownload()->IsFailed());
    response.gate->ReleaseAll();
}

TEST_F(StreamedBundleRequest, WithoutAnnouncedLengthTheBundleHeaderGivesRealProgress)
{
    const std::string body = MakeStoredArchive(m_Folder, 5000);
    LoopbackResponse response = Gated(body, true);
    server.Route("/n", response);
    Start("/n");
    // 12 bytes cover the 8 of the signature and so make a record, but do not yet give the bundle's
    // size.
    Send(response, 12);
    ASSERT_NE(request->GetStreamedDownload(), nullptr);
    EXPECT_EQ(request->GetStreamedDownload()->GetExpectedSize(), 0u) << "the header has not arrived";
    EXPECT_EQ(request->GetProgress(), 0.5f);
    Send(response, 1988);
    // The converter's thread reads the header: nothing arrives on the run loop for it.
    while (request->GetStreamedDownload()->GetExpectedSize() == 0)
        std::this_thread::yield();
    EXPECT_EQ(request->GetStreamedDownload()->GetExpectedSize(), body.size());
    EXPECT_EQ(request->GetExpectedLength(), body.size());
    // 12 and 1988 bytes are 2000 of 5000, so the progress is 0.4 instead of the fixed half.
    EXPECT_FLOAT_EQ(request->GetProgress(), 2000.0f / float(body.size()));
    response.gate->ReleaseAll();
    TurnUntil([this] { return request->IsDownloadComplete(); });
    EXPECT_EQ(request->GetProgress(), 1.0f);
}

TEST_F(StreamedBundleRequest, ARequestGoneBeforeTheWalkAndTheShutDownReleaseEachRecordOnce)
{
    const std::string body = MakeStoredArchive(m_Folder, 800);
    LoopbackResponse response;
    response.body = body;
    server.Route("/g", response);
    Start("/g");
    // No frame runs in this test, so only the list's clean-up can take the record off.
    TurnUntil([this] { return request->IsDownloadComplete(); });
    ASSERT_NE(request->GetStreamedDownload(), nullptr);
    request->Release();
    request = nullptr;
    EXPECT_EQ(StreamedBundleDownload::GetListCount(), 1) << "the list still holds it";
    StreamedBundleDownload::CleanupList(nullptr);
    EXPECT_EQ(StreamedBundleDownload::GetListCount(), 0);
}
} // namespace
