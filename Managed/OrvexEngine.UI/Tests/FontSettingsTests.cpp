// The text font settings' defaults and after-load clamps, and the font rebuild tracker over
// test clients: one entry per text, the subscription held exactly while something is
// tracked, and rebuilds that reach only the font's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Tests/RebuildProbes.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Text/FontRebuildTracker.h"
#include "Managed/OrvexEngine.UI/Text/TextFontSettings.h"
#include "Managed/OrvexEngine/Font.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
typedef std::vector<std::string> Lines;

class FontSettingsTest : public UIWorldTest
{
protected:
    /// A font wrapper that compares unequal to null, with its own identity.
    static M::Font* LiveFont(int32_t instanceID)
    {
        // One static stands behind all the fonts, since the address just has to be non-null and
        // outlive the call. Fonts are told apart by their instance ID.
        static int s_Native;
        auto* font = static_cast<M::Font*>(quarn_object_new(QuarnClassOf<M::Font>));
        font->m_InstanceID = instanceID;
        font->m_CachedPtr.value = &s_Native;
        return font;
    }
    // Reads the engine's rebuild event itself, so any subscriber would make this true. The tracker
    // test therefore asserts that it is false before it starts.
    static bool Subscribed() { return M::Font_Statics()->textureRebuilt != nullptr; }
};

// Each call must return its own object: writing 999 into one leaves the other at 14, so a text
// that edits its settings cannot change the defaults for the next one.
TEST_F(FontSettingsTest, DefaultsAreFreshEachCall)
{
    UI::TextFontSettings* a = UI::TextFontSettings_get_defaultSettings();
    UI::TextFontSettings* b = UI::TextFontSettings_get_defaultSettings();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->m_Font, nullptr);
    EXPECT_EQ((std::vector<int32_t>{a->m_FontSize, a->m_FontStyle, a->m_MinSize, a->m_MaxSize, a->m_Alignment,
                                    a->m_HorizontalOverflow, a->m_VerticalOverflow}),
              (std::vector<int32_t>{14, 0, 10, 40, 0, 0, 0}));
    EXPECT_EQ((std::vector<bool>{a->m_BestFit, a->m_AlignByGeometry, a->m_RichText}),
              (std::vector<bool>{false, false, true}));
    EXPECT_EQ(a->m_LineSpacing, 1.0f);
    a->m_FontSize = 999; // run-time values are stored unchanged
    EXPECT_EQ(a->m_FontSize, 999);
    EXPECT_EQ(b->m_FontSize, 14);
}

TEST_F(FontSettingsTest, SizesAreClampedAfterLoading)
{
    struct Case
    {
        int32_t size, minSize, maxSize;
        std::vector<int32_t> loaded;
    };
    // The size is limited to 0..300, the minimum to 0..size and the maximum to size..300, all
    // using the limited size. So 400, 500, 5 becomes 300, 300, 300. With 12, -3, 8 the maximum is
    // raised to 12, and with -7, 4, 20 the size becomes 0 and pulls the minimum down to 0.
    const Case cases[] = {
        {400, 500, 5, {300, 300, 300}},
        {12, -3, 8, {12, 0, 12}},
        {-7, 4, 20, {0, 0, 20}},
        {14, 10, 40, {14, 10, 40}},
    };
    for (const Case& c : cases)
    {
        UI::TextFontSettings* s = UI::TextFontSettings_get_defaultSettings();
        s->m_FontSize = c.size;
        s->m_MinSize = c.minSize;
        s->m_MaxSize = c.maxSize;
        UI::TextFontSettings_OnAfterDeserialize(s);
        EXPECT_EQ((std::vector<int32_t>{s->m_FontSize, s->m_MinSize, s->m_MaxSize}), c.loaded)
            << c.size << " " << c.minSize << " " << c.maxSize;
    }
}

// Text 1 is watched twice but must be told once, and text 3 uses another font, so a rebuild of the
// first font must not reach it.
TEST_F(FontSettingsTest, TrackerHoldsEachTextOnceAndSubscribesWhileTracking)
{
    M::Font* font = LiveFont(101);
    M::Font* other = LiveFont(102);
    FontClient* a = NewFontClient(1, font);
    FontClient* b = NewFontClient(2, font);
    FontClient* c = NewFontClient(3, other);
    ASSERT_FALSE(Subscribed());
    UI::FontRebuildTracker_WatchText(a);
    UI::FontRebuildTracker_WatchText(a);
    UI::FontRebuildTracker_WatchText(b);
    UI::FontRebuildTracker_WatchText(c);
    EXPECT_TRUE(Subscribed());
    M::Font_InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(ReceiverCalls(), (Lines{"font changed 1", "font changed 2"}));

    ReceiverCalls().clear();
    // One unwatch is enough for the text that was watched twice, because watches are not counted.
    UI::FontRebuildTracker_UnwatchText(a);
    UI::FontRebuildTracker_UnwatchText(b);
    M::Font_InvokeTextureRebuilt_Internal(font);
    EXPECT_TRUE(ReceiverCalls().empty()) << "a font without texts calls nothing";
    EXPECT_TRUE(Subscribed()) << "another font is still tracked";
    UI::FontRebuildTracker_UnwatchText(c);
    EXPECT_FALSE(Subscribed());
    // Watching again after the tracker ran empty has to subscribe afresh. The test then unwatches,
    // so it leaves nothing tracked behind.
    UI::FontRebuildTracker_WatchText(c);
    EXPECT_TRUE(Subscribed());
    M::Font_InvokeTextureRebuilt_Internal(other);
    EXPECT_EQ(ReceiverCalls(), (Lines{"font changed 3"}));
    UI::FontRebuildTracker_UnwatchText(c);
    EXPECT_FALSE(Subscribed());
}

TEST_F(FontSettingsTest, TextsWithoutAFontAreIgnored)
{
    UI::FontRebuildTracker_WatchText(nullptr);
    UI::FontRebuildTracker_WatchText(NewFontClient(4, nullptr));
    // Unlike LiveFont, this sets no native pointer. The reference is not null, but the engine's
    // comparison treats the font as destroyed.
    auto* destroyed = static_cast<M::Font*>(quarn_object_new(QuarnClassOf<M::Font>));
    UI::FontRebuildTracker_WatchText(NewFontClient(5, destroyed));
    EXPECT_FALSE(Subscribed());
    // Removing a text whose font was never tracked must do nothing, and in particular must not
    // subscribe.
    UI::FontRebuildTracker_UnwatchText(NewFontClient(6, LiveFont(103)));
    EXPECT_FALSE(Subscribed());
}
} // namespace
