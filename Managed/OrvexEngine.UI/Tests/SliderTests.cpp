// The slider over real rect transforms and images: rounding and clamping, the value event,
// presses beside and on the handle, the fill by anchors or by a Filled image, animated values
// and stepping by moves.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
namespace E = OrvexEngine::Events;

// The listener is a plain function with no object to write to, so the values it sees go into this
// function-local static. It outlives a single test, which is why SetUp empties it.
std::vector<float>& Fired()
{
    static std::vector<float> s_Values;
    return s_Values;
}
void SeeSliderValue(float value)
{
    Fired().push_back(value);
}

class SliderTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        Fired().clear();
    }
    /// A 200 x 20 slider at the origin with a fill area and a handle area as wide as the track;
    /// the handle is 20 wide. The fill carries an image of the type when filled is set.
    UI::Slider* MakeSlider(float min, float max, bool whole, bool withHandle = true, bool filled = false)
    {
        GameObject& go = MakeUIObject("Slider", 200, 20);
        GameObject& fillArea = MakeUIObject("Fill Area", 200, 20, &go);
        // m_Fill is reassigned on each call, and m_Handle on calls with a handle, so after two
        // sliders the helpers below read the later one's parts.
        m_Fill = &MakeUIObject("Fill", 0, 0, &fillArea);
        if (filled)
        {
            m_FillImage = Wrapper<UI::Image>(AddToolkitComponent(*m_Fill, QuarnClassOf<UI::Image>));
            UI::Image_set_imageType(m_FillImage, UI::ImageType::Filled);
        }
        auto* slider = Wrapper<UI::Slider>(AddToolkitComponent(go, QuarnClassOf<UI::Slider>));
        UI::Slider_set_fillRect(slider, RectOf(*m_Fill));
        if (withHandle)
        {
            GameObject& handleArea = MakeUIObject("Handle Area", 200, 20, &go);
            m_Handle = &MakeUIObject("Handle", 20, 0, &handleArea);
            UI::Slider_set_handleRect(slider, RectOf(*m_Handle));
        }
        UI::Slider_set_minValue(slider, min);
        UI::Slider_set_maxValue(slider, max);
        UI::Slider_set_wholeNumbers(slider, whole);
        // The listener goes on last, after the rects, the range and the rounding are set, so
        // changes made during setup do not reach Fired().
        E::SerializableEvent_AddListener<float>(
            slider->m_OnValueChanged,
            static_cast<E::EventAction<float>*>(quarn_delegate_new_native(
                E::EventActionClass<float>(), reinterpret_cast<QuarnMethodPointer>(&SeeSliderValue))));
        return slider;
    }
    static UI::PointerEventRecord* PointerAt(float x)
    {
        UI::PointerEventRecord* data = Pointer();
        data->position = M::Vector2{x, 0};
        data->button = UI::PointerButton::Left;
        return data;
    }
    // The order is min x, min y, max x, max y, so index 2 is the right edge of a fill that grows
    // from the left.
    std::vector<float> FillAnchors() const
    {
        const M::Vector2 lo = M::RectTransform_get_anchorMin(RectOf(*m_Fill));
        const M::Vector2 hi = M::RectTransform_get_anchorMax(RectOf(*m_Fill));
        return {lo.x, lo.y, hi.x, hi.y};
    }

    GameObject* m_Fill = nullptr;
    GameObject* m_Handle = nullptr;
    UI::Image* m_FillImage = nullptr;
};

TEST_F(SliderTest, ValuesClampToTheRangeAndWholeNumbersRoundHalvesToEven)
{
    struct Case
    {
        float min, max;
        bool whole;
        float input, stored, normalized;
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. In the inverted range 5..1 the
    // input 3 is below the minimum and becomes 5; testing the maximum first would have given 1.
    // The empty range 3..3 must report the fraction 0 instead of dividing 0 by 0.
    for (const Case& c : {Case{0, 10, true, 2.5f, 2, 0.2f}, Case{0, 10, true, 3.5f, 4, 0.4f},
                          Case{0, 10, true, 12, 10, 1}, Case{0, 10, false, 2.5f, 2.5f, 0.25f},
                          Case{-1, 1, false, -3, -1, 0}, Case{5, 1, false, 3, 5, 0}, // minimum tested first
                          Case{3, 3, false, 7, 3, 0}})
    {
        UI::Slider* s = MakeSlider(c.min, c.max, c.whole);
        UI::Slider_set_value(s, c.input);
        EXPECT_FLOAT_EQ(UI::Slider_get_value(s), c.stored) << c.min << ".." << c.max << " " << c.input;
        EXPECT_FLOAT_EQ(UI::Slider_get_normalizedValue(s), c.normalized) << c.min << ".." << c.max << " " << c.input;
    }
    UI::Slider* whole = MakeSlider(0, 10, true);
    UI::Slider* plain = MakeSlider(2, 4, false);
    // Whole numbers step by 1; otherwise the step is a tenth of the range, here (4 - 2) / 10 =
    // 0.2.
    EXPECT_FLOAT_EQ(UI::Slider_get_stepSize(whole), 1);
    EXPECT_FLOAT_EQ(UI::Slider_get_stepSize(plain), 0.2f);
}

TEST_F(SliderTest, TheEventFiresOncePerChangeAlsoWhenALowerMaximumClampsTheValue)
{
    UI::Slider* s = MakeSlider(0, 10, false);
    UI::Slider_set_value(s, 6);
    UI::Slider_set_value(s, 6);
    EXPECT_EQ(Fired(), std::vector<float>{6});
    // Lowering the maximum below the stored 6 clamps it to 4, which counts as a change and is
    // reported. The fraction is then 4 / 4 = 1.
    UI::Slider_set_maxValue(s, 4);
    EXPECT_EQ(Fired(), (std::vector<float>{6, 4}));
    EXPECT_FLOAT_EQ(UI::Slider_get_normalizedValue(s), 1);
    UI::Slider_set_maxValue(s, 8); // the value stays 4
    EXPECT_EQ(Fired().size(), 2u);
}

TEST_F(SliderTest, APressBesideTheHandleJumpsAndAPressOnItDragsFromTheGrabPoint)
{
    UI::Slider* s = MakeSlider(0, 1, false);
    UI::Slider_set_value(s, 0.5f); // the handle spans x -10..10
    Fired().clear();
    // The track runs from -100 to 100, so a press at -50, outside the handle, gives (-50 + 100) /
    // 200 = 0.25 and moves the handle's centre to -50.
    UI::Selectable_HandlePointerDown(s, PointerAt(-50));
    EXPECT_FLOAT_EQ(UI::Slider_get_value(s), 0.25f);
    UI::Selectable_HandlePointerUp(s, PointerAt(-50));
    UI::Selectable_HandlePointerDown(s, PointerAt(-45)); // 5 right of the handle's centre at -50
    EXPECT_FLOAT_EQ(UI::Slider_get_value(s), 0.25f);
    EXPECT_NEAR(s->m_Offset.x, 5, 1e-4);
    // The grab offset is taken off the pointer first: -5 - 5 = -10, and (-10 + 100) / 200 = 0.45.
    // The two events are the jump to 0.25 and this drag.
    UI::Slider_OnDragged(s, PointerAt(-5));
    EXPECT_NEAR(UI::Slider_get_value(s), 0.45f, 1e-5);
    EXPECT_EQ(Fired().size(), 2u);
    UI::PointerEventRecord* right = PointerAt(80);
    right->button = UI::PointerButton::Right;
    // Position 80 is well off the handle, so a left press there would have changed the value;
    // staying at 0.45 shows that the button decides.
    UI::Selectable_HandlePointerDown(s, right);
    UI::Slider_OnDragged(s, right);
    EXPECT_NEAR(UI::Slider_get_value(s), 0.45f, 1e-5);

    UI::PointerEventRecord* potential = PointerAt(0);
    // Set to true beforehand so that the false read afterwards must come from the slider.
    potential->dragThresholdApplies = true;
    UI::Slider_OnPotentialDrag(s, potential);
    EXPECT_FALSE(potential->dragThresholdApplies);
}

TEST_F(SliderTest, WithoutAHandleTheFillAreaTakesThePressAndAFilledImageShowsTheFraction)
{
    UI::Slider* s = MakeSlider(0, 10, true, false, true);
    // The press lies 0.37 along the track, which is 3.7 in 0..10 and rounds to 4. The Filled image
    // takes the fraction 0.4 while the anchors stay at the full area.
    UI::Selectable_HandlePointerDown(s, PointerAt(-100 + 0.37f * 200));
    EXPECT_FLOAT_EQ(UI::Slider_get_value(s), 4);
    EXPECT_FLOAT_EQ(UI::Image_get_fillFraction(m_FillImage), 0.4f);
    EXPECT_EQ(FillAnchors(), (std::vector<float>{0, 0, 1, 1}));

    UI::Slider* reversed = MakeSlider(0, 1, false);
    UI::Slider_set_direction(reversed, UI::SliderDirection::RightToLeft);
    UI::Slider_set_value(reversed, 0.25f);
    // From right to left the fill hangs on the right edge, so 0.25 covers 0.75..1 and the handle
    // sits at 1 - 0.25 = 0.75.
    EXPECT_EQ(FillAnchors(), (std::vector<float>{0.75f, 0, 1, 1}));
    EXPECT_FLOAT_EQ(M::RectTransform_get_anchorMin(RectOf(*m_Handle)).x, 0.75f);
}

TEST_F(SliderTest, AnAnimatedValueFiresOnceWhenTheShownFractionMoves)
{
    UI::Slider* s = MakeSlider(0, 10, false);
    UI::Slider_set_value(s, 2);
    Fired().clear();
    // Writing the field skips the setter's clamping and event. The first callback clamps 70 to 10,
    // sees the shown fraction go from 0.2 to 1 and fires; the second finds nothing moved and stays
    // silent.
    s->m_Value = 70; // written by an animation, out of range
    UI::Slider_OnDidApplyAnimationProperties(s);
    UI::Slider_OnDidApplyAnimationProperties(s);
    EXPECT_EQ(Fired(), std::vector<float>{10});
    EXPECT_FLOAT_EQ(FillAnchors()[2], 1);
}

TEST_F(SliderTest, AutomaticMovesAlongTheAxisStepTheValueInTheShownSense)
{
    UI::Slider* s = MakeSlider(0, 10, true);
    UI::Slider_SetDirection(s, UI::SliderDirection::RightToLeft, false);
    UI::Slider_set_value(s, 5);
    UI::MoveEventRecord* move = UI::NewMoveEventRecord(nullptr);
    move->direction = UI::MoveDirection::Left;
    // With the direction reversed, Left points towards the maximum, so it adds the whole-number
    // step: 5 becomes 6. The two Right moves then bring it down to 4.
    UI::Selectable_HandleMove(s, move);
    EXPECT_FLOAT_EQ(UI::Slider_get_value(s), 6);
    move->direction = UI::MoveDirection::Right;
    UI::Selectable_HandleMove(s, move);
    UI::Selectable_HandleMove(s, move);
    EXPECT_FLOAT_EQ(UI::Slider_get_value(s), 4);
    move->direction = UI::MoveDirection::Up; // across the axis
    UI::Selectable_HandleMove(s, move);
    EXPECT_FLOAT_EQ(UI::Slider_get_value(s), 4);
}
} // namespace
