// The sample player's built-in font: "Arial.ttf" resolves from the bundle's built-in
// resources and renders glyphs into its own texture on the real GLES device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"

namespace
{
// Looks at the built-in font from inside a running player. A scripted memory warning before frame
// 3 serves as the hook: its observer looks the font up, asks for two glyphs and copies the results
// into seen. The script quits at frame 5, and the expectations run on the copies after the player
// has returned.
TEST(BuiltinFont, ArialResolvesAndPlacesGlyphs)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    // The defaults fail the checks below, for example -1 as the texture format, so a probe that
    // returns early cannot pass unnoticed.
    struct
    {
        bool probed = false, dynamic = false, placed = false;
        std::string name;
        std::vector<std::string> names;
        float advanceA = 0, advanceG = 0;
        int textureWidth = 0, textureFormat = -1;
        bool materialSet = false;
    } seen;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr,
        [&](const HostNotification&)
        {
            seen.probed = true;
            Object* object = GetBuiltinResourceManager().GetResource(ClassID(Font), "Arial.ttf");
            // The class check has to come before the static_cast, which verifies nothing itself.
            if (!object || !object->IsDerivedFrom(ClassID(Font)))
                return;
            Font& font = *static_cast<Font*>(object);
            seen.name = font.GetName();
            seen.names = font.m_FontNames;
            seen.dynamic = font.IsDynamic();
            const std::u16string text = u"Ag";
            // The count 2 is the number of UTF-16 units in "Ag". The advances below are read for
            // the same two characters, after they have been requested.
            seen.placed =
                font.EnsureCharacters(reinterpret_cast<const uint16_t*>(text.data()), 2, 0, 0, {}, 1.0f);
            seen.advanceA = font.GetGlyphAdvance('A', 0, 0);
            seen.advanceG = font.GetGlyphAdvance('g', 0, 0);
            if (Texture2D* texture = font.GetGlyphTexture())
            {
                seen.textureWidth = texture->GetDataWidth();
                seen.textureFormat = texture->GetTextureFormat();
            }
            seen.materialSet = !font.m_DefaultMaterial.IsNull();
        });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "3 memory\n5 quit\n", 100);
    // The observer captures seen by reference, so it must go before this scope ends.
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(seen.probed);
    EXPECT_EQ(seen.name, "Arial");
    EXPECT_TRUE(seen.dynamic);
    // The embedded file's family leads the names the description gave.
    EXPECT_EQ(seen.names, (std::vector<std::string>{"DejaVu Sans", "Arial"}));
    EXPECT_TRUE(seen.placed);
    EXPECT_GT(seen.advanceA, 0.0f);
    EXPECT_GT(seen.advanceG, 0.0f);
    EXPECT_EQ(seen.textureWidth, 256);
    EXPECT_EQ(seen.textureFormat, int(kTexFormatAlpha8));
    EXPECT_TRUE(seen.materialSet);
}
} // namespace
