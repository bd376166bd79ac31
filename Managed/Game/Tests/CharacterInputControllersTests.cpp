// The character input controllers over the input manager's default axes and a real motor:
// the quadratic response, camera-relative moves into the ground plane, the turn threshold,
// the first-person frame; and the frame-rate label with and without its text.
#include <cmath>
#include <string>

#include "Managed/Game/Stock/CharacterInput.h"
#include "Managed/Game/Stock/FPSInputController.h"
#include "Managed/Game/Stock/FrameRateLabel.h"
#include "Managed/Game/Stock/PlatformInputController.h"
#include "Managed/Game/Tests/CharacterScene.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
namespace M = OrvexEngine;

// Each test reads what a controller script wrote through m_Motor, which stays null until
// MakeControlled has added the motor and then the controller to the same character.
class CharacterInputTest : public CharacterSceneTest
{
protected:
    /// A character with a motor and the controller class; the motor's steps left to it.
    GameObject& MakeControlled(const char* controllerClass, const Vector3f& feet = Vector3f(0, 0, 0))
    {
        GameObject& character = MakeCharacter(feet);
        m_Motor = Script<Game::CharacterMotor>(AddScript(character, "CharacterMotor"));
        AddScript(character, controllerClass);
        return character;
    }
    Game::CharacterMotor* m_Motor = nullptr;
};

TEST(CharacterInputShaping, QuadraticResponseClampedToOne)
{
    // The expected length is the square of the deflection's length, limited to 1: (0.3, 0, 0.4)
    // has length 0.5 and gives 0.25, while (0, 0, -2) would give 4 and is held at 1.
    struct Case
    {
        M::Vector3 deflection;
        float length;
    } cases[] = {{{1, 0, 1}, 1}, {{0.5f, 0, 0}, 0.25f}, {{0, 0, 0}, 0}, {{0, 0, -2}, 1}, {{0.3f, 0, 0.4f}, 0.25f}};
    for (const Case& c : cases)
    {
        const M::Vector3 d = Game::ShapeMoveInput(c.deflection);
        EXPECT_NEAR(M::Vector3_Magnitude(d), c.length, 1e-5f) << c.deflection.x << " " << c.deflection.z;
        // A zero deflection has no direction to keep, and its dot product of 0 would fail the
        // strict comparison.
        if (c.length > 0)
            EXPECT_GT(M::Vector3_Dot(d, c.deflection), 0) << "keeps its direction";
    }
}

TEST_F(CharacterInputTest, ScreenUpMovesAwayFromTheCameraInTheGroundPlane)
{
    GameObject& camera = MakeMainCamera(Vector3f(0, 10, -5), Vector3f(0, 0, 0));
    MakeControlled("PlatformInputController");
    for (float pitch : {90.0f, 30.0f, 0.0f})
    {
        // The half angle in radians, 90 * pi / 360 = pi / 4, as a quaternion about x needs it. At
        // 90 the camera looks straight down and its forward has no part in the ground plane; at 0
        // its up axis is vertical. The same key must give +z at both ends and between.
        const float h = pitch * 3.14159265f / 360;
        camera.GetTransform().SetRotation(Quaternionf(std::sin(h), 0, 0, std::cos(h)));
        Key("up", true);
        Steps(70); // the smoothed axis reaches 1
        const M::Vector3 move = m_Motor->moveInput;
        EXPECT_NEAR(move.y, 0, 1e-4f) << "pitch " << pitch;
        EXPECT_NEAR(move.x, 0, 1e-4f) << "pitch " << pitch;
        EXPECT_NEAR(move.z, 1, 1e-3f) << "pitch " << pitch;
        // Releasing the key and waiting lets the smoothed axis fall back, so the next pitch starts
        // from rest and not from the last one's input.
        Key("up", false);
        Steps(70);
    }
}

TEST_F(CharacterInputTest, AMoveShorterThanATenthDoesNotTurnTheCharacter)
{
    // The angles are in degrees. Looking straight down, the camera has its right along world +x,
    // which is where the character must face in the end.
    MakeMainCamera(Vector3f(0, 10, 0), Vector3f(90, 0, 0));
    GameObject& character = MakeControlled("PlatformInputController");
    Key("right", true);
    Step(); // the smoothed axis at 3 per second: 0.047, shaped to 0.0022
    EXPECT_GT(M::Vector3_Magnitude(m_Motor->moveInput), 0);
    EXPECT_LT(M::Vector3_Magnitude(m_Motor->moveInput), 0.1f);
    M::Transform* own = Wrapper<M::Transform>(character.GetTransform());
    M::Vector3 forward = M::Transform_get_forward(own);
    EXPECT_NEAR(forward.z, 1, 1e-5f) << "not turned";
    // 60 steps are about 0.94 s. The quarter turn takes 0.25 s at 360 degrees a second, which
    // leaves time for the axis to grow past the turn threshold first.
    Steps(60);
    forward = M::Transform_get_forward(own);
    EXPECT_NEAR(forward.x, 1, 1e-3f) << "turned towards the move at up to 360 degrees a second";
}

TEST_F(CharacterInputTest, FirstPersonMovesInTheCharactersOwnFrameAndHoldsJump)
{
    GameObject& character = MakeControlled("FPSInputController");
    const float h = 3.14159265f / 4; // turned 90 degrees about y
    character.GetTransform().SetRotation(Quaternionf(0, std::sin(h), 0, std::cos(h)));
    Key("up", true);
    Key("space", true);
    Steps(70);
    // The character's own forward is now world +x, so the forward key has to appear in x and leave
    // z at 0.
    EXPECT_NEAR(m_Motor->moveInput.x, 1, 1e-3f);
    EXPECT_NEAR(m_Motor->moveInput.z, 0, 1e-3f);
    // Still set after 70 steps with the key down, so the jump input follows the held key and not
    // just the first press.
    EXPECT_TRUE(m_Motor->jumpInput);
}

// The internal call is a plain function pointer with no place for test state, so the text reaches
// the test through this variable. Empty means that the label has not written yet.
std::string s_LabelText;
void RecordLabelText(M::GUIText*, QuarnString* text)
{
    s_LabelText = ScriptingStringToUTF8(text);
}

TEST_F(CharacterInputTest, FrameRateLabelNeedsItsTextAndShowsTheRateOfGameTime)
{
    GameObject& holder = MakeObject("Label");
    auto* label = Script<Game::FrameRateLabel>(AddScript(holder, "FrameRateLabel"));
    // Drops what the setup logged, so that the next TakeLog holds the messages of a single step.
    TakeLog();
    Step();
    const std::vector<Logged> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "FrameRateLabel needs a GUIText");
    EXPECT_FALSE(M::Behaviour_get_enabled(label));

    // The text's native side stands in for the one the player binds.
    quarn_register_internal_call("OrvexEngine.GUIText::set_text(System.String)",
                                 reinterpret_cast<const void*>(&RecordLabelText));
    label->m_Text = static_cast<M::GUIText*>(quarn_object_new(QuarnClassOf<M::GUIText>));
    label->timeLeft = label->updateInterval;
    m_Time->SetTimeScale(0.5f);
    s_LabelText.clear();
    int frames = 0;
    // The counter rises after each update, so it ends as the number of updates including the one
    // that wrote the text.
    for (; frames < 100 && s_LabelText.empty(); ++frames)
    {
        Step();
        // The label disabled itself above, so it is updated by hand, once after each step.
        Game::FrameRateLabel_Update(label);
    }
    // 32 steps of 1/64 s are half a second on the clock that Step advances. The time scale shows
    // in the number instead: 64 * 0.5 = 32.00.
    EXPECT_EQ(frames, 32) << "half a second of frames";
    EXPECT_EQ(s_LabelText, "32.00") << "64 frames a second at half speed";
    m_Time->SetTimeScale(1);
}
} // namespace
