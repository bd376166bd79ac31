// Every settings manager read from cut-off and scrambled streams: the readers fail
// cleanly, nothing reads outside the bytes, and the object stays usable.
#include <gtest/gtest.h>

#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

using namespace settingstest;

namespace
{
class SettingsCorruptDataTest : public SettingsTest
{
protected:
    // Writes the object once, then reads damaged copies of those bytes into a single target.
    // Reusing the target means each read also has to cope with whatever the failed read before it
    // left behind.
    template <class T>
    void ExpectCleanFailures(T& written)
    {
        ConsoleCapture quiet;
        const Bytes bytes = Write(written);
        const TypeTree tree = TreeOf(written, written.GetClassName());
        T& target = Make<T>();
        // The loop stops short of bytes.size(), so the complete stream, which would read
        // correctly, is not among the cuts. Cut 0 is the empty stream.
        for (size_t cut = 0; cut < bytes.size(); cut += 5)
        {
            const Bytes head(bytes.begin(), bytes.begin() + long(cut));
            EXPECT_FALSE(Read<StreamedBinaryReader>(head, target)) << cut;
            EXPECT_FALSE(Read<SwappingStreamedBinaryReader>(head, target)) << cut;
            SafeRead(tree, head, target);
        }
        // Every 4-byte word set to a huge count in turn.
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        {
            Bytes scrambled = bytes;
            // FF FF FF 7F read as a little-endian word is 0x7FFFFFFF, or 2147483647, the largest
            // positive 32-bit count. The results go unchecked because a word that holds a plain
            // value may still read successfully.
            scrambled[at] = 0xFF;
            scrambled[at + 1] = 0xFF;
            scrambled[at + 2] = 0xFF;
            scrambled[at + 3] = 0x7F;
            Read<StreamedBinaryReader>(scrambled, target);
            SafeRead(tree, scrambled, target);
        }
        // The damaged reads can leave any values behind, so the target returns to its defaults
        // before the intact bytes have to reproduce themselves exactly.
        target.Reset();
        EXPECT_TRUE(Read<StreamedBinaryReader>(bytes, target));
        EXPECT_EQ(Write(target), bytes);
    }
};
} // namespace

TEST_F(SettingsCorruptDataTest, BuildSettings)
{
    BuildSettings& settings = Make<BuildSettings>();
    // Filled lists put element counts and string lengths into the stream, which gives the
    // scrambling something to inflate.
    settings.scenes = {"Assets/A.scene", "Assets/B.scene"};
    settings.runtimeClassHashes.entries = {{1, Hash128()}, {4, Hash128()}};
    settings.m_GraphicsAPIs = {16, 8};
    ExpectCleanFailures(settings);
}

TEST_F(SettingsCorruptDataTest, PlayerSettings)
{
    PlayerSettings& settings = Make<PlayerSettings>();
    settings.productName = "Sandbox";
    settings.preloadedAssets.resize(2);
    ExpectCleanFailures(settings);
}

TEST_F(SettingsCorruptDataTest, QualitySettings)
{
    QualitySettings& settings = Make<QualitySettings>();
    settings.m_QualitySettings.resize(2);
    ExpectCleanFailures(settings);
}

TEST_F(SettingsCorruptDataTest, InputManager)
{
    InputManager& input = Make<InputManager>();
    input.GetAxes().resize(3);
    ExpectCleanFailures(input);
}
