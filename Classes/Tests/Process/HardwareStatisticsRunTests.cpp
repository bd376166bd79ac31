// The hardware-statistics report of the sample player, posted to a loopback endpoint that the
// bundle's info file names: once per installation, in the form's order, with a hash the
// endpoint can check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <openssl/evp.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Tests/Process/PlayerProcessRun.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Testing/LoopbackHTTPServer.h"

namespace
{
using playerprocess::Outcome;
using playerprocess::RunPlayer;

// Goes both into the bundle's info file and into the hash recomputed by the test, so the two sides
// must share this one constant.
const char kKey[] = "abcdefghijklmnopqrstuvwxyz01"; // 28 characters

typedef std::vector<std::pair<std::string, std::string>> Pairs;

// Gives -1 for anything but a lower-case hex digit. Upper case is refused on purpose, so that
// Decode reports "%2F" as a bad escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/// Pairs of the form with their values decoded (lower-case escapes only, as the player writes
/// them); an escape of another shape fails the test.
Pairs Decode(const std::string& form)
{
    Pairs pairs;
    for (size_t start = 0; start <= form.size();)
    {
        // Without a further '&', find returns npos and the minimum is the form's end. For
        // "a=1&b=2" the pairs end at 3 and 7, then start becomes 8 and the loop stops.
        const size_t end = std::min(form.find('&', start), form.size());
        const std::string pair = form.substr(start, end - start);
        const size_t equals = pair.find('=');
        std::string value;
        // A pair without '=' keeps an empty value; the npos test is needed because equals + 1
        // would wrap to 0 and read the name as the value.
        for (size_t i = equals + 1; equals != std::string::npos && i < pair.size(); ++i)
        {
            if (pair[i] == '+')
                value += ' ';
            else if (pair[i] == '%' && i + 2 < pair.size() + 1 && HexDigit(pair[i + 1]) >= 0 && HexDigit(pair[i + 2]) >= 0)
            {
                value += char(HexDigit(pair[i + 1]) * 16 + HexDigit(pair[i + 2]));
                // Steps over the two digits; the loop's own increment steps over the '%'.
                i += 2;
            }
            else
            {
                EXPECT_NE(pair[i], '%') << "a bad escape in " << pair;
                value += pair[i];
            }
        }
        pairs.emplace_back(pair.substr(0, equals), value);
        start = end + 1;
    }
    return pairs;
}

std::string Find(const Pairs& pairs, const std::string& name)
{
    for (const auto& pair : pairs)
        if (pair.first == name)
            return pair.second;
    // Keeps a missing field apart from one that was sent with an empty value.
    return "<none>";
}

std::string MD5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i)
    {
        // Two digits and the terminator fill the buffer; the zero padding keeps 0x0a as "0a", so
        // 16 digest bytes always give 32 characters.
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

/// The log without what differs from run to run: timings, addresses and the loading thread's
/// unload line, which lands wherever the thread gets to it.
std::string Comparable(const std::string& log)
{
    // Takes out the whole line with its line break, so the rest compares equal wherever the line
    // landed.
    std::string out = std::regex_replace(log, std::regex("[^\n]*(UnloadTime:|Unloading [0-9]+ Unused Serialized files)[^\n]*\n"), "");
    out = std::regex_replace(out, std::regex("0x[0-9a-f]+"), "ADDRESS");
    return std::regex_replace(out, std::regex("[0-9]+\\.[0-9]+ ms"), "T ms");
}

class HardwareStatisticsRun : public HostTestFolder
{
protected:
    void SetUp() override
    {
        HostTestFolder::SetUp();
        ASSERT_TRUE(server.IsRunning());
        server.Route("/HWStats.cgi", LoopbackResponse());
        std::filesystem::copy(ORVEX_SAMPLE_BUNDLE_DIR, Path("Bundle"), std::filesystem::copy_options::recursive);
        // Written into the copy, so the sample bundle stays untouched. The URL is only the
        // server's base; the player adds the /HWStats.cgi path that the test expects.
        WriteFile("Bundle/Info.txt", "OrvexStatsURL=" + server.URL("") + "\nOrvexStatsKey=" + kKey + "\n");
    }
    // Every call uses the same sandbox folder, so what one run stores there is seen by the next
    // until the test deletes it.
    Outcome Run()
    {
        return RunPlayer({"--bundle", Path("Bundle"), "--headless", "--frames", "30", "--sandbox", Path("Sandbox")},
                         false);
    }

    // Each test gets a new fixture and so a new server, which keeps requests from being counted
    // across tests.
    LoopbackHTTPServer server;
};

TEST_F(HardwareStatisticsRun, TheFirstRunPostsOnceAndTheNextNothing)
{
    const Outcome first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.text;
    std::vector<LoopbackRequest> requests = server.Requests();
    // Fatal, because requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u) << first.text;
    const LoopbackRequest& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/HWStats.cgi");
    ASSERT_NE(post.Header("Content-Type"), nullptr);
    EXPECT_EQ(*post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(first.text.find(kKey), std::string::npos) << "the key is never logged";
    EXPECT_EQ(first.text.find(post.body), std::string::npos) << "nor the body";

    const Pairs pairs = Decode(post.body);
    // Compared as an ordered list, so a moved, missing or repeated field fails, not only an
    // unknown one.
    std::vector<std::string> names;
    for (const auto& pair : pairs)
        names.push_back(pair.first);
    // The sample has a device and no cloud project.
    EXPECT_EQ(names, (std::vector<std::string>{"os", "cpu", "gfxname", "gfxvendor", "gfxversion", "gfxdriver",
                                               "gfxshader", "gfxapi", "gfxtex", "gfxrt", "gfxflags", "cpucount",
                                               "cpufreq", "ram", "vram", "screen", "dpi", "platform", "flags", "hash",
                                               "appId", "uuid", "model", "orvex", "build"}));
    EXPECT_EQ(Find(pairs, "platform"), "8");
    EXPECT_EQ(Find(pairs, "orvex"), "5.3.2f1");
    EXPECT_EQ(Find(pairs, "appId"), "com.orvex.sample");
    EXPECT_EQ(Find(pairs, "gfxname"), "llvmpipe (LLVM 15.0.6, 256 bits)") << "as the device logged it";
    // Parsed as 64 bits because bit 31 is expected: as text the number may be 2147483648 or more,
    // or negative if written signed. The cast gives the same 32 bits either way.
    const uint32_t flags = uint32_t(std::stoll(Find(pairs, "flags")));
    for (int bit : {1, 6, 11, 30, 31})
        EXPECT_TRUE(flags & (1u << bit)) << "flags bit " << bit;
    // The key comes first, then six values in this order with no separator. They are the decoded
    // values, so the hash has to be taken before the form escaping.
    const std::string hashed = std::string(kKey) + Find(pairs, "uuid") + Find(pairs, "os") + Find(pairs, "cpu") +
                               Find(pairs, "gfxname") + Find(pairs, "gfxvendor") + Find(pairs, "gfxversion");
    EXPECT_EQ(Find(pairs, "hash"), MD5Hex(hashed));

    const Outcome second = Run();
    ASSERT_EQ(second.exitCode, 0) << second.text;
    // The server's list grows over the whole test, so a count still at 1 means the second run sent
    // nothing.
    EXPECT_EQ(server.Requests().size(), 1u) << "the installation has reported";

    // A fresh installation at the same place reports again and logs the same lines.
    std::filesystem::remove_all(Path("Sandbox"));
    // With the sandbox gone the player has no record of its report, so the count goes to 2. The
    // log is held against the first run's because both of them reported, unlike the second.
    const Outcome again = Run();
    ASSERT_EQ(again.exitCode, 0) << again.text;
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(Comparable(again.text), Comparable(first.text));
}
} // namespace
