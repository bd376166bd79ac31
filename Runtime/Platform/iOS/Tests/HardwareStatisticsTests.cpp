/*
 * Tests the hardware report from the encoding of a single value up to the request that carries it.
 * The first half builds a form from fixed values and takes it apart again with Split, Names and
 * Value. The second half writes an endpoint and a key into a bundle's Info.txt, sends through a
 * recording shell and checks both the request and the mark left in the preferences. That mark
 * decides whether a later send does anything, so the order of calls matters there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/Tests/HostTestFolder.h"
#include "Runtime/Core/CommandLine/PlatformSettings.h"
#include "Runtime/Platform/iOS/HardwareStatistics.h"
#include "Runtime/Platform/iOS/MD5.h"
#include "Runtime/Platform/iOS/PlayerPrefs.h"
#include "Runtime/Platform/iOS/Tests/RecordingWebShell.h"
#include "Runtime/Platform/iOS/WebRequest/WWW.h"

namespace
{
// A blank becomes + and a real + becomes %2b, so the two stay distinct. Escapes use lower-case
// hex, and bytes from 0x80 up give two digits like the others: 0xc3 is %c3.
TEST(UrlEncodeFormValue, BlanksReservedAndOutsideBytes)
{
    const struct
    {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a b/c", "a+b%2fc"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"\n\x1f\x7f\xc3\xa9", "%0a%1f%7f%c3%a9"},
        {"Az09-_.~()*,$[]{}|^`", "Az09-_.~()*,$[]{}|^`"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncodeFormValue(c.text), c.encoded) << c.text;
}

// In "ES 3 Mesa tail" the driver starts at index 5, so indices 4 to 8 go and "ES 3" joins " tail".
// At index 0 or 1 the version stays whole, as it does for an empty driver or one that is not
// found.
TEST(RemoveDriverFromVersion, TheDriverGoesWithTheCharacterBeforeItFromIndexTwoOn)
{
    const struct
    {
        const char* version;
        const char* driver;
        const char* kept;
    } cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
        {"Mesa 22.3.6", "Mesa 22.3.6", "Mesa 22.3.6"}, // at index 0
        {"xMesa", "Mesa", "xMesa"},                    // at index 1
        {"a Mesa", "Mesa", "a"},
        {"ES 3 Mesa tail", "Mesa", "ES 3 tail"},
        {"short", "a longer driver", "short"},
        {"no driver here", "", "no driver here"},
        {"no driver here", "Mesa", "no driver here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveDriverFromVersion(c.version, c.driver), c.kept) << c.version << " / " << c.driver;
}

// Several values contain blanks, slashes or brackets, so the form tests also show which fields are
// escaped and how.
HardwareStatisticsValues FixedValues()
{
    HardwareStatisticsValues v;
    v.os = "Linux 6.1";
    v.cpu = "x86_64";
    v.gfxName = "llvmpipe (LLVM 15, 256 bits)";
    v.gfxVendor = "Mesa/X.org";
    v.gfxVersion = "OpenGL ES 3.2";
    v.gfxDriver = "Mesa 22.3.6";
    v.gfxShader = 35;
    v.hasGfxAPI = true;
    v.gfxAPI = 11;
    v.gfxTex = 1;
    v.gfxRT = 3;
    v.gfxFlags = 3091;
    v.cpuCount = 4;
    v.ram = 2048;
    v.vram = 512;
    v.screenWidth = 640;
    v.screenHeight = 480;
    v.dpi = 160;
    // Built from unsigned shifts so that bit 31 can be set; as an int the sum 3221227586 becomes
    // -1073739710, the text the form test expects.
    v.flags = int((1u << 1) | (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31));
    v.appId = "com.orvex.sample";
    v.uuid = "0123-abcd";
    v.model = "iPhone8,1";
    v.build = "1.0";
    v.projectId = "p-1";
    return v;
}

const char kKey[] = "0123456789abcdefghijklmnopqr"; // 28 characters

typedef std::vector<std::pair<std::string, std::string>> Pairs;

// Takes a form apart without undoing the escapes. Order and repeated names are kept, so the tests
// can compare the exact sequence: "a=1&b" gives a with "1" and b with an empty value.
Pairs Split(const std::string& form)
{
    Pairs pairs;
    // The <= lets a trailing & give one more pair with an empty name, so a stray separator shows
    // up in the list of names.
    for (size_t start = 0; start <= form.size();)
    {
        // For the last pair find returns npos, which min turns into the end of the form.
        const size_t end = std::min(form.find('&', start), form.size());
        const std::string pair = form.substr(start, end - start);
        const size_t equals = pair.find('=');
        pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    return pairs;
}

std::vector<std::string> Names(const std::string& form)
{
    std::vector<std::string> names;
    for (const auto& pair : Split(form))
        names.push_back(pair.first);
    return names;
}

// Gives the first match, still escaped. The answer for a missing name cannot be mistaken for a
// value, since the encoder turns < into %3c.
std::string Value(const std::string& form, const std::string& name)
{
    for (const auto& pair : Split(form))
        if (pair.first == name)
            return pair.second;
    return "<none>";
}

TEST(HardwareStatisticsForm, TheNamesInOrderWithTheirForms)
{
    const HardwareStatisticsValues v = FixedValues();
    const std::string form = BuildHardwareStatisticsForm(v, kKey);
    EXPECT_EQ(Names(form),
              (std::vector<std::string>{"os", "cpu", "gfxname", "gfxvendor", "gfxversion", "gfxdriver", "gfxshader",
                                        "gfxapi", "gfxtex", "gfxrt", "gfxflags", "cpucount", "cpufreq", "ram", "vram",
                                        "screen", "dpi", "platform", "flags", "hash", "appId", "uuid", "model",
                                        "orvex", "build", "projectId"}));
    EXPECT_EQ(form.compare(0, 13, "os=Linux+6.1&"), 0) << "no leading &";
    EXPECT_EQ(Value(form, "gfxname"), "llvmpipe+(LLVM+15,+256+bits)");
    EXPECT_EQ(Value(form, "gfxvendor"), "Mesa%2fX.org");
    EXPECT_EQ(Value(form, "screen"), "640+x+480");
    EXPECT_EQ(Value(form, "cpufreq"), "0");
    // The platform is kRuntimePlatformCode and not one of the fixed values.
    EXPECT_EQ(Value(form, "platform"), "8");
    EXPECT_EQ(Value(form, "flags"), "-1073739710") << "bit 31 set: formatted as a signed number";
    EXPECT_EQ(Value(form, "orvex"), "5.3.2f1");

    // The hash over the prefix and the values before escaping, computed here.
    const std::string hashed = std::string(kKey) + v.uuid + v.os + v.cpu + v.gfxName + v.gfxVendor + v.gfxVersion;
    uint8_t digest[MD5::kDigestSize];
    ComputeMD5(hashed.data(), hashed.size(), digest);
    std::string hex;
    for (uint8_t byte : digest)
    {
        static const char kHex[] = "0123456789abcdef";
        // The high half of the byte comes first: 0xa7 gives "a7".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    EXPECT_EQ(Value(form, "hash"), hex);
}

TEST(HardwareStatisticsForm, NoDeviceLeavesOutGfxapiAndNoProjectIdLeavesOutProjectId)
{
    HardwareStatisticsValues v = FixedValues();
    v.hasGfxAPI = false;
    v.projectId.clear();
    const std::vector<std::string> names = Names(BuildHardwareStatisticsForm(v, kKey));
    EXPECT_EQ(std::count(names.begin(), names.end(), "gfxapi"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "projectId"), 0);
    // The full form has 26 names, and the two optional ones are gone. A field is left out as a
    // whole, not sent with an empty value.
    EXPECT_EQ(names.size(), 24u);
    EXPECT_EQ(names.back(), "build");
}

// ---- sending ----------------------------------------------------------------------------

class HardwareStatisticsSend : public HostTestFolder
{
protected:
    void SetUp() override
    {
        HostTestFolder::SetUp();
        // A settings folder inside the test's own folder, so each test starts without the mark and
        // leaves none behind.
        SetPlatformSettingsFolder(Path("settings"));
    }
    void TearDown() override
    {
        // Releases whatever request a test left open while the recording shell, a member of this
        // fixture, still exists.
        ReleaseHardwareStatisticsRequest(m_Sender);
        SetHostMainBundle(nullptr);
        SetPlatformSettingsFolder("");
        HostTestFolder::TearDown();
    }
    // May be called again within one test: it overwrites Info.txt and opens the same bundle object
    // anew.
    void Bundle(const std::string& info)
    {
        WriteFile("Bundle/Info.txt", info);
        ASSERT_TRUE(m_Bundle.Open(Path("Bundle")));
        SetHostMainBundle(&m_Bundle);
    }

    HostBundle m_Bundle;
    HardwareStatisticsSender m_Sender;
    RecordingShell m_Shell;
};

TEST_F(HardwareStatisticsSend, WithoutAnEndpointOrAGoodKeyNothingIsSentOrMarked)
{
    const std::string url = "OrvexStatsURL=https://stats.example\n";
    const std::string key = std::string("OrvexStatsKey=") + kKey + "\n";
    // In turn: nothing at all, a key without an endpoint, an endpoint without a key, a key that is
    // too short, a key of the right 28 characters that ends in a control character, and an
    // endpoint with the wrong scheme.
    const std::string cases[] = {
        "",
        key,
        url,
        url + "OrvexStatsKey=short\n",
        url + "OrvexStatsKey=0123456789abcdefghijklmnopq\x01\n",
        "OrvexStatsURL=ftp://stats.example\n" + key,
    };
    for (const std::string& info : cases)
    {
        Bundle(info);
        SendHardwareStatistics(m_Sender);
        EXPECT_EQ(m_Shell.creates, 0) << info;
        EXPECT_EQ(m_Sender.request, nullptr);
        // A mark set here would silence the report for good, even after the bundle gained a valid
        // endpoint and key.
        EXPECT_FALSE(GetPlayerPrefsBool(kHardwareStatisticsDoneKey, false)) << info;
    }
}

TEST_F(HardwareStatisticsSend, OncePerInstallationAsAFormPost)
{
    // The endpoint ends in a slash here, and the URL checked below still has just one before
    // HWStats.cgi.
    Bundle(std::string("OrvexStatsURL=https://stats.example/\nOrvexStatsKey=") + kKey + "\n");
    SendHardwareStatistics(m_Sender);
    ASSERT_EQ(m_Shell.creates, 1);
    EXPECT_EQ(m_Shell.url, "https://stats.example/HWStats.cgi");
    EXPECT_EQ(m_Shell.method, "POST");
    EXPECT_EQ(m_Shell.headers, (HostHeaderFields{{"Content-Type", "application/x-www-form-urlencoded"},
                                                 {"X-Orvex-Version", "5.3.2f1"}}));
    EXPECT_EQ(m_Shell.body.compare(0, 3, "os="), 0);
    EXPECT_EQ(Names(m_Shell.body).size(), 24u) << "no graphics device here, no project ID";
    // The mark is already set when the send returns.
    EXPECT_TRUE(GetPlayerPrefsBool(kHardwareStatisticsDoneKey, false));
    // The sender holds on to the request until it is released, which the test does further down.
    ASSERT_NE(m_Sender.request, nullptr);

    SendHardwareStatistics(m_Sender);
    EXPECT_EQ(m_Shell.creates, 1) << "marked: not again";
    ReleaseHardwareStatisticsRequest(m_Sender);
    EXPECT_EQ(m_Sender.request, nullptr);
    // One destroy for one create: the second, silent send made no request that would need
    // releasing.
    EXPECT_EQ(m_Shell.destroys, 1);

    // Without the mark the next start reports again.
    PlayerPrefs::SetString(kHardwareStatisticsDoneKey, "no");
    // This fills the emptied sender with a second request, which TearDown releases.
    SendHardwareStatistics(m_Sender);
    EXPECT_EQ(m_Shell.creates, 2);
}
} // namespace
