/*
 * Exercises the upload and download handlers, the status classes, the header map and the
 * connection that ties them together, partly through tables of cases. The handler tests call the
 * objects directly. The connection tests set up a RecordingShell first, call Begin, and then play
 * the shell's part by passing the connection's address to the OrvexWWW entry points, so that
 * status, headers and body can be checked where they arrive. Download buffers are reference
 * counted, and the tests that create one release it themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/WebRequest/DownloadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/ResponseHeaderMap.h"
#include "Runtime/Platform/iOS/WebRequest/StatusHelper.h"
#include "Runtime/Platform/iOS/WebRequest/UploadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/WebRequestConnection.h"
#include "Runtime/Platform/iOS/Tests/RecordingWebShell.h"

namespace
{
TEST(UploadHandlerRaw, ReadAnswersByWhatIsLeft)
{
    struct Case
    {
        const char* name;
        const char* bytes;
        size_t length, readFirst, elementSize, elementCount;
        uint64_t expected;
    };
    // Read answers in bytes, not in elements: with 10 bytes left, a request for 4x4 = 16 is cut to
    // 10, which is no whole number of elements. A body with no data or no length gives 4294967295,
    // while one that has been read to its end gives 0.
    const Case cases[] = {
        {"null data", nullptr, 10, 0, 1, 4, 4294967295u},
        {"empty length", "abc", 0, 0, 1, 4, 4294967295u},
        {"spent", "0123456789", 10, 10, 1, 4, 0},
        {"10 left, 4x4 asked", "0123456789abcdefghij", 20, 10, 4, 4, 10},
        {"partial", "0123456789", 10, 0, 2, 3, 6},
    };
    for (const Case& c : cases)
    {
        UploadHandlerRaw handler(c.bytes, c.length);
        char sink[64];
        if (c.readFirst)
            ASSERT_EQ(handler.Read(sink, 1, c.readFirst), c.readFirst) << c.name;
        char out[64] = {};
        EXPECT_EQ(handler.Read(out, c.elementSize, c.elementCount), c.expected) << c.name;
        // The bytes are compared only after a real read, because c.bytes is null in the first case
        // and the error value is no usable length.
        if (c.expected != 4294967295u && c.expected)
            EXPECT_EQ(std::memcmp(out, c.bytes + c.readFirst, size_t(c.expected)), 0) << c.name;
    }
}

TEST(UploadHandlerRaw, ProgressRemainingAndRewind)
{
    // An empty body counts as fully sent, so its progress is 1 and not the result of 0 / 0.
    UploadHandlerRaw empty(nullptr, 0);
    EXPECT_EQ(empty.GetProgress(), 1.0f);
    EXPECT_EQ(empty.GetRemaining(), 0u);

    UploadHandlerRaw body("abcd", 4);
    char out[4];
    body.Read(out, 1, 1);
    EXPECT_EQ(body.GetProgress(), 0.25f);
    EXPECT_EQ(body.GetRemaining(), 3u);
    body.Rewind();
    EXPECT_EQ(body.GetPosition(), 0u);
    EXPECT_EQ(body.GetRemaining(), 4u);
}

TEST(DownloadHandlerBuffer, ProgressBeforeLengthAfterReservationAndWhenComplete)
{
    DownloadHandlerBuffer* buffer = ORVEX_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    EXPECT_EQ(buffer->GetProgress(), 0.5f);
    buffer->ReceiveContentLength(8);
    EXPECT_EQ(buffer->GetExpectedLength(), 8u);
    buffer->ReceiveData("abcd", 4);
    // This 0.5 is a real ratio, 4 of 8 bytes, unlike the 0.5 above, which stands for an unknown
    // length. The next two bytes make it 6 / 8 = 0.75.
    EXPECT_EQ(buffer->GetProgress(), 0.5f);
    buffer->ReceiveData("ef", 2);
    EXPECT_EQ(buffer->GetProgress(), 0.75f);
    buffer->CompleteContent();
    // Completion decides the progress here: only 6 of the 8 announced bytes came, yet it reads 1.
    EXPECT_EQ(buffer->GetProgress(), 1.0f);
    EXPECT_EQ(buffer->GetReceived(), 6u);
    EXPECT_EQ(std::string((const char*)buffer->GetData(), buffer->GetSize()), "abcdef");
    // The second reference keeps it; the last release frees it (ASan sees the rest).
    buffer->Retain();
    buffer->Release();
    EXPECT_EQ(buffer->GetSize(), 6u);
    buffer->Release();
}

TEST(StatusHelper, Classes)
{
    struct Case
    {
        int64_t status;
        bool error, redirect, body;
    };
    // The rows pin single codes, not ranges. 300, 302 and 307 are redirects without a body, but
    // 304, 306, 308 and 399 are not redirects and do have one. Even the out-of-range -1 counts as
    // having a body.
    const Case cases[] = {{100, false, false, false}, {101, false, false, false}, {200, false, false, true},
                          {300, false, true, false},  {302, false, true, false},  {304, false, false, true},
                          {306, false, false, true},  {307, false, true, false},  {308, false, false, true},
                          {399, false, false, true},  {400, true, false, true},   {-1, false, false, true}};
    for (const Case& c : cases)
    {
        StatusHelper helper;
        helper.SetStatus(c.status);
        EXPECT_EQ(helper.IsError(), c.error) << c.status;
        EXPECT_EQ(helper.IsRedirect(), c.redirect) << c.status;
        EXPECT_EQ(helper.HasBody(), c.body) << c.status;
    }
}

TEST(ResponseHeaderMap, ParseRules)
{
    ResponseHeaderMap map;
    // Mixes LF and CRLF endings, blank lines, an empty value, a line without a colon and a name
    // repeated in other case. Five entries must remain: Status, X-Spaced, X-Empty, Content-Type
    // and X-Colon. Only the first colon splits a line, so "a:b" stays whole.
    map.Parse("Status: HTTP/1.1 200 no error\n"
              "X-Spaced:   value\r\n"
              "\r\n\r\n"
              "X-Empty:\n"
              "no colon here\n"
              "Content-Type: a\n"
              "content-type: b\n"
              "X-Colon: a:b\n");
    ASSERT_NE(map.Find("Status"), nullptr);
    EXPECT_EQ(*map.Find("Status"), "HTTP/1.1 200 no error");
    EXPECT_EQ(*map.Find("x-spaced"), "value");
    ASSERT_NE(map.Find("X-Empty"), nullptr);
    EXPECT_EQ(*map.Find("X-Empty"), "");
    EXPECT_EQ(*map.Find("X-Colon"), "a:b");
    EXPECT_EQ(map.size(), 5u);
    // One entry, first spelling, later value.
    const auto it = map.GetMap().find("CONTENT-TYPE");
    ASSERT_NE(it, map.GetMap().end());
    EXPECT_EQ(it->first, "Content-Type");
    EXPECT_EQ(it->second, "b");
    // The text comes out in the map's order, not in the order parsed, and each entry ends in CRLF,
    // even the one with an empty value.
    EXPECT_EQ(map.GetText(), "Content-Type: b\r\nStatus: HTTP/1.1 200 no error\r\nX-Colon: a:b\r\nX-Empty: \r\n"
                             "X-Spaced: value\r\n");

    ResponseHeaderMap blank;
    blank.Parse(" \r\n\t ");
    blank.Parse(nullptr);
    EXPECT_EQ(blank.size(), 0u);
}

TEST(ResponseHeaderMap, FoldsOnlyASCIILetters)
{
    ResponseHeaderNameLess less;
    // Neither name being less than the other is what makes an ordered map treat them as one key,
    // so both directions are checked.
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_FALSE(less("abc", "ABC"));
    EXPECT_TRUE(less("ab", "abc"));     // a prefix is smaller
    EXPECT_TRUE(less("a[", "a\xc3")); // bytes above 127 compare unsigned
    EXPECT_TRUE(less("\xc3\x89", "\xc3\xa9") || less("\xc3\xa9", "\xc3\x89")); // not folded
    // This fixes the direction of the folding: with letters folded to upper case, 'a' would
    // compare as 65 and '_' would sort after it.
    EXPECT_TRUE(less("_", "a"));     // '_' (95) sorts before 'a' though after 'A'
}

// ---- the connection over a recording shell ----------------------------------------------

struct Target
{
    StatusHelper status;
    ResponseHeaderMap headers;
    WebResponseTarget target{&status, &headers};
};

class CountingBuffer : public DownloadHandlerBuffer
{
public:
    void CompleteContent() override
    {
        // Counts the call and then passes it on, so the buffer still completes as usual while a
        // second completion would show up in the counter.
        ++completions;
        DownloadHandlerBuffer::CompleteContent();
    }
    int completions = 0;
};

TEST(WebRequestConnection, MethodNamesHeadersAndBody)
{
    const struct
    {
        int64_t method;
        const char* name;
    } methods[] = {{0, "GET"}, {1, "POST"}, {2, "PUT"}, {3, "HEAD"}, {4, "PATCH"}, {7, "unknown"}, {-1, "unknown"}};
    for (const auto& m : methods)
    {
        RecordingShell shell;
        WebRequestConnection connection;
        // "PATCH" is passed as the custom name in every row, but it may show up only for method 4.
        // The numbers outside 0 to 4 give "unknown" instead of failing.
        EXPECT_EQ(connection.Begin("http://x/", -1, m.method, "PATCH", nullptr, nullptr, nullptr, nullptr, false), 0);
        EXPECT_EQ(shell.method, m.name) << m.method;
        EXPECT_FALSE(shell.hadHeaders);
    }

    RecordingShell shell;
    ResponseHeaderMap headers;
    // The headers are set in reverse order and in mixed case, to show that the shell gets them
    // sorted without regard to case and with their spelling kept.
    headers.Set("b-Header", "2");
    headers.Set("A-Header", "1");
    UploadHandlerRaw upload("payload", 7);
    WebRequestConnection connection;
    EXPECT_EQ(connection.Begin("http://x/up", -1, 1, "", &headers, &upload, nullptr, nullptr, false), 0);
    EXPECT_EQ(shell.url, "http://x/up");
    EXPECT_EQ(shell.headers, (HostHeaderFields{{"A-Header", "1"}, {"b-Header", "2"}}));
    EXPECT_EQ(shell.body, "payload");
    EXPECT_EQ(shell.starts, 1);
}

TEST(WebRequestConnection, BeginFailsWith17AndStartsNothing)
{
    class FailingUpload : public UploadHandlerRaw
    {
    public:
        FailingUpload() : UploadHandlerRaw("abc", 3) {}
        // Returns the same error value that a real handler gives for missing data, which must make
        // Begin return 17 before the shell is started.
        uint64_t Read(void*, size_t, size_t) override { return 4294967295u; }
    };
    {
        RecordingShell shell;
        FailingUpload upload;
        WebRequestConnection connection;
        EXPECT_EQ(connection.Begin("http://x/", -1, 1, "", nullptr, &upload, nullptr, nullptr, false), 17);
        EXPECT_EQ(shell.starts, 0);
    }
    {
        RecordingShell shell;
        WebRequestConnection connection;
        connection.Abort(); // before the start: no effect
        EXPECT_FALSE(connection.IsAborted());
        EXPECT_EQ(connection.Begin("http://x/", -1, 0, "", nullptr, nullptr, nullptr, nullptr, false), 0);
        connection.Abort();
        EXPECT_EQ(shell.aborts, 1);
        // An abort after the start is final: the connection cannot begin again, and the count of
        // starts stays at 1.
        EXPECT_EQ(connection.Begin("http://x/", -1, 0, "", nullptr, nullptr, nullptr, nullptr, false), 17);
        EXPECT_EQ(shell.starts, 1);
    }
}

TEST(WebRequestConnection, ShellCallbacksDropRedirectBodiesAndCompleteOnce)
{
    // A redirect loses only its body; its status and headers must still reach the target. 304 lies
    // in the 3xx range but is delivered, in line with the StatusHelper cases.
    const struct
    {
        int64_t status;
        bool delivered;
    } cases[] = {{200, true}, {302, false}, {301, false}, {304, true}, {307, false}, {404, true}};
    for (const auto& c : cases)
    {
        RecordingShell shell;
        Target target;
        CountingBuffer* buffer = ORVEX_NEW(CountingBuffer, kMemWebRequest)();
        WebRequestConnection connection;
        ASSERT_EQ(connection.Begin("http://x/", -1, 0, "", nullptr, nullptr, buffer, &target.target, false), 0);
        OrvexWWWSetResponseHeaders(&connection, c.status, 0, "Status: HTTP/1.1 x\nA: b\n");
        OrvexWWWAppendData(&connection, "body", 4, 0);
        EXPECT_EQ(buffer->GetSize(), c.delivered ? 4u : 0u) << c.status;
        EXPECT_EQ(target.status.GetStatus(), c.status);
        EXPECT_EQ(*target.headers.Find("A"), "b");
        OrvexWWWFinished(&connection);
        // The second finish and the late data must both be ignored, leaving one completion and the
        // size as it was.
        OrvexWWWFinished(&connection);
        OrvexWWWAppendData(&connection, "late", 4, 0);
        EXPECT_EQ(buffer->completions, 1);
        EXPECT_EQ(buffer->GetSize(), c.delivered ? 4u : 0u);
        buffer->Release();
    }
}

TEST(WebRequestConnection, ErrorsAbortAndContentLength)
{
    RecordingShell shell;
    Target target;
    DownloadHandlerBuffer* buffer = ORVEX_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    {
        WebRequestConnection connection;
        ASSERT_EQ(connection.Begin("http://x/", -1, 0, "", nullptr, nullptr, buffer, &target.target, false), 0);
        // Only the low 32 bits of the length count.
        OrvexWWWSetResponseHeaders(&connection, 200, uint64_t(1) << 32, nullptr);
        EXPECT_EQ(buffer->GetExpectedLength(), 0u);
        OrvexWWWSetResponseHeaders(&connection, 200, 1000, nullptr);
        EXPECT_EQ(buffer->GetExpectedLength(), 1000u);
        OrvexWWWSetResponse(&connection, 404, "not found");
        EXPECT_EQ(connection.GetErrorText(), "not found");
        EXPECT_EQ(target.status.GetStatus(), 404);
        // A later response with null text must leave the earlier error text in place.
        OrvexWWWSetResponse(&connection, 500, nullptr);
        EXPECT_EQ(connection.GetErrorText(), "not found");
        OrvexWWWAppendData(&connection, "ab", 2, 1000);
        connection.Abort();
        // Data that arrives after the abort is dropped, so the size stays at the 2 bytes of "ab".
        OrvexWWWAppendData(&connection, "cd", 2, 1000);
        EXPECT_EQ(buffer->GetSize(), 2u);
    }
    // Checked after the inner block, since it is the connection's destructor that ends the shell's
    // side. The buffer outlives it through the test's own reference and is not complete, as no
    // finish was sent.
    EXPECT_EQ(shell.destroys, 1);
    EXPECT_FALSE(buffer->IsComplete());
    buffer->Release();
}
} // namespace
