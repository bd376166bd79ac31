// URL loading against the loopback server, with a delegate that records what it is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Runtime/Testing/LoopbackHTTPServer.h"

namespace
{
// Turns delegate calls into strings, so that one list comparison checks both which calls came and
// their order. The ended flag is what RunUntilEnded waits for, so each way a transfer can end has
// to set it.
struct Recorder : HostURLConnectionDelegate
{
    std::vector<std::string> events;
    std::string body;
    int status = 0;
    bool ended = false;
    int errorCode = 0;
    // How challenges are answered: credentials in order, then cancel; or default handling.
    std::vector<std::pair<std::string, std::string>> credentials;
    bool defaultHandling = false;
    bool followRedirects = false;

    HostURLRequestRef WillSendRequest(HostURLConnection&, HostURLRequestRef request, const HostURLResponse* redirect) override
    {
        // Without a redirect this is the initial request, which goes out unchanged and is not
        // recorded.
        if (!redirect)
            return request;
        // The cast relies on the response being an HTTP one, which holds for these tests because
        // the loopback server speaks HTTP.
        const auto& http = static_cast<const HostHTTPURLResponse&>(*redirect);
        events.push_back("redirect " + std::to_string(http.statusCode) + " " + request->url->absoluteString());
        if (followRedirects)
            return request;
        // Answering null refuses the redirect. The tests expect no later event in that case, so
        // the end is noted here.
        ended = true;
        return nullptr;
    }
    void DidReceiveResponse(HostURLConnection&, const HostURLResponse& response) override
    {
        status = static_cast<const HostHTTPURLResponse&>(response).statusCode;
        events.push_back("response " + std::to_string(status));
    }
    // Data is collected without an event, since a body may arrive in any number of pieces and the
    // event lists must not depend on that.
    void DidReceiveData(HostURLConnection&, const uint8_t* bytes, size_t length) override { body.append((const char*)bytes, length); }
    void DidFailWithError(HostURLConnection&, const HostURLError& error) override
    {
        errorCode = error.code;
        events.push_back("fail " + std::to_string(error.code));
        ended = true;
    }
    void DidFinishLoading(HostURLConnection&) override
    {
        events.push_back("finish");
        ended = true;
    }
    void WillSendRequestForAuthenticationChallenge(HostURLConnection&, HostURLAuthenticationChallenge& challenge) override
    {
        const HostURLProtectionSpace& space = challenge.protectionSpace();
        events.push_back(std::string("challenge ") + space.authenticationMethod + " " + space.realm + " " +
                         std::to_string(challenge.previousFailureCount()));
        // The failure count doubles as the index of the next credential. With {bad, p}, count 0
        // sends bad and count 1 sends p; with {bad} alone, count 1 is past the end and the
        // challenge is cancelled.
        if (defaultHandling)
            challenge.PerformDefaultHandling();
        else if (size_t(challenge.previousFailureCount()) < credentials.size())
            challenge.UseCredential(HostURLCredential::CredentialWithUser(credentials[challenge.previousFailureCount()].first,
                                                                          credentials[challenge.previousFailureCount()].second));
        else
            challenge.Cancel();
    }
};

// Turns the main loop until all recorders have ended. Turns have no time limit, so a transfer that
// never reports its end hangs the test here instead of failing it.
void RunUntilEnded(const std::vector<Recorder*>& recorders)
{
    HostRunLoop& loop = GetHostMainRunLoop();
    for (;;)
    {
        bool all = true;
        for (Recorder* r : recorders)
            all = all && r->ended;
        if (all)
            return;
        loop.RunOneTurn(-1);
    }
}

HostURLRequest Request(const std::string& url)
{
    HostURLRequest request;
    request.url = HostURL::URLWithString(url);
    return request;
}

TEST(HostURLConnection, RedirectsAreAskedAndFollowedOnlyWhenAnswered)
{
    LoopbackHTTPServer server;
    server.RouteRedirect("/old", 302, "/new");
    LoopbackResponse target;
    target.body = "moved here";
    server.Route("/new", target);
    // Refusing leaves just the redirect event and an empty body; following adds the response and
    // the finish of the new address.
    for (bool follow : {false, true})
    {
        Recorder r;
        r.followRedirects = follow;
        auto connection = HostURLConnection::ConnectionWithRequest(Request(server.URL("/old")), &r);
        RunUntilEnded({&r});
        std::vector<std::string> expected = {"redirect 302 " + server.URL("/new")};
        if (follow)
            expected.insert(expected.end(), {"response 200", "finish"});
        EXPECT_EQ(r.events, expected);
        EXPECT_EQ(r.body, follow ? "moved here" : "");
        // The connection was given a pointer to r, so it is cancelled while r still exists.
        connection->Cancel();
    }
}

TEST(HostURLConnection, ChallengesCountFailuresAndDefaultHandlingDeliversThe401)
{
    LoopbackHTTPServer server;
    LoopbackResponse secret;
    secret.body = "secret";
    secret.basicUser = "u";
    secret.basicPassword = "p";
    server.Route("/private", secret);
    // The part of a challenge event that all three transfers share; the failure count is appended
    // to it below.
    const std::string basic = std::string("challenge ") + kHostURLAuthenticationMethodHTTPBasic + " loopback ";

    Recorder wrong;
    wrong.credentials = {{"u", "bad"}};
    auto c1 = HostURLConnection::ConnectionWithRequest(Request(server.URL("/private")), &wrong);
    Recorder right;
    right.credentials = {{"u", "bad"}, {"u", "p"}};
    auto c2 = HostURLConnection::ConnectionWithRequest(Request(server.URL("/private")), &right);
    Recorder declined;
    declined.defaultHandling = true;
    auto c3 = HostURLConnection::ConnectionWithRequest(Request(server.URL("/private")), &declined);
    // All three run at once on the same loop and address, so their failure counts and credentials
    // must be kept apart per connection.
    RunUntilEnded({&wrong, &right, &declined});

    // Cancelling the second challenge ends in an error, with no 401 response delivered first.
    EXPECT_EQ(wrong.events, (std::vector<std::string>{basic + "0", basic + "1", "fail -1012"}));
    EXPECT_EQ(right.events, (std::vector<std::string>{basic + "0", basic + "1", "response 200", "finish"}));
    EXPECT_EQ(right.body, "secret");
    // Default handling lets the 401 through as an ordinary response, with the body the server
    // sends along with it.
    EXPECT_EQ(declined.events, (std::vector<std::string>{basic + "0", "response 401", "finish"}));
    EXPECT_EQ(declined.body, "who are you");
}

TEST(HostURLConnection, ConcurrentConnectionsAllFinishWithTheirBodies)
{
    LoopbackHTTPServer server;
    constexpr int kCount = 64;
    for (int i = 0; i < kCount; ++i)
    {
        LoopbackResponse response;
        // Lengths run from 1000 to 1063 and the letters repeat after 26, so bodies 0 and 26 share
        // the letter a but differ in length. Each body is unique, and a mix-up between connections
        // would show.
        response.body = std::string(size_t(1000 + i), char('a' + i % 26));
        server.Route("/c" + std::to_string(i), response);
    }
    // Sized in full up front, because the connections get pointers to the elements and a growing
    // vector would move them.
    std::vector<Recorder> recorders(kCount);
    std::vector<std::shared_ptr<HostURLConnection>> connections;
    std::vector<Recorder*> all;
    for (int i = 0; i < kCount; ++i)
    {
        connections.push_back(HostURLConnection::ConnectionWithRequest(Request(server.URL("/c" + std::to_string(i))), &recorders[i]));
        all.push_back(&recorders[i]);
    }
    RunUntilEnded(all);
    int finished = 0;
    for (int i = 0; i < kCount; ++i)
    {
        // A matching event list adds 1, so a single comparison after the loop covers all
        // connections.
        finished += recorders[i].events == std::vector<std::string>{"response 200", "finish"};
        EXPECT_EQ(recorders[i].body, std::string(size_t(1000 + i), char('a' + i % 26)));
    }
    EXPECT_EQ(finished, kCount);
}

TEST(HostURLConnection, ACancelledConnectionCallsItsDelegateNoMore)
{
    LoopbackHTTPServer server;
    LoopbackResponse response;
    response.body = "0123456789";
    // The gate holds the body back. Shared ownership lets the test release bytes after the
    // response has been handed to the server.
    response.gate = std::make_shared<LoopbackBodyGate>();
    server.Route("/gated", response);
    // Lets out only "0123", so six bytes are still outstanding when the delegate cancels.
    response.gate->Release(4);

    struct Canceller : Recorder
    {
        // Cancels from inside the data callback. It sets ended itself, because a cancelled
        // connection reports neither a finish nor a failure.
        void DidReceiveData(HostURLConnection& connection, const uint8_t* bytes, size_t length) override
        {
            Recorder::DidReceiveData(connection, bytes, length);
            connection.Cancel();
            ended = true;
        }
    } r;
    Recorder after; // a second transfer, started after the cancel, ends behind any late call
    auto connection = HostURLConnection::ConnectionWithRequest(Request(server.URL("/gated")), &r);
    RunUntilEnded({&r});
    // The other six bytes may go out now; if the cancel did not hold, they would turn up in
    // r.body.
    response.gate->ReleaseAll();
    server.Route("/after", LoopbackResponse());
    auto second = HostURLConnection::ConnectionWithRequest(Request(server.URL("/after")), &after);
    RunUntilEnded({&after});
    // The response came before the cancel; no finish or failure may follow it.
    EXPECT_EQ(r.events, (std::vector<std::string>{"response 200"}));
    EXPECT_EQ(r.body, "0123");
}
} // namespace
