// The engine's URL opening: only text that parses as a URL reaches the host's opener, which
// headless only logs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Platform/Host/HostConsoleLog.h"
#include "Runtime/Platform/iOS/OpenURL.h"

namespace openurltest
{
std::string Opened(const char* url)
{
    FILE* log = std::tmpfile();
    SetHostSystemLogStream(log);
    OpenURL(url);
    SetHostSystemLogStream(nullptr);
    std::string text(4096, '\0');
    std::rewind(log);
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    return text;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(OpenURL, OnlyParsedURLsReachTheOpener)
{
    EXPECT_EQ(Count(Opened("https://example.org"), "OpenURL: https://example.org\n"), 1u);
    for (const char* refused : {"not a url", "", "http://bad port:x/"})
        EXPECT_EQ(Opened(refused), "") << refused;
    EXPECT_EQ(Opened(nullptr), "");
}
} // namespace openurltest
