// The fade records' values by channel and clamped fraction, their callbacks, and the
// transition settings' defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Utility/FadeRecords.h"
#include "Managed/OrvexEngine.UI/Utility/TransitionSettings.h"

namespace
{
namespace UI = OrvexEngine::UI;
using OrvexEngine::Color;

// The callbacks are plain functions with no captured state, so they record into function-local
// statics. These outlive each test, which is why SetUp empties them.
std::vector<Color>& SeenColors()
{
    static std::vector<Color> s_Seen;
    return s_Seen;
}
std::vector<float>& SeenFloats()
{
    static std::vector<float> s_Seen;
    return s_Seen;
}
void SeeColor(Color c)
{
    SeenColors().push_back(c);
}
void SeeFloat(float f)
{
    SeenFloats().push_back(f);
}

// Turns a colour into a vector, so that one comparison covers all four channels exactly and a
// failure prints them together.
std::vector<float> Channels(Color c)
{
    return {c.r, c.g, c.b, c.a};
}

class FadeRecordsTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        SeenColors().clear();
        SeenFloats().clear();
    }
    // Wraps SeeColor in a new delegate. The reinterpret_cast checks nothing, so the signature of
    // SeeColor has to keep matching what ColorFadeChanged is called with.
    static UI::ColorFadeChanged* ColorListener()
    {
        return static_cast<UI::ColorFadeChanged*>(quarn_delegate_new_native(
            QuarnClassOf<UI::ColorFadeChanged>, reinterpret_cast<QuarnMethodPointer>(&SeeColor)));
    }
    static UI::FloatFadeChanged* FloatListener()
    {
        return static_cast<UI::FloatFadeChanged*>(quarn_delegate_new_native(
            QuarnClassOf<UI::FloatFadeChanged>, reinterpret_cast<QuarnMethodPointer>(&SeeFloat)));
    }
};

TEST_F(FadeRecordsTest, ColourFadesByChannelAndClampedFraction)
{
    struct Case
    {
        UI::ColorFadeChannels channels;
        float fraction;
        std::vector<float> expected;
    };
    // The fade runs from {1, 0, 0, 1} to {0, 1, 0, 0}. Halfway, Alpha keeps the start's red and
    // moves alpha to 0.5, RGB mixes the colours and keeps alpha 1, and All does both. A fraction
    // of 1.5 counts as 1 and gives the target, and -2 counts as 0 and gives the start.
    const Case cases[] = {
        {UI::ColorFadeChannels::Alpha, 0.5f, {1, 0, 0, 0.5f}},
        {UI::ColorFadeChannels::RGB, 0.5f, {0.5f, 0.5f, 0, 1}},
        {UI::ColorFadeChannels::All, 0.5f, {0.5f, 0.5f, 0, 0.5f}},
        {UI::ColorFadeChannels::All, 1.5f, {0, 1, 0, 0}},
        {UI::ColorFadeChannels::All, -2.0f, {1, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(int(c.channels)) + " at " + std::to_string(c.fraction));
        UI::ColorFadeRecord fade{};
        fade.m_StartColor = Color{1, 0, 0, 1};
        fade.m_TargetColor = Color{0, 1, 0, 0};
        fade.m_TweenMode = int32_t(c.channels);
        fade.duration = 1;
        EXPECT_FALSE(fade.IsTargetValid());
        fade.Apply(c.fraction); // without a callback: nothing, no failure
        UI::ColorFadeRecord_AddOnChangedCallback(&fade, ColorListener());
        EXPECT_TRUE(fade.IsTargetValid());
        // The previous case left its colour in the list, so without this the size check below
        // would fail from the second case on.
        SeenColors().clear();
        fade.Apply(c.fraction);
        ASSERT_EQ(SeenColors().size(), 1u);
        EXPECT_EQ(Channels(SeenColors()[0]), c.expected);
    }
}

// From 2 to 4, a fraction of 0.25 gives 2 + 0.25 * 2 = 2.5, 7 is clamped to 1 and gives 4, and -1
// is clamped to 0 and gives 2. Each value appears twice because the second callback is added to
// the first and does not replace it.
TEST_F(FadeRecordsTest, FloatFadeClampsAndCallsEveryListener)
{
    UI::FloatFadeRecord fade{};
    fade.m_StartValue = 2;
    fade.m_TargetValue = 4;
    UI::FloatFadeRecord_AddOnChangedCallback(&fade, FloatListener());
    UI::FloatFadeRecord_AddOnChangedCallback(&fade, FloatListener());
    fade.Apply(0.25f);
    fade.Apply(7.0f);
    fade.Apply(-1.0f);
    EXPECT_EQ(SeenFloats(), (std::vector<float>{2.5f, 2.5f, 4, 4, 2, 2}));
}

TEST_F(FadeRecordsTest, TransitionDefaults)
{
    const UI::TransitionColors c = UI::TransitionColors_get_defaultColorBlock();
    EXPECT_EQ(Channels(c.m_NormalColor), (std::vector<float>{1, 1, 1, 1}));
    // The comparison is exact, so the defaults must come to the same floats as these divisions. A
    // rounded 0.96 would fail.
    EXPECT_EQ(Channels(c.m_HighlightedColor), (std::vector<float>{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1}));
    EXPECT_EQ(Channels(c.m_PressedColor), (std::vector<float>{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1}));
    EXPECT_EQ(Channels(c.m_DisabledColor),
              (std::vector<float>{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f}));
    EXPECT_EQ(c.m_ColorMultiplier, 1.0f);
    EXPECT_EQ(c.m_FadeDuration, 0.1f);
    UI::TransitionTriggers* t = UI::NewTransitionTriggers();
    // Copies the text and frees the UTF-8 buffer. A null string turns into "(null)", so a missing
    // trigger name shows up as a mismatch and not as a crash.
    auto text = [](QuarnString* s) {
        char* u = quarn_string_to_utf8(s);
        std::string r = u ? u : "(null)";
        quarn_free(u);
        return r;
    };
    EXPECT_EQ((std::vector<std::string>{text(t->m_NormalTrigger), text(t->m_HighlightedTrigger),
                                        text(t->m_PressedTrigger), text(t->m_DisabledTrigger)}),
              (std::vector<std::string>{"Normal", "Highlighted", "Pressed", "Disabled"}));
}
} // namespace
