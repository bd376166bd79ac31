// The character motor on a real CharacterController over a ground box: held jumps, the jump
// press buffer, the speed ellipse, ground and slope tests, sliding, the velocity taken from
// the real motion, riding and leaving a moving plank, and the contact normal kept at one point.
#include <cmath>

#include "Managed/Game/Stock/CharacterMotor.h"
#include "Managed/Game/Tests/CharacterScene.h"
#include "Managed/OrvexEngine/Time.h"
#include "Runtime/Physics/PrimitiveColliders.h"

namespace
{
namespace M = OrvexEngine;
using Game::CharacterMotor;

class CharacterMotorTest : public CharacterSceneTest
{
protected:
    CharacterMotor* MakeMotor(const Vector3f& feet)
    {
        GameObject& character = MakeCharacter(feet);
        m_Last = &character;
        return Script<CharacterMotor>(AddScript(character, "CharacterMotor"));
    }
    // The motor's position as a native vector. The capsule's bottom lies at the Transform, so this
    // is the height of the feet.
    static Vector3f At(CharacterMotor* motor)
    {
        const M::Vector3 p = M::Transform_get_position(motor->ownTransform);
        return Vector3f(p.x, p.y, p.z);
    }
    static float Length(M::Vector3 v) { return M::Vector3_Magnitude(v); }
    GameObject* m_Last = nullptr;
};

TEST_F(CharacterMotorTest, HeldJumpLiftsAtTheJumpSpeedAndCancelsGravityForTheHoldTime)
{
    CharacterMotor* motor = MakeMotor(Vector3f(0, 0, 0));
    // The character starts slightly above the ground, and the jump needs it to have landed first.
    Steps(5);
    ASSERT_TRUE(motor->onGround);
    const float y0 = At(motor).y;
    motor->jumpInput = true;
    Step();
    ASSERT_TRUE(motor->jumpSettings->inJump);
    // The speed that reaches height h against gravity g is sqrt(2 * h * g): for 1 and 10 that is
    // 4.47.
    const float lift = std::sqrt(2.0f * 1 * 10);
    EXPECT_NEAR(motor->moveSettings->velocity.y, lift, 0.01f);
    const float start = motor->jumpSettings->jumpStartTime;
    // held stays at -1 until the upward speed first drops below the jump speed, so just that first
    // step is recorded.
    float top = y0, held = -1;
    // The input stays down for the whole flight, and the loop ends on the first step back on the
    // ground. The 200 steps are a limit in case the character never lands.
    for (int i = 0; i < 200 && !motor->onGround; ++i)
    {
        Step();
        top = std::max(top, At(motor).y);
        // The drop shows only after a step in which gravity has already acted, so one step is
        // taken off the measured time.
        if (held < 0 && motor->moveSettings->velocity.y < lift - 0.01f)
            held = M::Time_get_time() - start - float(kStep);
    }
    EXPECT_TRUE(motor->onGround) << "lands again";
    // Holding adds 4.1 of height at a constant 4.47, which takes about 0.92 s.
    EXPECT_NEAR(held, 4.1f / lift, float(kStep) + 1e-3f);
    // The character rises 4.1 at constant speed during the hold, then coasts the 1.0 of a plain
    // jump.
    EXPECT_NEAR(top - y0, 1.0f + 4.1f, 0.051f);
}

TEST_F(CharacterMotorTest, APressJustBeforeLandingJumpsAndAnOlderOneDoesNot)
{
    // Where the drop lands, measured once; the motor checks its press on the step after.
    CharacterMotor* probe = MakeMotor(Vector3f(0, 3, 0));
    int landing = 0;
    // wasOnGround starts as true so that the first step cannot pass for a landing; the motor has
    // to be seen in the air before a grounded step counts.
    for (bool wasOnGround = true; landing < 200; ++landing)
    {
        Step();
        if (!wasOnGround && probe->onGround)
            break;
        wasOnGround = probe->onGround;
    }
    ASSERT_LT(landing, 200);
    // The leads become whole steps of 1/64 s: 0.16 is 10 steps and 0.24 is 15. The motor's buffer
    // time has to lie between the two.
    struct Case
    {
        float lead; // seconds between the press and the step that checks it
        bool jumps;
    } cases[] = {{0.16f, true}, {0.24f, false}};
    CharacterMotor* motors[2];
    for (int i = 0; i < 2; ++i)
        motors[i] = MakeMotor(Vector3f(5.0f + 5 * i, 3, 0));
    // Both motors drop from the probe's height, so they land on the same step index, and landing +
    // 1 is the step that checks the press. The first motor is pressed before step landing - 9, the
    // second before landing - 14. The extra steps let the jump show.
    for (int step = 0; step <= landing + 3; ++step)
    {
        for (int i = 0; i < 2; ++i)
            if (step == landing + 1 - int(std::lround(cases[i].lead / kStep)))
                motors[i]->jumpInput = true;
        Step();
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(motors[i]->jumpSettings->inJump, cases[i].jumps) << cases[i].lead;
}

TEST_F(CharacterMotorTest, SpeedLimitIsAnEllipseOfTheThreeSpeeds)
{
    CharacterMotor* motor = MakeMotor(Vector3f(0, 0, 0));
    // The limit is the distance from the centre to the ellipse along the input, with half axes 10
    // sideways and 10 forward or backSpeed behind. For (0.6, 0, -0.8) and 5 it is 1 / sqrt(0.06^2
    // + 0.16^2) = 5.852. A zero direction gives 0.
    struct Case
    {
        M::Vector3 local;
        float back, expected;
    } cases[] = {
        {{0.6f, 0, 0.8f}, 10, 10}, {{0, 0, -1}, 5, 5},   {{1, 0, 0}, 5, 10},
        {{0, 0, 1}, 5, 10},        {{0, 0, 0}, 10, 0},   {{0.6f, 0, -0.8f}, 5, 5.8521f},
    };
    for (const Case& c : cases)
    {
        motor->moveSettings->backSpeed = c.back;
        EXPECT_NEAR(Game::CharacterMotor_SpeedLimitInDirection(motor, c.local), c.expected, 1e-3f)
            << c.local.x << " " << c.local.z << " back " << c.back;
    }
    // In the air the wanted velocity is the input direction at that speed.
    motor->moveSettings->backSpeed = 10;
    motor->onGround = false;
    motor->moveInput = {0.6f, 0, 0.8f};
    const M::Vector3 wanted = Game::CharacterMotor_DesiredHorizontalVelocity(motor);
    EXPECT_NEAR(wanted.x, 6, 1e-3f);
    EXPECT_NEAR(wanted.z, 8, 1e-3f);
}

TEST_F(CharacterMotorTest, GroundAndSteepnessThresholds)
{
    CharacterMotor* motor = MakeMotor(Vector3f(0, 0, 0));
    // The steepest slope that can be walked is 45 degrees, so the limit is a normal with y =
    // 0.7071.
    const float limit = std::cos(45 * 0.017453292f);
    // Both borders are strict: y must exceed 0.01 to be ground, and must exceed the limit not to
    // be too steep. A normal of exactly 45 degrees therefore still slides. The normals are not of
    // unit length, as the tests depend on y alone.
    struct Case
    {
        float normalY;
        bool ground, tooSteep;
    } cases[] = {{0.01f, false, true}, {0.0101f, true, true}, {limit, true, true}, {limit + 1e-4f, true, false}};
    for (const Case& c : cases)
    {
        motor->groundNormal = {0, c.normalY, 0};
        EXPECT_EQ(Game::CharacterMotor_GroundTest(motor), c.ground) << c.normalY;
        EXPECT_EQ(Game::CharacterMotor_IsTooSteep(motor), c.tooSteep) << c.normalY;
    }
}

TEST_F(CharacterMotorTest, TooSteepGroundSlidesDownAtTheSlideSpeedWithInputAddedAlongAndAcross)
{
    CharacterMotor* motor = MakeMotor(Vector3f(0, 0, 0));
    Step();
    motor->onGround = true;
    motor->moveSettings->groundAcceleration = 1e7f; // the wanted velocity in one step
    // A slope of 60 degrees, whose normal has y = 0.5, is well past the 45 degree limit.
    const float s = std::sin(60 * 0.017453292f), c = std::cos(60 * 0.017453292f);
    // Without input the slide runs at 15. Input down the slope adds 0.4 of that, giving 21. Input
    // across it adds a full 15 at a right angle, so the length is 15 * sqrt(2) = 21.2.
    struct Case
    {
        M::Vector3 input;
        float speed;
    } cases[] = {{{0, 0, 0}, 15}, {{1, 0, 0}, 15 * 1.4f}, {{0, 0, 1}, 15 * std::sqrt(2.0f)}};
    for (const Case& k : cases)
    {
        motor->groundNormal = {s, c, 0}; // leaning to +x: down the slope is +x
        motor->moveInput = k.input;
        const M::Vector3 v = Game::CharacterMotor_ApplyInput(motor, M::Vector3{0, 0, 0});
        EXPECT_NEAR(Length(v), k.speed, 0.01f) << k.input.x << " " << k.input.z;
        EXPECT_GT(v.x, 0);
        EXPECT_LT(v.y, 0) << "along the slope, downwards";
        // A zero dot product with the normal means that the velocity lies in the slope's plane, so
        // the character neither lifts off nor presses into it.
        EXPECT_NEAR(M::Vector3_Dot(v, motor->groundNormal), 0, 0.01f);
    }
}

TEST_F(CharacterMotorTest, VelocityAfterAMoveNeverExceedsOrReversesThePlannedOne)
{
    // A wall across the way at 45 degrees: the controller slides along it and pushes back.
    MakeBox("Wall", Vector3f(0, 1, 3), Vector3f(0, 45, 0), Vector3f(10, 2, 1));
    CharacterMotor* motor = MakeMotor(Vector3f(0, 0, 0));
    motor->moveInput = {0, 0, 1};
    // Guards the test itself: if the character never reached the wall, the velocity checks below
    // would pass without testing anything.
    bool blocked = false;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        const M::Vector3 v = motor->moveSettings->velocity;
        // The position does drift sideways along the wall, but the velocity keeps only the part of
        // the real motion that lies along the planned direction. Otherwise the push from the wall
        // would feed into the next step as speed.
        EXPECT_NEAR(v.x, 0, 1e-4f) << "step " << i << ": across the planned direction";
        EXPECT_GE(v.z, 0) << "step " << i;
        EXPECT_LE(v.z, 10.0f + 1e-3f) << "step " << i;
        blocked = blocked || At(motor).x > 0.1f || At(motor).x < -0.1f;
    }
    EXPECT_TRUE(blocked) << "the wall deflected the character";
}

TEST_F(CharacterMotorTest, RidesAMovingPlankAndTakesItsVelocityOnLeavingByTheTransferMode)
{
    // The plank moves at 2 units a second. NoCarry drops that speed on leaving, CarryAtStart adds
    // it once and lets air control brake it, and CarryAlways keeps it for the whole flight.
    struct Case
    {
        Game::PlatformTransfer mode;
        float justAfter;        // velocity.x on the first airborne step
        float laterLow, laterHigh; // and ten steps on: air control brakes all but the inherited part
    } cases[] = {{Game::PlatformTransfer::NoCarry, 0, -0.05f, 0.05f},
                 {Game::PlatformTransfer::CarryAtStart, 2, 0.1f, 1.6f},
                 {Game::PlatformTransfer::CarryAlways, 2, 1.95f, 2.05f}};
    // The cases are 20 apart, so a plank left from an earlier case, 4 wide and moved by less than
    // 2, cannot touch the next character.
    float x = 40;
    for (const Case& c : cases)
    {
        GameObject& plank = MakeBox("Plank", Vector3f(x, 1, 0), Vector3f(0, 0, 0), Vector3f(4, 0.2f, 4));
        CharacterMotor* motor = MakeMotor(Vector3f(x, 1.1f, 0));
        motor->platformSettings->transferMode = int32_t(c.mode);
        Steps(3);
        // Taken after the character has settled, so the later drift measures the ride and not the
        // landing.
        const Vector3f offset = At(motor) - plank.GetTransform().GetPosition();
        for (int i = 0; i < 50; ++i)
        {
            plank.GetTransform().SetPosition(plank.GetTransform().GetPosition() + Vector3f(2 * float(kStep), 0, 0));
            Step();
        }
        const Vector3f drift = At(motor) - plank.GetTransform().GetPosition() - offset;
        EXPECT_LT(Magnitude(Vector3f(drift.x, 0, drift.z)), 0.05f) << "mode " << int(c.mode);
        // The controller settles once into its contact offset as the plank first slides under it.
        EXPECT_LT(std::fabs(drift.y), 0.1f) << "mode " << int(c.mode);
        motor->jumpInput = true;
        // The plank has to move in the very step of the jump, or it would have no velocity to hand
        // over. It then stands still, so any speed seen later is the character's own.
        plank.GetTransform().SetPosition(plank.GetTransform().GetPosition() + Vector3f(2 * float(kStep), 0, 0));
        Step();
        EXPECT_NEAR(motor->moveSettings->velocity.x, c.justAfter, 0.05f) << "mode " << int(c.mode);
        for (int i = 0; i < 10; ++i)
        {
            Step();
            // Adding the plank's velocity a second time would show up here as about 4.
            EXPECT_LE(motor->moveSettings->velocity.x, 2.05f) << "added once, mode " << int(c.mode);
        }
        // For CarryAtStart the range leaves out both 0 and 2, which tells it from the other two
        // modes: some of the speed is braked, but not all of it.
        EXPECT_GE(motor->moveSettings->velocity.x, c.laterLow) << "mode " << int(c.mode);
        EXPECT_LE(motor->moveSettings->velocity.x, c.laterHigh) << "mode " << int(c.mode);
        x += 20;
    }
}

TEST_F(CharacterMotorTest, AContactAtThePreviousPointKeepsThePreviousNormal)
{
    CharacterMotor* motor = MakeMotor(Vector3f(0, 0, 0));
    auto* ground = Wrapper<M::Collider>(*m_Ground->FindComponentOfExactClass(ClassID(BoxCollider)));
    const M::Vector3 up{0, 1, 0}, tilted{0.6f, 0.8f, 0}, same{1, 0, 1};
    struct Case
    {
        M::Vector3 previousNormal, point, normal, moveDirection, expected;
    } cases[] = {
        {up, same, tilted, {0, -1, 0}, up},                  // same point: kept
        {up, {1.1f, 0, 1}, tilted, {0, -1, 0}, tilted},      // moved on: the new normal
        {{0, 0, 0}, same, tilted, {0, -1, 0}, tilted},       // nothing kept to reuse
        {up, {2, 0, 1}, tilted, {0, 1, 0}, {0, 0, 0}},       // moving up: no ground
        {up, {2, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 0}},   // a wall: no ground
    };
    for (const Case& c : cases)
    {
        // Starts with no ground, so a contact that the motor rejects shows as the zero normal
        // expected by the last two cases.
        motor->groundNormal = {0, 0, 0};
        motor->previousGroundNormal = c.previousNormal;
        motor->moveSettings->previousContactPoint = same;
        // The hit is filled in by hand and passed straight to the handler, which gives exact
        // control of the point and normal that a real move would not.
        auto* hit = static_cast<M::ControllerColliderHit*>(quarn_object_new(QuarnClassOf<M::ControllerColliderHit>));
        hit->m_Collider = ground;
        hit->m_Point = c.point;
        hit->m_Normal = c.normal;
        hit->m_MoveDirection = c.moveDirection;
        Game::CharacterMotor_OnControllerColliderHit(motor, hit);
        EXPECT_TRUE(M::Vector3_op_Equality(motor->groundNormal, c.expected))
            << c.point.x << ": " << motor->groundNormal.x << " " << motor->groundNormal.y;
    }
}

TEST_F(CharacterMotorTest, PushVelocityLeavesTheGroundWithThatVelocity)
{
    CharacterMotor* motor = MakeMotor(Vector3f(0, 0, 0));
    // The character must be standing first, or the loss of ground below would prove nothing.
    Steps(2);
    ASSERT_TRUE(motor->onGround);
    Game::CharacterMotor_PushVelocity(motor, M::Vector3{3, 4, 0});
    // The ground is given up in the call itself, before any step runs.
    EXPECT_FALSE(motor->onGround);
    Step();
    // The tolerance leaves room for one step of air control sideways and of gravity in y, where 10
    // / 64 takes about 0.16 off the 4.
    EXPECT_NEAR(motor->moveSettings->velocity.x, 3, 0.5f);
    EXPECT_GT(motor->moveSettings->velocity.y, 3.5f);
}
} // namespace
