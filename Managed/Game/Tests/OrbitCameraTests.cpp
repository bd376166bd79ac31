// The camera rig over real touches, time and Bullet: the drag turns it, the pinch zooms it
// within its limits, the press flag holds it, targets are followed and fall back to the build
// root, the floor probe lifts the pitch, and the hold counter gates the input.
#include <algorithm>
#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/GameScene.h"
#include "Managed/Game/World/OrbitCamera.h"
#include "Managed/Game/World/PressFlag.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
namespace M = OrvexEngine;

class OrbitCameraTest : public GameSceneTest
{
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        m_Root = &MakeObject("Root");
        Tag(*m_Root, GameLiterals::kTagBuildRoot);
        m_FlagObject = &MakeObject("EditPanel");
        Tag(*m_FlagObject, GameLiterals::kTagEdit);
        m_Flag = Script<Game::PressFlag>(AddScript(*m_FlagObject, "PressFlag"));
        m_RigObject = &MakeObject("CameraRig");
        m_Child = &MakeObject(GameLiterals::kNameRigCamera);
        m_Child->GetTransform().SetParent(&m_RigObject->GetTransform());
        m_Rig = Script<Game::OrbitCamera>(AddScript(*m_RigObject, "OrbitCamera"));
        m_Rig->turnSpeed = 0.5f;
        m_Rig->zoom = 8.0f;
        m_Rig->pitch = 20.0f;
        Frame();
    }
    Vector3f RigPosition() const { return m_RigObject->GetTransform().GetPosition(); }
    /// Two fingers at distance d apart on a horizontal line through the screen's centre.
    void Spread(HostTouchPhase phase, float d)
    {
        Touch(0, phase, 320 - d / 2, 240);
        Touch(1, phase, 320 + d / 2, 240);
    }

    GameObject* m_Root = nullptr;
    GameObject* m_FlagObject = nullptr;
    GameObject* m_RigObject = nullptr;
    GameObject* m_Child = nullptr;
    Game::OrbitCamera* m_Rig = nullptr;
    Game::PressFlag* m_Flag = nullptr;
};

void ExpectNoErrors(const std::vector<GameLoggedMessage>& log)
{
    for (const GameLoggedMessage& entry : log)
        ADD_FAILURE() << entry.message;
}

// The constructor's defaults, and what Start finds by tag and by name.
TEST_F(OrbitCameraTest, StartsWithItsDefaultsAndFindsFlagRootAndChild)
{
    EXPECT_EQ(m_Rig->followFactor, 20.0f);
    EXPECT_EQ(m_Rig->minZoom, 3.0f);
    EXPECT_EQ(m_Rig->maxZoom, 20.0f);
    EXPECT_EQ(m_Rig->minPitch, -40.0f);
    EXPECT_EQ(m_Rig->maxPitch, 80.0f);
    EXPECT_EQ(m_Rig->zoomSpeed, 1.0f);
    EXPECT_TRUE(m_Rig->inputEnabled);
    EXPECT_TRUE(m_Rig->canPitch);
    EXPECT_EQ(m_Rig->pressFlagObject, Wrapper<M::GameObject>(*m_FlagObject));
    EXPECT_EQ(m_Rig->orbitTarget, Wrapper<M::Transform>(m_Root->GetTransform()));
    EXPECT_EQ(m_Rig->cameraChild, Wrapper<M::Transform>(m_Child->GetTransform()));
    EXPECT_EQ(m_Child->GetTransform().GetLocalPosition(), Vector3f(0, 0, 8));
    ExpectNoErrors(TakeLog());
}

// One finger dragged 100 points to the right over ten frames turns the yaw by
// 100 × turn speed × 0.5; dragged far up or down, the pitch stops at its limits.
TEST_F(OrbitCameraTest, OneFingerTurnsByHalfTheTurnSpeedAndThePitchStaysInItsLimits)
{
    Touch(0, kHostTouchBegan, 100, 240);
    Frame();
    for (int i = 1; i <= 10; ++i)
    {
        Touch(0, kHostTouchMoved, 100 + 10.0f * i, 240);
        Frame();
    }
    EXPECT_FLOAT_EQ(m_Rig->yaw, 25.0f);
    EXPECT_FLOAT_EQ(m_Rig->pitch, 20.0f);
    EXPECT_NEAR(m_RigObject->GetTransform().GetLocalEulerAngles().y, 25.0f, 1e-3f);

    struct Case
    {
        float step; // window points per frame, up the screen when negative
        float limit;
    } cases[] = {{-100, 80}, {100, -40}};
    for (const Case& c : cases)
    {
        float y = 240;
        for (int i = 0; i < 8; ++i)
        {
            y += c.step;
            Touch(0, kHostTouchMoved, 200, y);
            Frame();
            EXPECT_GE(m_Rig->pitch, -40.0f);
            EXPECT_LE(m_Rig->pitch, 80.0f);
        }
        EXPECT_EQ(m_Rig->pitch, c.limit) << c.step;
    }
    ExpectNoErrors(TakeLog());
}

// Fingers moving apart bring the camera closer by frame time × zoom speed, never below 3;
// pinching moves it away, never beyond 20. A steady pinch changes nothing.
TEST_F(OrbitCameraTest, PinchZoomsWithinItsLimits)
{
    Spread(kHostTouchBegan, 100);
    Frame(); // lastPinch 0 < 100: one step closer
    float zoom = 8.0f - m_Time->GetDeltaTime();
    EXPECT_FLOAT_EQ(m_Rig->zoom, zoom);
    Frame(); // the same distance
    EXPECT_FLOAT_EQ(m_Rig->zoom, zoom);
    for (int i = 1; i <= 30; ++i)
    {
        Spread(kHostTouchMoved, 100 + 5.0f * i);
        Frame(0.25);
        zoom = std::max(zoom - m_Time->GetDeltaTime(), 3.0f);
        EXPECT_FLOAT_EQ(m_Rig->zoom, zoom) << i;
    }
    EXPECT_EQ(m_Rig->zoom, 3.0f);
    EXPECT_EQ(m_Child->GetTransform().GetLocalPosition().z, 3.0f);
    for (int i = 1; i <= 90; ++i)
    {
        Spread(kHostTouchMoved, 250 - 2.0f * i);
        Frame(0.25);
        zoom = std::min(zoom + m_Time->GetDeltaTime(), 20.0f);
        EXPECT_FLOAT_EQ(m_Rig->zoom, zoom) << i;
    }
    EXPECT_EQ(m_Rig->zoom, 20.0f);
    EXPECT_EQ(m_Child->GetTransform().GetLocalPosition().z, 20.0f);
    ExpectNoErrors(TakeLog());
}

// While the press flag is set the rig still follows its target, but drag, pinch and the
// floor probe do nothing; released, the same frame's probe and drag act again.
TEST_F(OrbitCameraTest, WhilePressedTheRigFollowsButIgnoresInput)
{
    // The camera sits 2.7 below the rig and 7.5 behind it; the floor's top lies 1.3 below it.
    MakeBox("Floor", Vector3f(0, -4.5f, 8), Vector3f(0, 0, 0), Vector3f(20, 1, 20));
    m_Flag->pressed = true;
    Touch(0, kHostTouchBegan, 100, 240);
    Frame();
    for (int i = 1; i <= 3; ++i)
    {
        m_Root->GetTransform().SetPosition(Vector3f(0, -0.1f * i, 0));
        Touch(0, kHostTouchMoved, 100 + 20.0f * i, 240);
        Frame();
        EXPECT_EQ(RigPosition(), Vector3f(0, -0.1f * i, 0));
    }
    Touch(0, kHostTouchEnded, 160, 240);
    Frame();
    Spread(kHostTouchBegan, 100);
    Frame();
    Spread(kHostTouchMoved, 200);
    Frame();
    EXPECT_EQ(m_Rig->yaw, 0.0f);
    EXPECT_EQ(m_Rig->zoom, 8.0f);
    EXPECT_EQ(m_Rig->pitch, 20.0f) << "no probe while pressed";
    EXPECT_TRUE(m_Rig->canPitch);

    m_Flag->pressed = false;
    m_Root->GetTransform().SetPosition(Vector3f(0, -0.4f, 0));
    Spread(kHostTouchMoved, 300);
    Frame();
    EXPECT_EQ(m_Rig->pitch, 19.0f) << "the probe lifts once released";
    EXPECT_FALSE(m_Rig->canPitch);
    EXPECT_LT(m_Rig->zoom, 8.0f);
    ExpectNoErrors(TakeLog());
}

// The flag read is always that of the current press-flag object: another object's flag
// counts once it is set there, and an object without a flag fails the frame with the
// null-reference error.
TEST_F(OrbitCameraTest, ReadsTheFlagOfTheCurrentPressFlagObject)
{
    GameObject& other = MakeObject("OtherPanel");
    Script<Game::PressFlag>(AddScript(other, "PressFlag"))->pressed = true;
    m_Rig->pressFlagObject = Wrapper<M::GameObject>(other);
    Touch(0, kHostTouchBegan, 100, 240);
    Frame();
    Touch(0, kHostTouchMoved, 140, 240);
    Frame();
    EXPECT_EQ(m_Rig->yaw, 0.0f) << "the other flag is set";

    m_Rig->pressFlagObject = Wrapper<M::GameObject>(*m_FlagObject);
    Touch(0, kHostTouchMoved, 180, 240);
    Frame();
    EXPECT_FLOAT_EQ(m_Rig->yaw, 10.0f);
    ExpectNoErrors(TakeLog());

    m_Rig->pressFlagObject = Wrapper<M::GameObject>(MakeObject("Bare"));
    Frame();
    std::vector<GameLoggedMessage> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].message.find("Object reference not set to an instance of an object."), std::string::npos) << log[0].message;
}

// A part set as target is reached in one frame; once it is destroyed the rig resets to the
// build root (factor 1) and is there the frame after.
TEST_F(OrbitCameraTest, FollowsAPartAndFallsBackToTheRootWhenItGoes)
{
    m_Root->GetTransform().SetPosition(Vector3f(1, 2, 3));
    GameObject& part = MakeObject("Part");
    part.GetTransform().SetPosition(Vector3f(-4, 5, 6));
    Game::OrbitCamera_SetTarget(m_Rig, Wrapper<M::Transform>(part.GetTransform()));
    Frame();
    EXPECT_EQ(RigPosition(), Vector3f(-4, 5, 6));

    m_Rig->followFactor = 0.5f;
    part.GetTransform().SetPosition(Vector3f(0, 5, 6));
    Frame();
    EXPECT_EQ(RigPosition(), Vector3f(-2, 5, 6));

    DestroyObjectImmediate(&part);
    Frame();
    EXPECT_EQ(m_Rig->orbitTarget, Wrapper<M::Transform>(m_Root->GetTransform()));
    EXPECT_EQ(m_Rig->followFactor, 1.0f);
    EXPECT_EQ(RigPosition(), Vector3f(-2, 5, 6)) << "the reset frame does nothing else";
    Frame();
    EXPECT_EQ(RigPosition(), Vector3f(1, 2, 3));
    ExpectNoErrors(TakeLog());
}

// The camera moving toward a surface within 3 units lifts the pitch by 1 each frame and
// blocks the pitch input, but only when the surface's normal has y above 0.1.
TEST_F(OrbitCameraTest, TheFloorProbeLiftsThePitchOnlyForFloorLikeSurfaces)
{
    struct Case
    {
        float tilt; // degrees the face toward the camera is turned up
        bool lifts;
    } cases[] = {{0, false}, {4, false}, {8, true}, {60, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tilt);
        m_Rig->pitch = 0;
        m_Rig->yaw = 0;
        m_Rig->zoom = 3;
        m_Root->GetTransform().SetPosition(Vector3f(0, 0, 0));
        Frame();
        Frame();
        // The camera sits at (0, 0, 3) and moves along -x by 0.5 a frame, toward the face of
        // a box turned up by the tilt whose centre lies 2.6 units ahead.
        const float r = c.tilt * 3.14159265f / 180.0f;
        GameObject& box = MakeBox("Surface", Vector3f(-2.6f - std::cos(r), -std::sin(r), 3), Vector3f(0, 0, c.tilt),
                                  Vector3f(2, 2, 2));
        for (int i = 1; i <= 3; ++i)
        {
            m_Root->GetTransform().SetPosition(Vector3f(-0.5f * i, 0, 0));
            Frame();
            EXPECT_EQ(m_Rig->pitch, c.lifts ? -float(i) : 0.0f) << i;
            EXPECT_EQ(m_Rig->canPitch, !c.lifts);
            EXPECT_NE(m_Rig->floorHit.m_Collider, nullptr) << "the probe reached the face";
        }
        DestroyObjectImmediate(&box);
    }
    ExpectNoErrors(TakeLog());
}

// A frame without time (a paused clock) gives the camera no velocity rather than a division
// by zero: the probe looks nowhere and the rig's angles stay numbers.
TEST_F(OrbitCameraTest, AFrameWithoutTimeLeavesTheVelocityZero)
{
    MakeBox("Floor", Vector3f(0, -4.5f, 8), Vector3f(0, 0, 0), Vector3f(20, 1, 20));
    m_Time->SetTimeScale(0);
    m_Root->GetTransform().SetPosition(Vector3f(0, -0.5f, 0));
    Frame();
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
    EXPECT_EQ(m_Rig->childVelocity.x, 0.0f);
    EXPECT_EQ(m_Rig->childVelocity.y, 0.0f);
    EXPECT_EQ(m_Rig->childVelocity.z, 0.0f);
    EXPECT_EQ(m_Rig->pitch, 20.0f);
    EXPECT_TRUE(m_Rig->canPitch);
    EXPECT_EQ(RigPosition(), Vector3f(0, -0.5f, 0)) << "the rig still follows";
    ExpectNoErrors(TakeLog());
}

// The hold counter: true, true, true, false gives 1, 2, 1 (3 wraps to 1), 0 with the input
// off; below -2 it becomes -1; true at 0 turns the input on again.
TEST_F(OrbitCameraTest, HoldCounterWrapsAndGatesTheInput)
{
    struct Step
    {
        bool hold;
        int count;
        bool input;
    } steps[] = {{true, 1, true},   {true, 2, true},   {true, 1, true},   {false, 0, false}, {false, -1, false},
                 {false, -2, false}, {false, -1, false}, {true, 0, true},   {true, 1, true}};
    for (const Step& s : steps)
    {
        Game::OrbitCamera_SetHold(m_Rig, s.hold);
        EXPECT_EQ(m_Rig->holdCount, s.count);
        EXPECT_EQ(m_Rig->inputEnabled, s.input);
    }
    Game::OrbitCamera_SetHold(m_Rig, false);
    Touch(0, kHostTouchBegan, 100, 240);
    Frame();
    Touch(0, kHostTouchMoved, 200, 240);
    Frame();
    EXPECT_EQ(m_Rig->yaw, 0.0f) << "input off";
}
} // namespace
