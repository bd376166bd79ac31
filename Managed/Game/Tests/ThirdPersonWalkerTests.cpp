// The third-person walker and its chase camera on a real CharacterController, steered by the
// input manager's default axes under a main camera: the missing-piece log lines, the jump
// buffer and repeat gap, walk and trot paces, the jump's rise, apex and landing messages, and
// the camera's snap, hold and turn-around.
#include <cmath>
#include <string>
#include <vector>

#include "Managed/Game/Stock/ChaseCamera.h"
#include "Managed/Game/Stock/ThirdPersonWalker.h"
#include "Managed/Game/Tests/CharacterScene.h"
#include "Managed/OrvexEngine/Time.h"
#include "Runtime/Objects/Transform.h"

namespace
{
namespace M = OrvexEngine;
using Game::CharacterGait;
using Game::ThirdPersonWalker;

// Fixture for tests that drive a walker through key presses and single steps and then read its
// fields directly. The main camera is in place before a walker is made, since the steering tests
// measure heading against it.
class ThirdPersonWalkerTest : public CharacterSceneTest
{
protected:
    void SetUp() override
    {
        CharacterSceneTest::SetUp();
        m_Camera = &MakeMainCamera(Vector3f(0, 3, -7), Vector3f(0, 0, 0));
    }
    // Builds a new character on every call and points m_Body at the newest; earlier ones are not
    // removed here. The recorder sits on the same object as the walker, so the jump messages end
    // up in ReceiverCalls.
    ThirdPersonWalker* MakeWalker(const Vector3f& feet)
    {
        m_Body = &MakeCharacter(feet);
        AddScript(*m_Body, "JumpRecorder", true);
        return Script<ThirdPersonWalker>(AddScript(*m_Body, "ThirdPersonWalker"));
    }
    /// Steps until the walker is on the ground again after a jump; the count, or -1.
    int StepsToLanding(ThirdPersonWalker* walker)
    {
        // The flag is read after the step, so a walker that is not in a jump gives 1, not 0. The
        // limit of 200 turns a jump that fails to end into -1 instead of a hang.
        for (int i = 1; i <= 200; ++i)
        {
            Step();
            if (!walker->inJump)
                return i;
        }
        return -1;
    }
    static float Yaw(M::Transform* t) { return M::Transform_get_eulerAngles(t).y; }
    /// The key pressed for one frame.
    void Tap(const char* key)
    {
        // The press takes one whole step, which counts as part of the flight when the key is
        // space. The release is set without a step, so the next Step is the first to see the key
        // up.
        Key(key, true);
        Step();
        Key(key, false);
    }

    GameObject* m_Camera = nullptr;
    // Null until MakeWalker has run.
    GameObject* m_Body = nullptr;
};

TEST_F(ThirdPersonWalkerTest, AwakeLogsEachMissingPiece)
{
    // Drops whatever set-up logged, so the comparison below covers the walker's creation alone, in
    // both order and number of lines.
    TakeLog();
    MakeWalker(Vector3f(0, 0, 0));
    std::vector<std::string> lines;
    for (const Logged& line : TakeLog())
        lines.push_back(line.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"ThirdPersonWalker: no Animation",
                                                "ThirdPersonWalker: missing stand, walk or run clip",
                                                "ThirdPersonWalker: no jump clip"}));
}

TEST_F(ThirdPersonWalkerTest, JumpRisesAtTheRiseSpeedThenSendsApexAndLandingInOrder)
{
    ThirdPersonWalker* walker = MakeWalker(Vector3f(0, 0, 0));
    Steps(10);
    ASSERT_TRUE(Game::ThirdPersonWalker_IsOnGround(walker));
    const float y0 = M::Transform_get_position(Wrapper<M::Transform>(m_Body->GetTransform())).y;
    // Messages from before the tap must not count, because the final comparison is on the whole
    // list.
    ReceiverCalls().clear();
    Tap("space");
    ASSERT_TRUE(walker->inJump);
    EXPECT_EQ(walker->gait, int32_t(CharacterGait::Airborne));
    // Take-off speed for a height of 0.5 under a gravity of 20: the square root of 2 × 0.5 × 20 is
    // about 4.47.
    EXPECT_NEAR(walker->riseSpeed, std::sqrt(2 * 0.5f * 20), 1e-4f);
    float top = y0;
    bool apexSeen = false;
    for (int i = 0; i < 200 && walker->inJump; ++i)
    {
        // Taken before the step, because the step that marks the apex may also change the speed.
        const float before = walker->riseSpeed;
        Step();
        top = std::max(top, M::Transform_get_position(Wrapper<M::Transform>(m_Body->GetTransform())).y);
        if (!apexSeen && walker->apexReached)
        {
            apexSeen = true;
            EXPECT_LE(before, 0) << "the apex comes once the vertical speed is spent";
        }
    }
    EXPECT_FALSE(walker->inJump);
    // The height is sampled once per step, so the highest sample can miss the true peak slightly.
    EXPECT_NEAR(top - y0, 0.5f, 0.05f);
    EXPECT_EQ(ReceiverCalls(), (std::vector<std::string>{"OnJumpApex", "OnJumpLanded"}));
}

TEST_F(ThirdPersonWalkerTest, APressJustBeforeLandingJumpsOnLandingAndAnOlderOneDoesNot)
{
    ThirdPersonWalker* probe = MakeWalker(Vector3f(0, 0, 0));
    Steps(10);
    Tap("space");
    // Measures the flight in steps instead of assuming it, leaving out the step spent inside Tap.
    // The cases below rely on later jumps lasting equally long.
    const int flight = StepsToLanding(probe);
    ASSERT_GT(flight, 0);
    struct Case
    {
        float lead; // seconds from the press to the frame after landing, which tries it
        bool jumps;
    } cases[] = {{0.1f, true}, {0.2f, false}};
    float x = 5;
    for (const Case& c : cases)
    {
        ThirdPersonWalker* walker = MakeWalker(Vector3f(x, 0, 0));
        // The walkers made earlier are still in the scene, so each new one stands 5 units further
        // along x.
        x += 5;
        Steps(10);
        Tap("space");
        // With a flight of 30 and a lead of 5 steps, press is 26: the loop runs 25 steps, the tap
        // is the 26th, landing follows 4 steps later and the Step after that is the 5th. Rounding
        // keeps a quotient just under a whole number from losing a step.
        const int press = flight + 1 - int(std::lround(c.lead / kStep));
        for (int i = 1; i < press; ++i)
            Step();
        ASSERT_TRUE(walker->inJump);
        Tap("space");
        const float pressed = M::Time_get_time();
        ASSERT_EQ(StepsToLanding(walker), flight - press) << c.lead;
        Step();
        EXPECT_EQ(walker->inJump, c.jumps) << c.lead;
        // Equal times show that the jump began in this very frame.
        EXPECT_EQ(walker->jumpTime == M::Time_get_time(), c.jumps) << c.lead << " pressed at " << pressed;
        Steps(60);
    }
}

TEST_F(ThirdPersonWalkerTest, ASecondJumpWithinTheRepeatGapIsRefused)
{
    ThirdPersonWalker* walker = MakeWalker(Vector3f(0, 0, 0));
    Steps(10);
    ASSERT_TRUE(Game::ThirdPersonWalker_IsOnGround(walker));
    const float now = M::Time_get_time();
    for (float since : {0.03f, 0.06f})
    {
        // The fields are set by hand and no step runs, so the clock stands still: 0.03 falls
        // inside the 0.05 gap and 0.06 outside it.
        walker->jumpTime = now - since;
        // A press made right now cannot be too old, which leaves the gap as the reason for a
        // refusal.
        walker->jumpPressTime = now;
        // Cleared on each pass so that a positive speed afterwards can come from this call alone.
        walker->riseSpeed = 0;
        walker->inJump = false;
        Game::ThirdPersonWalker_TryJump(walker);
        EXPECT_EQ(walker->inJump, since > 0.05f) << since;
        EXPECT_EQ(walker->riseSpeed > 0, since > 0.05f) << since;
    }
}

TEST_F(ThirdPersonWalkerTest, WalkingTrotsAfterThreeSecondsUnlessThePaceDrops)
{
    ThirdPersonWalker* walker = MakeWalker(Vector3f(0, 0, 0));
    Steps(10);
    Key("up", true);
    Steps(int(2.0 / kStep));
    EXPECT_EQ(walker->gait, int32_t(CharacterGait::Walk));
    EXPECT_NEAR(walker->pace, 2, 0.05f);
    // Brings the walk to 3.5 seconds in total, past the three-second mark.
    Steps(int(1.5 / kStep));
    EXPECT_EQ(walker->gait, int32_t(CharacterGait::Trot));
    EXPECT_NEAR(walker->pace, 4, 0.05f);
    const M::Vector3 heading = walker->heading;
    EXPECT_NEAR(heading.z, 1, 1e-3f) << "away from the camera";

    Key("up", false);
    // Half a second without input lets the pace sink but not necessarily to zero; the test needs
    // it low enough to restart the walk time.
    Steps(int(0.5 / kStep));
    EXPECT_LT(walker->pace, 0.6f);
    Key("up", true);
    Steps(int(1.0 / kStep));
    EXPECT_EQ(walker->gait, int32_t(CharacterGait::Walk)) << "the low pace restarted the walk";
    EXPECT_NEAR(walker->pace, 2, 0.05f);
    Key("left shift", true);
    Steps(int(1.0 / kStep));
    EXPECT_EQ(walker->gait, int32_t(CharacterGait::Run));
    EXPECT_NEAR(walker->pace, 6, 0.05f);
}

// The chase script sits on the walker's object while the view it moves is the main camera, so the
// tests read the camera through View.
class ChaseCameraTest : public ThirdPersonWalkerTest
{
protected:
    Game::ChaseCamera* MakeChase(ThirdPersonWalker*& walker)
    {
        walker = MakeWalker(Vector3f(0, 0, 0));
        Steps(5);
        return Script<Game::ChaseCamera>(AddScript(*m_Body, "ChaseCamera"));
    }
    M::Transform* View() { return Wrapper<M::Transform>(m_Camera->GetTransform()); }
    // Shortest way round between two yaws: 350 and 10 differ by 340, which gives 20. Needed
    // because a yaw close to 0 may be read as almost 360.
    static float Gap(float a, float b)
    {
        const float d = std::fmod(std::fabs(a - b), 360.0f);
        return std::min(d, 360 - d);
    }
};

TEST_F(ChaseCameraTest, StartsBehindAndSnapsBackOnTheButtonStoppingWithinThreeDegrees)
{
    ThirdPersonWalker* walker = nullptr;
    Game::ChaseCamera* chase = MakeChase(walker);
    EXPECT_LT(Gap(Yaw(View()), 0), 0.5f) << "snapped behind at Awake";
    const M::Vector3 at = M::Transform_get_position(View());
    EXPECT_NEAR(at.z, -7, 0.1f);

    walker->heading = M::Vector3{1, 0, 0}; // the walker faces +x, the camera still looks along z
    Steps(5);
    EXPECT_GT(Gap(Yaw(View()), 90), 80) << "holds while the move state is new";
    Key("left ctrl", true);
    Step();
    EXPECT_TRUE(chase->snapping);
    // One frame with the button down is enough; the snap has to finish with the key up.
    Key("left ctrl", false);
    int steps = 0;
    for (; steps < 200 && chase->snapping; ++steps)
        Step();
    EXPECT_FALSE(chase->snapping);
    // Half a degree of room above the three degrees at which the snap stops.
    EXPECT_LT(Gap(Yaw(View()), 90), 3.5f);
    EXPECT_LT(steps, int(1.5 / kStep));
}

TEST_F(ChaseCameraTest, BackingUpWithTheCameraFarOffSwingsTheGoalAround)
{
    ThirdPersonWalker* walker = nullptr;
    MakeChase(walker);
    // Walking towards the camera: the walker turns to face it; the camera keeps its side.
    Key("down", true);
    Steps(int(2.0 / kStep));
    EXPECT_TRUE(walker->backingUp);
    EXPECT_LT(Gap(Yaw(Wrapper<M::Transform>(m_Body->GetTransform())), 180), 1);
    EXPECT_LT(Gap(Yaw(View()), 0), 1) << "the goal is the walker's yaw plus 180";
    Key("down", false);

    // Standing still facing the camera: nothing swings the goal, and the camera turns round.
    const float before = Yaw(View());
    Steps(int(2.0 / kStep));
    EXPECT_FALSE(walker->backingUp);
    // Asks for a visible turn within two seconds, not for the full 180 degrees.
    EXPECT_GT(Gap(Yaw(View()), before), 5) << "the camera turns towards the walker's back";
}

TEST_F(ChaseCameraTest, AngleGapWrapsBothAngles)
{
    // Unlike Gap above, this function does not take the shorter way: -10 wraps to 350, and against
    // 10 that gives 340. Likewise 370 wraps to 10, which is 10 away from 20.
    ThirdPersonWalker* walker = nullptr;
    Game::ChaseCamera* chase = MakeChase(walker);
    struct Case
    {
        float a, b, gap;
    } cases[] = {{10, 20, 10}, {-10, 10, 340}, {370, 20, 10}, {0, 720, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(Game::ChaseCamera_AngleGap(chase, c.a, c.b), c.gap, 1e-3f) << c.a << " " << c.b;
}
} // namespace
