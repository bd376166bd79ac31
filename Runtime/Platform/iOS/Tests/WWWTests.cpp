// The web request over a recording shell: what it sends, its error and ETA rules, its
// reference count across threads, and coroutines that wait for it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/Tests/CoroutineTestScripts.h"
#include "Runtime/Platform/iOS/Tests/RecordingWebShell.h"
#include "Runtime/Platform/iOS/WebRequest/WWW.h"
#include "Runtime/Platform/iOS/WebRequest/WebRequestConnection.h"
#include "Runtime/Platform/iOS/WebRequest/iPhoneWWW.h"

namespace
{
// Makes a request without a body. The caller owns the first reference and has to call Release.
WWW* Get(const char* url, const WWWHeaders& headers = WWWHeaders())
{
    return WWW::Create(url, nullptr, 0, headers, false, Hash128(), 0);
}

// Finds the first field whose name matches exactly, case included, or returns null. The pointer
// leads into the given list and is good only while that list is unchanged.
const std::string* Field(const HostHeaderFields& fields, const std::string& name)
{
    for (const auto& field : fields)
        if (field.first == name)
            return &field.second;
    return nullptr;
}

TEST(WWWCreate, OnlyHttpAndHttpsURLsCarryTheEngineVersion)
{
    const struct
    {
        const char* url;
        bool versioned;
    } cases[] = {
        {"http://a", true}, {"https://a", true}, {"HTTP://a", false}, {"ftp://a", false}, {"htt", false},
    };
    // The caller brings its own version field, so the test can tell replacing it from leaving it
    // alone.
    const WWWHeaders given = {{"X-Orvex-Version", "mine"}, {"Accept", "*/*"}};
    for (const auto& c : cases)
    {
        // A fresh shell for each case, so that its destroy count starts over.
        RecordingShell shell;
        WWW* request = Get(c.url, given);
        ASSERT_NE(Field(shell.headers, "X-Orvex-Version"), nullptr) << c.url;
        EXPECT_EQ(*Field(shell.headers, "X-Orvex-Version"), c.versioned ? "5.3.2f1" : "mine") << c.url;
        EXPECT_EQ(*Field(shell.headers, "Accept"), "*/*") << c.url;
        EXPECT_EQ(shell.url, c.url);
        EXPECT_EQ(shell.method, "GET") << "no body";
        EXPECT_EQ(given, (WWWHeaders{{"X-Orvex-Version", "mine"}, {"Accept", "*/*"}})) << "the caller's map";
        request->Release();
        EXPECT_EQ(shell.destroys, 1) << c.url;
    }
}

TEST(WWWCreate, ABodyMakesAPostAndAnEmptyOneAGet)
{
    const struct
    {
        const char* body;
        int32_t length;
        // A POST needs both a pointer and a length above zero; a null body with length 3 is still
        // a GET.
        const char* method;
    } cases[] = {{"a=1", 3, "POST"}, {"a=1", 0, "GET"}, {"a=1", -5, "GET"}, {nullptr, 3, "GET"}};
    for (const auto& c : cases)
    {
        RecordingShell shell;
        WWW* request = WWW::Create("http://a/", c.body, c.length, WWWHeaders(), false, Hash128(), 0);
        EXPECT_EQ(shell.method, c.method) << c.length;
        EXPECT_EQ(shell.body, c.method == std::string("POST") ? "a=1" : "") << c.length;
        request->Release();
    }
}

TEST(WWWError, NullWithoutTextAndTheConnectionsTextOtherwise)
{
    RecordingShell shell;
    WWW* request = Get("http://a/");
    EXPECT_EQ(request->GetError(), nullptr);
    // The qualified call skips the override and asks the base class, which keeps an error text
    // separate from the connection's.
    EXPECT_EQ(request->WWW::GetError(), nullptr) << "no text and no failed bundle";
    request->SetError("base text");
    EXPECT_STREQ(request->WWW::GetError(), "base text");
    EXPECT_EQ(request->GetError(), nullptr) << "the request reports its connection's errors only";
    OrvexWWWSetResponse(shell.connection, 404, "not found");
    EXPECT_STREQ(request->GetError(), "not found");
    request->Release();
}

TEST(CalculateEta, ElapsedIsAtLeastATenthAndNothingLeftIsZero)
{
    // The 0.05 s elapsed is raised to 0.1 s, giving 5000 bytes a second and 0.1 s for the 500
    // left. In the last case 500 bytes in 100 s is 5 a second, so 100 s remain; it needs a
    // tolerance because the clock runs on between the two readings.
    EXPECT_DOUBLE_EQ(CalculateEta(500, 1000, GetSecondsSinceStartup() - 0.05), 0.1);
    EXPECT_EQ(CalculateEta(1200, 1000, GetSecondsSinceStartup() - 0.05), 0.0);
    EXPECT_NEAR(CalculateEta(500, 1000, GetSecondsSinceStartup() - 100.0), 100.0, 0.01);
}

TEST(WWWReferences, TwoThreadsReleasingTheLastTwoDestroyItOnce)
{
    RecordingShell shell;
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i)
    {
        WWW* request = Get("http://a/");
        // The second reference must exist before either thread starts, or the first Release could
        // destroy the request under the other.
        request->Retain();
        std::thread a([request] { request->Release(); });
        std::thread b([request] { request->Release(); });
        a.join();
        b.join();
    }
    // One destroy per round: a lost one would make the total too small, a double one too large.
    EXPECT_EQ(shell.destroys, kRounds);
}

TEST(WWWProgress, AFailedTransferIsDoneWithItsErrorAndACancelAtOnce)
{
    RecordingShell shell;
    // While this is false the shell reports the transfer as still running, and IsDone stays false
    // even with an error set.
    shell.requestGone = false;
    WWW* failed = Get("http://a/");
    void* connection = shell.connection;
    EXPECT_FALSE(failed->IsDone());
    OrvexWWWSetResponse(connection, -1004, "could not connect");
    EXPECT_FALSE(failed->IsDone()) << "until the shell has ended the transfer";
    shell.requestGone = true;
    EXPECT_TRUE(failed->IsDone());
    EXPECT_EQ(failed->GetProgress(), 1.0f);
    EXPECT_STREQ(failed->GetError(), "could not connect");
    failed->Release();

    shell.requestGone = false;
    WWW* cancelled = Get("http://a/");
    EXPECT_FALSE(cancelled->IsDone());
    // Cancel does not wait for the shell: requestGone is still false when IsDone turns true.
    cancelled->Cancel();
    EXPECT_TRUE(cancelled->IsDone());
    EXPECT_EQ(shell.aborts, 1);
    cancelled->Release();
}

TEST(WWWProgress, BytesPastTheAnnouncedLengthNeverTakeItBeyondOne)
{
    RecordingShell shell;
    shell.requestGone = false;
    iPhoneWWW* request = static_cast<iPhoneWWW*>(Get("http://a/"));
    OrvexWWWSetResponseHeaders(shell.connection, 200, 1000, "Status: HTTP/1.1 200 no error\n");
    const std::string chunk(50, 'x');
    // Sends 24 chunks of 50 bytes, 1200 in all against an announced 1000. At 250 bytes progress is
    // exactly 0.25; at the end the plain ratio would be 1.2, so it has to be capped, while the
    // size keeps the true count.
    for (int sent = 50; sent <= 1200; sent += 50)
    {
        OrvexWWWAppendData(shell.connection, chunk.data(), chunk.size(), 1000);
        if (sent == 250)
            EXPECT_EQ(request->GetProgress(), 0.25f);
        EXPECT_LE(request->GetProgress(), 1.0f) << sent;
        EXPECT_EQ(request->GetExpectedLength(), 1000u) << sent;
    }
    EXPECT_EQ(request->GetSize(), 1200u);
    EXPECT_FALSE(request->IsDone());
    request->Release();
}

TEST(WWWProgress, ARequestThatCouldNotStartNeverEnds)
{
    // No shell: the connection cannot begin.
    WWW* request = Get("http://a/");
    // Such a request is neither done nor failed: progress stands at 0.5 and there is no error
    // text, so polling IsDone alone would not end.
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetProgress(), 0.5f);
    EXPECT_EQ(request->GetError(), nullptr);
    request->Release();
}

// ---- coroutines that yield a request --------------------------------------------------

class WWWCoroutines : public CoroutineTest
{
protected:
    void SetUp() override
    {
        CoroutineTest::SetUp();
        InstallWWWCoroutineHooks();
        m_Runner = &AddScript(MakeGameObject("g"), k.runner);
        // Taken before a test starts its coroutine, so that tests can compare against this count
        // instead of assuming zero.
        m_LiveBefore = GetLiveCoroutineCount();
        m_Request = Get("http://a/");
        m_Connection = m_Shell.connection;
        // Drops the calls recorded during set-up, so that a test sees only those of its own
        // coroutine.
        TakeScriptCalls();
    }
    void TearDown() override
    {
        m_Request->Release();
        SetCoroutineWebRequestHooks(nullptr);
        CoroutineTest::TearDown();
    }
    // Starts routine "r", whose single step yields the request. It records "r:0" when it starts
    // and "r:1" when it is resumed after the wait.
    void StartYieldingTheRequest()
    {
        WWW* request = m_Request;
        CreateCoroutine(*m_Runner, NewRoutine("r", {[request] { return NewManagedWWW(request); }}),
                        ScriptingMethodPtr());
    }
    void Finish()
    {
        // The shell must already report the transfer as ended when the finish notice arrives.
        m_Shell.requestGone = true;
        OrvexWWWFinished(m_Connection);
    }

    RecordingShell m_Shell;
    MonoBehaviour* m_Runner = nullptr;
    int m_LiveBefore = 0;
    WWW* m_Request = nullptr;
    void* m_Connection = nullptr;
};

TEST_F(WWWCoroutines, ADoneRequestResumesInTheNextFrameNotAtOnce)
{
    Finish();
    ASSERT_TRUE(m_Request->IsDone());
    StartYieldingTheRequest();
    EXPECT_EQ(TakeScriptCalls(), std::vector<std::string>{"r:0"});
    // One reference belongs to the fixture, the other to the wait.
    EXPECT_EQ(m_Request->GetRefCount(), 2) << "the wait holds a reference";
    // Runs the delayed calls without moving to a new frame, which shows that the resume depends on
    // the frame and not just on the request being done.
    RunDelayedCalls();
    EXPECT_TRUE(TakeScriptCalls().empty()) << "not in the frame it yielded in";
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), std::vector<std::string>{"r:1"});
    EXPECT_EQ(m_Request->GetRefCount(), 1);
    EXPECT_EQ(GetLiveCoroutineCount(), m_LiveBefore);
}

TEST_F(WWWCoroutines, ARunningRequestResumesTheFrameAfterItIsDone)
{
    m_Shell.requestGone = false;
    StartYieldingTheRequest();
    TakeScriptCalls();
    // Several frames pass to show that the wait keeps checking without resuming early.
    for (int frame = 0; frame < 3; ++frame)
        NextFrame();
    EXPECT_TRUE(TakeScriptCalls().empty());
    Finish();
    NextFrame();
    EXPECT_EQ(TakeScriptCalls(), std::vector<std::string>{"r:1"});
    EXPECT_EQ(m_Request->GetRefCount(), 1);
}

TEST_F(WWWCoroutines, StoppingTheCoroutineRunsTheCleanUpOnceAndReleasesTheRequest)
{
    m_Shell.requestGone = false;
    StartYieldingTheRequest();
    TakeScriptCalls();
    NextFrame();
    EXPECT_EQ(m_Request->GetRefCount(), 2);
    // Stopping gives up the wait's reference at once, without waiting for the transfer to end.
    StopAllCoroutines(*m_Runner);
    EXPECT_EQ(m_Request->GetRefCount(), 1);
    EXPECT_EQ(GetLiveCoroutineCount(), m_LiveBefore);
    // Finishing after the stop tries to provoke a late resume or a second release; the count
    // staying at 1 rules out the latter.
    Finish();
    NextFrame();
    EXPECT_TRUE(TakeScriptCalls().empty()) << "no resume after the stop";
    EXPECT_EQ(m_Request->GetRefCount(), 1) << "released once";
}
} // namespace
