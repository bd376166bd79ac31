/*
 * Checks URL parsing, status phrases and request header fields purely in memory, with no
 * connection made. A string that parses gives its separate parts and keeps its original text,
 * while a malformed one gives a null reference.
 */
#include <gtest/gtest.h>

#include "Platform/Host/HostURL.h"

namespace
{
TEST(HostURL, PartsOfWellFormedStrings)
{
    // An absent part is expected as an empty string and an absent port as -1.
    struct Case
    {
        const char* text;
        const char *scheme, *user, *password, *host;
        int port;
        const char *path, *query, *fragment;
        bool file;
    };
    // The rows cover more than plain splitting: escapes in the user information are decoded
    // (us%40er gives us@er), a bracketed IPv6 host keeps its brackets, FILE keeps its case yet
    // counts as a file URL, and without an authority the rest is the path.
    const Case cases[] = {
        {"https://u:p@host:8443/a/b?x=1#f", "https", "u", "p", "host", 8443, "/a/b", "x=1", "f", false},
        {"http://host", "http", "", "", "host", -1, "", "", "", false},
        {"http://us%40er:p%3Aw@h/", "http", "us@er", "p:w", "h", -1, "/", "", "", false},
        {"http://[::1]:80/x", "http", "", "", "[::1]", 80, "/x", "", "", false},
        {"file:///tmp/a.txt", "file", "", "", "", -1, "/tmp/a.txt", "", "", true},
        {"FILE:///x", "FILE", "", "", "", -1, "/x", "", "", true},
        {"mailto:someone", "mailto", "", "", "", -1, "someone", "", "", false},
    };
    for (const Case& c : cases)
    {
        HostURLRef url = HostURL::URLWithString(c.text);
        // Stops the test on null, since the lines below dereference the reference.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->user(), c.user) << c.text;
        EXPECT_EQ(url->password(), c.password) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->fragment(), c.fragment) << c.text;
        EXPECT_EQ(url->isFileURL(), c.file) << c.text;
        // The text comes back exactly as given, with escapes and case untouched.
        EXPECT_EQ(url->absoluteString(), c.text);
    }
    EXPECT_EQ(HostURL::URLWithString("https://u:p@host:1/a")->StringWithoutUserInfo(), "https://host:1/a");
    // An '@' inside the password: the last one of the authority ends the user information.
    HostURLRef at = HostURL::URLWithString("https://u:p@ss@host/a?mail=x@y");
    // The authority ends at the first slash after the host, so the '@' in the query plays no part
    // in finding the password.
    EXPECT_EQ(at->password(), "p@ss");
    EXPECT_EQ(at->StringWithoutUserInfo(), "https://host/a?mail=x@y");
}

TEST(HostURL, MalformedStringsAnswerNull)
{
    // Among the refused forms are a scheme that is missing, starts with a digit or contains '^', a
    // port above 65535 or with a letter in it, a space or newline, and an unclosed bracket.
    for (const char* text : {"", "no scheme", "/relative/path", "://x", "1http://x", "http://host:99999/", "http://host:8a/",
                             "http://ho st/", "http://host/\n", "http://[::1/", "ht^tp://x"})
        EXPECT_FALSE(HostURL::URLWithString(text)) << text;
}

TEST(HostHTTPURLResponse, ReasonPhrases)
{
    // The first five codes have phrases of their own. The others fall back to their hundreds, so
    // 299 reads as success, and 42 belongs to no class.
    const std::pair<int, const char*> cases[] = {{200, "no error"}, {404, "not found"}, {301, "moved permanently"},
                                                 {401, "unauthorized"}, {500, "internal server error"},
                                                 {299, "success"}, {499, "client error"}, {599, "server error"},
                                                 {150, "informational"}, {399, "redirected"}, {42, "unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(HostHTTPURLResponse::LocalizedStringForStatusCode(c.first), c.second) << c.first;
}

TEST(HostURLRequest, DefaultsAndHeaderReplacement)
{
    HostURLRequest request;
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeoutInterval, 60.0);
    request.SetValue("1", "Content-Length");
    // Names match regardless of case, so this replaces the value in place and the first spelling
    // stays.
    request.SetValue("2", "content-length");
    ASSERT_EQ(request.headerFields.size(), 1u);
    EXPECT_EQ(request.headerFields[0], (std::pair<std::string, std::string>("Content-Length", "2")));
    EXPECT_EQ(*FindHostHeaderField(request.headerFields, "CONTENT-LENGTH"), "2");
    // A missing field answers null, so a caller has to check before dereferencing.
    EXPECT_EQ(FindHostHeaderField(request.headerFields, "Other"), nullptr);
}
} // namespace
