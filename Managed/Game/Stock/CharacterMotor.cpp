/*
 * Moves a character through a CharacterController with acceleration, gravity, jumps, sliding on
 * steep slopes and moving platforms. A step starts from the stored velocity, passes it through
 * ApplyInput and then ApplyGravityAndJump, follows the platform, moves the controller and derives
 * the next stored velocity from the distance really covered. Contacts reported to
 * OnControllerColliderHit set the ground normal and the touched platform, which StepMotor reads
 * right after the move. The settings objects hold running state as well as tuning values. Awake
 * has to fetch the controller before the first step.
 */
#include "Managed/Game/Stock/CharacterMotor.h"

#include <cmath>
#include <limits>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Stock/StockShared.h"
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Keyframe.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/ScriptAttributes.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/WaitForFixedUpdate.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_Fall(GameLiterals::kMessageFall);
QuarnStringLiteral s_Land(GameLiterals::kMessageLand);
QuarnStringLiteral s_JumpMessage(GameLiterals::kMessageJump);
QuarnStringLiteral s_ExternalVelocity(GameLiterals::kMessageExternalVelocity);

constexpr int32_t kCollidedAbove = 2;
constexpr float kRadToDeg = 57.29578f;
// A planned horizontal velocity this close to zero has no direction to project on.
constexpr float kZeroVelocitySqr = 9.9999994e-11f;

M::Vector3 Horizontal(M::Vector3 v)
{
    return {v.x, 0, v.z};
}

// True when a character leaving the platform takes its velocity along. FollowAlways is not among
// these modes, because RidesPlatform keeps such a character attached in the air instead.
bool Carries(const MotorPlatform* platform)
{
    const auto mode = PlatformTransfer(platform->transferMode);
    return platform->platformEnabled && (mode == PlatformTransfer::CarryAtStart || mode == PlatformTransfer::CarryAlways);
}

void Send(CharacterMotor* self, QuarnStringLiteral& message, int32_t options)
{
    M::Component_SendMessage(self, message.Get(), nullptr, options);
}

// Maps a slope angle in degrees to a speed factor: downhill and level ground keep full speed, and
// uphill it drops to 0 at 90 degrees. DesiredHorizontalVelocity supplies the angle, positive when
// climbing.
M::AnimationCurve* DefaultSlopeCurve()
{
    QuarnArray* keys = quarn_array_new(QuarnClassOf<M::Keyframe>, 3);
    M::Keyframe* k = keys->Data<M::Keyframe>();
    M::Keyframe_ctor(&k[0], -90, 1, 0, 0);
    M::Keyframe_ctor(&k[1], 0, 1, 0, 0);
    M::Keyframe_ctor(&k[2], 90, 0, 0, 0);
    return M::AnimationCurve_ctor(keys);
}

void CharacterMotor_ctor(CharacterMotor* self)
{
    self->acceptsInput = true;
    self->stepInFixedUpdate = true;
    self->onGround = true;

    auto* move = static_cast<MotorMovement*>(quarn_object_new(QuarnClassOf<MotorMovement>));
    move->forwardSpeed = move->sideSpeed = move->backSpeed = 10;
    move->slopeSpeedCurve = DefaultSlopeCurve();
    move->groundAcceleration = 30;
    move->airAcceleration = 20;
    move->gravity = 10;
    move->fallSpeedLimit = 20;
    // At an infinite distance, the first contact cannot count as a repeat of this one, so
    // OnControllerColliderHit takes its normal as reported.
    move->previousContactPoint = {std::numeric_limits<float>::infinity(), 0, 0};
    self->moveSettings = move;

    auto* jump = static_cast<MotorJumping*>(quarn_object_new(QuarnClassOf<MotorJumping>));
    jump->jumpEnabled = true;
    jump->minJumpHeight = 1.0f;
    jump->holdExtraHeight = 4.1f;
    jump->normalAmount = 0;
    jump->steepNormalAmount = 0.5f;
    // A negative time means that no press is waiting; ApplyGravityAndJump records a press only
    // while this is below zero.
    jump->jumpPressTime = -100;
    jump->jumpDirection = M::Vector3_get_up();
    self->jumpSettings = jump;

    auto* platform = static_cast<MotorPlatform*>(quarn_object_new(QuarnClassOf<MotorPlatform>));
    platform->platformEnabled = true;
    platform->transferMode = int32_t(PlatformTransfer::CarryAlways);
    platform->localTurn = platform->globalTurn = M::Quaternion_get_identity();
    self->platformSettings = platform;

    auto* slide = static_cast<MotorSliding*>(quarn_object_new(QuarnClassOf<MotorSliding>));
    slide->slideEnabled = true;
    slide->slideSpeed = 15;
    slide->slideSideControl = 1.0f;
    slide->slideSpeedControl = 0.4f;
    self->slideSettings = slide;
}

/// Takes the platform's velocity away again after a landing, once the character has settled on it.
struct PlatformVelocityRoutine : ScriptRoutine
{
    CharacterMotor* owner;
    M::Transform* platform;
};

QuarnObject* WaitFixedStep()
{
    return quarn_object_new(QuarnClassOf<M::WaitForFixedUpdate>);
}

// Resumes at the saved step: 0 starts, 1 and 2 follow the fixed waits, 4 subtracts the velocity
// and -1 is finished. Returning true means waiting for current. The platform is kept in a field
// because locals do not survive between calls.
bool RemovePlatformVelocity_MoveNext(PlatformVelocityRoutine* self)
{
    CharacterMotor* motor = self->owner;
    MotorPlatform* platform = motor->platformSettings;
    switch (self->step)
    {
    case 0:
        if (!Carries(platform))
            break;
        // FixedUpdate skips its measurement on the first pass after a platform change, so
        // platformVelocity does not describe the new platform yet, and two fixed waits come first.
        // On an unchanged platform the subtraction happens at once.
        if (platform->platformChanged)
        {
            self->platform = platform->currentPlatform;
            self->step = 1;
            self->current = WaitFixedStep();
            return true;
        }
        self->step = 4;
        [[fallthrough]];
    case 4:
        // A rider's stored velocity is relative to the platform, since FollowPlatform adds the
        // platform's motion separately. Landing at speed 5 on a platform moving at 3 the same way
        // leaves 2.
        motor->moveSettings->velocity = motor->moveSettings->velocity - platform->platformVelocity;
        break;
    case 1:
        self->step = 2;
        self->current = WaitFixedStep();
        return true;
    case 2:
        // Still on the platform remembered at the landing: step 4 subtracts a frame later. After a
        // takeoff or another platform change the subtraction is done right away.
        if (motor->onGround && self->platform == platform->currentPlatform)
        {
            self->step = 4;
            self->current = nullptr; // one more frame
            return true;
        }
        motor->moveSettings->velocity = motor->moveSettings->velocity - platform->platformVelocity;
        break;
    default:
        break;
    }
    self->step = -1;
    self->current = nullptr;
    return false;
}

void StartRemovePlatformVelocityLater(CharacterMotor* self)
{
    auto* routine = static_cast<PlatformVelocityRoutine*>(quarn_object_new(QuarnClassOf<PlatformVelocityRoutine>));
    routine->owner = self;
    M::MonoBehaviour_StartCoroutine(self, routine);
}

// Repeats the platform's motion since AnchorToPlatform last ran, which must have been for the same
// platform. The local anchor is turned back into world space and compared with the old world
// anchor: one that went from x 4 to x 4.5 moves the character by 0.5.
void FollowPlatform(CharacterMotor* self)
{
    MotorPlatform* platform = self->platformSettings;
    M::Vector3 anchor = M::Transform_TransformPoint(platform->currentPlatform, platform->localAnchor);
    M::Vector3 shift = anchor - platform->globalAnchor;
    if (M::Vector3_op_Inequality(shift, M::Vector3_get_zero()))
        M::CharacterController_Move(self->controller, shift);
    // localTurn is the character's rotation as seen from the platform, so this product is the
    // rotation it would have if rigidly attached.
    const M::Quaternion turn = M::Transform_get_rotation(platform->currentPlatform) * platform->localTurn;
    M::Quaternion difference = turn * M::Quaternion_Inverse(platform->globalTurn);
    // Only the turn about the vertical axis is passed on, so a tilting platform does not tip the
    // character over.
    const float yaw = M::Quaternion_get_eulerAngles(&difference).y;
    if (yaw != 0)
        M::Transform_Rotate(self->ownTransform, M::Vector3{0, yaw, 0});
}

void AnchorToPlatform(CharacterMotor* self)
{
    MotorPlatform* platform = self->platformSettings;
    M::CharacterController* c = self->controller;
    // Height of the centre of the capsule's lower sphere above the transform: centre 0, height 2
    // and radius 0.5 give 0 - 1 + 0.5 = -0.5.
    const float footY =
        M::CharacterController_get_center(c).y - M::CharacterController_get_height(c) * 0.5f + M::CharacterController_get_radius(c);
    platform->globalAnchor = M::Transform_get_position(self->ownTransform) + M::Vector3{0, footY, 0};
    platform->localAnchor = M::Transform_InverseTransformPoint(platform->currentPlatform, platform->globalAnchor);
    platform->globalTurn = M::Transform_get_rotation(self->ownTransform);
    platform->localTurn = M::Quaternion_Inverse(M::Transform_get_rotation(platform->currentPlatform)) * platform->globalTurn;
}
} // namespace

void CharacterMotor_Awake(CharacterMotor* self)
{
    self->controller = M::Component_GetComponent<M::CharacterController>(self);
    self->ownTransform = M::Component_get_transform(self);
}

// Measures the platform before stepping, because StepMotor hands platformVelocity to a character
// that jumps or walks off. The measuring also goes on when Update does the stepping.
void CharacterMotor_FixedUpdate(CharacterMotor* self)
{
    MotorPlatform* platform = self->platformSettings;
    if (platform->platformEnabled)
    {
        if (StockExists(platform->currentPlatform))
        {
            M::Matrix4x4 now = M::Transform_get_localToWorldMatrix(platform->currentPlatform);
            // After a change the stored matrix comes from StepMotor, so this pass only replaces it
            // and clears the flag. The next pass then compares two samples taken here.
            if (!platform->platformChanged)
            {
                // The same local point under the present and the previous matrix, so the
                // platform's rotation counts too. A point that moved 0.1 in 0.02 seconds gives a
                // speed of 5.
                const M::Vector3 a = M::Matrix4x4_MultiplyPointAffine(&now, platform->localAnchor);
                const M::Vector3 b = M::Matrix4x4_MultiplyPointAffine(&platform->previousPlatformMatrix, platform->localAnchor);
                platform->platformVelocity = (a - b) / M::Time_get_deltaTime();
            }
            platform->previousPlatformMatrix = now;
            platform->platformChanged = false;
        }
        else
            platform->platformVelocity = M::Vector3_get_zero();
    }
    // Update tests the opposite of this flag, so only one of the two runs the step.
    if (self->stepInFixedUpdate)
        CharacterMotor_StepMotor(self);
}

void CharacterMotor_Update(CharacterMotor* self)
{
    if (!self->stepInFixedUpdate)
        CharacterMotor_StepMotor(self);
}

// v is the planned velocity and stays local until the controller has moved; meanwhile the helpers
// can still read the previous one from moveSettings. Input comes before the jump because
// ApplyInput steers the whole vector towards a target without upward speed in the air, which would
// eat into the takeoff speed.
void CharacterMotor_StepMotor(CharacterMotor* self)
{
    if (!self->controller)
        quarn_throw_null_reference();
    MotorMovement* move = self->moveSettings;
    MotorPlatform* platform = self->platformSettings;
    const float dt = M::Time_get_deltaTime();

    M::Vector3 v = move->velocity;
    v = CharacterMotor_ApplyInput(self, v);
    v = CharacterMotor_ApplyGravityAndJump(self, v);

    if (CharacterMotor_RidesPlatform(self))
        FollowPlatform(self);

    // Taken after FollowPlatform, so the distance measured below leaves out the motion of the
    // platform.
    const M::Vector3 p0 = M::Transform_get_position(self->ownTransform);
    M::Vector3 offset = v * dt;
    // Extra downward travel that keeps a grounded character in contact over steps and down slopes.
    // It is at least the horizontal distance, enough for a 45 degree descent: 0.2 forward allows
    // 0.2 down. A jump has already cleared onGround and gets none.
    const float push =
        std::max(M::CharacterController_get_stepOffset(self->controller), M::Vector3_Magnitude(Horizontal(offset)));
    if (self->onGround)
        offset.y -= push;

    // Cleared before the move because OnControllerColliderHit accepts only normals that point
    // higher than the current one. A leftover would block new contacts and could let GroundTest
    // pass in mid-air.
    platform->touchedPlatform = nullptr;
    self->groundNormal = M::Vector3_get_zero();
    move->collisionFlags = M::CharacterController_Move(self->controller, offset);

    move->previousContactPoint = move->contactPoint;
    self->previousGroundNormal = self->groundNormal;

    // Without a contact currentPlatform stays as it is. For a new platform the matrix is stored at
    // once, so the old platform's is not compared with it, and the flag tells FixedUpdate and the
    // landing routine that no velocity has been measured yet.
    if (platform->platformEnabled && platform->touchedPlatform && platform->currentPlatform != platform->touchedPlatform)
    {
        platform->currentPlatform = platform->touchedPlatform;
        platform->previousPlatformMatrix = M::Transform_get_localToWorldMatrix(platform->currentPlatform);
        platform->platformChanged = true;
    }

    // The velocity of the real motion, never more than the planned horizontal one nor against it.
    const M::Vector3 planned = Horizontal(v);
    // With a zero time step there is no speed to compute, and the division is avoided.
    move->velocity = dt > 0 ? (M::Transform_get_position(self->ownTransform) - p0) / dt : M::Vector3_get_zero();
    const M::Vector3 actual = Horizontal(move->velocity);
    // The dot product over the squared planned length is the share of the plan achieved. Planned
    // (4, 0, 0) and actual (3, 0, 1) give 12 / 16 = 0.75, so (3, 0, 0) is kept and the sideways
    // part, from sliding along a wall say, is dropped.
    const float plannedSqr = M::Vector3_SqrMagnitude(planned);
    if (plannedSqr < kZeroVelocitySqr)
        move->velocity = {0, move->velocity.y, 0};
    else
        move->velocity = planned * M::Mathf_Clamp01(M::Vector3_Dot(actual, planned) / plannedSqr) +
                         M::Vector3{0, move->velocity.y, 0};

    // On the ground the difference can come from the push: v.y of -0.2 with a push of 0.3 over
    // 0.02 seconds can measure as -15.2. Putting -0.2 back keeps a walk off an edge from starting
    // with that false fall speed.
    if (move->velocity.y < v.y - 0.001f)
    {
        if (move->velocity.y >= 0)
            self->jumpSettings->jumpHeld = false; // the rise was cut short, by a ceiling say
        else
            move->velocity.y = v.y; // a step down does not slow the fall
    }

    // Contact was lost without a jump; a jump clears onGround earlier in the step and adds the
    // platform's velocity there.
    if (self->onGround && !CharacterMotor_GroundTest(self))
    {
        self->onGround = false;
        if (Carries(platform))
        {
            move->inheritedVelocity = platform->platformVelocity;
            move->velocity = move->velocity + platform->platformVelocity;
        }
        Send(self, s_Fall, kStockDontRequireReceiver);
        // The push found no ground, so it is undone and the fall starts from the height of the
        // edge.
        M::Transform_set_position(self->ownTransform, M::Transform_get_position(self->ownTransform) + M::Vector3{0, push, 0});
    }
    else if (!self->onGround && CharacterMotor_GroundTest(self))
    {
        self->onGround = true;
        self->jumpSettings->inJump = false;
        StartRemovePlatformVelocityLater(self);
        Send(self, s_Land, kStockDontRequireReceiver);
    }

    // Done after the position changes above, so that the next FollowPlatform starts from where the
    // character really stands. After a landing on a new platform this sets the first anchors for
    // it.
    if (CharacterMotor_RidesPlatform(self))
        AnchorToPlatform(self);
}

// Steers v towards a wanted velocity by at most one step's worth of acceleration. In the air the
// vertical part is not settled here, as ApplyGravityAndJump rebuilds it from the stored velocity.
M::Vector3 CharacterMotor_ApplyInput(CharacterMotor* self, M::Vector3 v)
{
    if (!self->acceptsInput)
        self->moveInput = M::Vector3_get_zero();
    M::Vector3 wanted;
    if (self->onGround && CharacterMotor_IsTooSteep(self))
    {
        const MotorSliding* slide = self->slideSettings;
        // The horizontal part of the normal points downhill. Input along that line is scaled
        // separately from input across it: with the constructor's values full input downhill gives
        // (1 + 0.4) * 15 = 21, and full input uphill (1 - 0.4) * 15 = 9, still downhill.
        const M::Vector3 down = M::Vector3_Normalize(Horizontal(self->groundNormal));
        const M::Vector3 along = M::Vector3_Project(self->moveInput, down);
        wanted = (down + along * slide->slideSpeedControl + (self->moveInput - along) * slide->slideSideControl) *
                 slide->slideSpeed;
    }
    else
        wanted = CharacterMotor_DesiredHorizontalVelocity(self);

    const MotorPlatform* platform = self->platformSettings;
    // Makes the speed brought from a platform part of the target; otherwise air acceleration would
    // brake it away, as it does with CarryAtStart.
    if (platform->platformEnabled && PlatformTransfer(platform->transferMode) == PlatformTransfer::CarryAlways)
    {
        wanted = wanted + self->moveSettings->inheritedVelocity;
        wanted.y = 0;
    }
    if (self->onGround)
        wanted = CharacterMotor_AlongGround(self, wanted, self->groundNormal);
    else
        wanted.y = 0;

    // The cap is on the length of the change, so speeding up, braking and turning share one limit:
    // an acceleration of 30 over 0.02 seconds allows 0.6.
    const float maxChange = CharacterMotor_MaxAcceleration(self, self->onGround) * M::Time_get_deltaTime();
    M::Vector3 change = wanted - v;
    if (M::Vector3_SqrMagnitude(change) > maxChange * maxChange)
        change = M::Vector3_Normalize(change) * maxChange;
    // In the air with input disabled nothing is steered, and the horizontal momentum is kept.
    if (self->onGround || self->acceptsInput)
        v = v + change;
    // AlongGround may point uphill. The climb is left to the controller's move, since upward speed
    // here could lift the character off the ground.
    if (self->onGround)
        v.y = std::min(v.y, 0.0f);
    return v;
}

M::Vector3 CharacterMotor_ApplyGravityAndJump(CharacterMotor* self, M::Vector3 v)
{
    MotorJumping* jump = self->jumpSettings;
    const MotorMovement* move = self->moveSettings;
    const float dt = M::Time_get_deltaTime();
    const float now = M::Time_get_time();
    if (!self->jumpInput || !self->acceptsInput)
    {
        jump->jumpHeld = false;
        jump->jumpPressTime = -100;
    }
    // The time is not renewed while the button stays down. A press shortly before touching down
    // still counts, but a button held through a long fall is too old to start a jump on landing.
    if (self->jumpInput && self->acceptsInput && jump->jumpPressTime < 0)
        jump->jumpPressTime = now;

    if (self->onGround)
        v.y = std::min(0.0f, v.y) - move->gravity * dt;
    else
    {
        // Starts from the stored vertical speed, which discards the vertical change made by
        // ApplyInput.
        v.y = move->velocity.y - move->gravity * dt;
        // Holding the button cancels gravity for a limited time. With minimum height 1, gravity 10
        // and extra height 4.1 the takeoff speed is 4.47, so the window is 4.1 / 4.47 = 0.92
        // seconds, in which a straight jump rises about 4.1.
        if (jump->inJump && jump->jumpHeld &&
            now < jump->jumpStartTime + jump->holdExtraHeight / CharacterMotor_JumpSpeedFor(self, jump->minJumpHeight))
            v = v + jump->jumpDirection * move->gravity * dt;
        v.y = std::max(v.y, -move->fallSpeedLimit);
    }

    if (self->onGround)
    {
        if (jump->jumpEnabled && self->acceptsInput && now - jump->jumpPressTime < kMotorJumpPressBuffer)
        {
            self->onGround = false;
            jump->inJump = true;
            jump->jumpStartTime = now;
            jump->jumpPressTime = -100;
            jump->jumpHeld = true;
            const float lean = CharacterMotor_IsTooSteep(self) ? jump->steepNormalAmount : jump->normalAmount;
            // An amount of 0 jumps straight up and 1 along the ground normal; the constructor's
            // 0.5 for steep ground aims halfway, away from the slope.
            jump->jumpDirection = M::Vector3_Slerp(M::Vector3_get_up(), self->groundNormal, lean);
            // Removes the downward speed, including the gravity just applied, so that it does not
            // reduce the takeoff speed.
            v.y = 0;
            v = v + jump->jumpDirection * CharacterMotor_JumpSpeedFor(self, jump->minJumpHeight);
            const MotorPlatform* platform = self->platformSettings;
            if (Carries(platform))
            {
                self->moveSettings->inheritedVelocity = platform->platformVelocity;
                v = v + platform->platformVelocity;
            }
            // Receivers run before the controller moves, while moveSettings still holds the
            // velocity from before the jump.
            Send(self, s_JumpMessage, kStockDontRequireReceiver);
        }
        else
            jump->jumpHeld = false;
    }
    return v;
}

// Works in the character's own axes, because the limits differ for forward, sideways and back. The
// input keeps its length, so half input gives half the limit.
M::Vector3 CharacterMotor_DesiredHorizontalVelocity(CharacterMotor* self)
{
    const M::Vector3 local = M::Transform_InverseTransformDirection(self->ownTransform, self->moveInput);
    float s = CharacterMotor_SpeedLimitInDirection(self, local);
    if (self->onGround)
    {
        // The slope comes from the direction of the last stored velocity, not from the ground
        // normal: (3, 3, 0) normalises to y 0.71, which is 45 degrees uphill. Standing still gives
        // 0.
        const float y = M::Vector3_Normalize(self->moveSettings->velocity).y;
        s *= M::AnimationCurve_Evaluate(self->moveSettings->slopeSpeedCurve, std::asin(y) * kRadToDeg);
    }
    return M::Transform_TransformDirection(self->ownTransform, local * s);
}

// Tilts h into the plane of the ground while keeping its heading and length. For h (10, 0, 0) and
// n (0.6, 0.8, 0) the result is (8, -6, 0), still 10 long but pointing down the slope. A zero h
// stays zero.
M::Vector3 CharacterMotor_AlongGround(CharacterMotor*, M::Vector3 h, M::Vector3 n)
{
    const M::Vector3 side = M::Vector3_Cross(M::Vector3_get_up(), h);
    return M::Vector3_Normalize(M::Vector3_Cross(side, n)) * M::Vector3_Magnitude(h);
}

// Reads the limit off an ellipse with sideSpeed on one axis and forwardSpeed or backSpeed on the
// other. With forward 10 and side 5, k is 2 and the diagonal (1, 0, 1) gives about 1.26 * 5 = 6.3.
// sideSpeed and k both act as divisors.
float CharacterMotor_SpeedLimitInDirection(CharacterMotor* self, M::Vector3 d)
{
    if (M::Vector3_op_Equality(d, M::Vector3_get_zero()))
        return 0;
    const MotorMovement* move = self->moveSettings;
    const float k = (d.z > 0 ? move->forwardSpeed : move->backSpeed) / move->sideSpeed;
    const M::Vector3 t = M::Vector3_Normalize(M::Vector3{d.x, 0, d.z / k});
    return M::Vector3_Magnitude(M::Vector3{t.x, 0, t.z * k}) * move->sideSpeed;
}

void CharacterMotor_OnControllerColliderHit(CharacterMotor* self, M::ControllerColliderHit* hit)
{
    const M::Vector3 normal = M::ControllerColliderHit_get_normal(hit);
    // Accepts upward-facing contacts met while moving down, and of several in one move the
    // flattest replaces the others.
    if (!(normal.y > 0 && normal.y > self->groundNormal.y && M::ControllerColliderHit_get_moveDirection(hit).y < 0))
        return;
    MotorMovement* move = self->moveSettings;
    const M::Vector3 point = M::ControllerColliderHit_get_point(hit);
    // A contact within about 0.03 of the previous one keeps the previous normal, if there was one,
    // so tiny shifts on an edge do not make the slope flicker.
    if (M::Vector3_SqrMagnitude(point - move->previousContactPoint) > 0.001f ||
        M::Vector3_op_Equality(self->previousGroundNormal, M::Vector3_get_zero()))
        self->groundNormal = normal;
    else
        self->groundNormal = self->previousGroundNormal;
    self->platformSettings->touchedPlatform = M::ControllerColliderHit_get_transform(hit);
    move->contactPoint = point;
    // Standing on something ends the carry from an earlier platform. StepMotor sets the value for
    // a walk off an edge only after its move, so it is not wiped here.
    move->inheritedVelocity = M::Vector3_get_zero();
}

// FollowAlways holds on even in mid-air; the other modes need ground contact.
bool CharacterMotor_RidesPlatform(CharacterMotor* self)
{
    const MotorPlatform* platform = self->platformSettings;
    return platform->platformEnabled &&
           (self->onGround || PlatformTransfer(platform->transferMode) == PlatformTransfer::FollowAlways) &&
           StockExists(platform->currentPlatform);
}

// Judges the contacts of the latest move, because StepMotor resets the normal just before it.
bool CharacterMotor_GroundTest(CharacterMotor* self)
{
    return self->groundNormal.y > kMotorGroundNormalY;
}

float CharacterMotor_MaxAcceleration(CharacterMotor* self, bool grounded)
{
    return grounded ? self->moveSettings->groundAcceleration : self->moveSettings->airAcceleration;
}

// From v * v = 2 * g * h: height 1 under gravity 10 needs a speed of 4.47.
float CharacterMotor_JumpSpeedFor(CharacterMotor* self, float height)
{
    return std::sqrt(2 * height * self->moveSettings->gravity);
}

// The y of a unit normal is the cosine of the slope, so a smaller y means steeper ground. With a
// limit of 45 degrees the bound is 0.71, and a normal with y 0.8 passes as walkable. A zero normal
// counts as too steep for limits below 90.
bool CharacterMotor_IsTooSteep(CharacterMotor* self)
{
    if (!self->controller)
        quarn_throw_null_reference();
    return self->groundNormal.y <= std::cos(M::CharacterController_get_slopeLimit(self->controller) * kStockDegToRad);
}

bool CharacterMotor_IsSlidingDown(CharacterMotor* self)
{
    return self->onGround && self->slideSettings->slideEnabled && CharacterMotor_IsTooSteep(self);
}

// Reports on the controller move made by the last StepMotor, not on the present position.
bool CharacterMotor_TouchesCeiling(CharacterMotor* self)
{
    return (self->moveSettings->collisionFlags & kCollidedAbove) != 0;
}

// Replaces the velocity instead of adding to it. Clearing onGround keeps the next step from
// cutting an upward push to zero or pressing the character down, and clearing the inherited part
// stops an old platform's speed from steering it.
void CharacterMotor_PushVelocity(CharacterMotor* self, M::Vector3 velocity)
{
    self->onGround = false;
    self->moveSettings->velocity = velocity;
    self->moveSettings->inheritedVelocity = M::Vector3_get_zero();
    Send(self, s_ExternalVelocity, kStockRequireReceiver);
}

namespace
{
// Set at takeoff and cleared on landing, so walking off an edge does not count as a jump.
bool CharacterMotor_IsInJump(CharacterMotor* self)
{
    return self->jumpSettings->inJump;
}
bool CharacterMotor_IsOnGround(CharacterMotor* self)
{
    return self->onGround;
}
M::Vector3 CharacterMotor_InputDirection(CharacterMotor* self)
{
    return self->moveInput;
}
// Takes effect in the next step, where ApplyInput clears moveInput and ApplyGravityAndJump drops
// any held or waiting jump.
void CharacterMotor_SetInputEnabled(CharacterMotor* self, bool enabled)
{
    self->acceptsInput = enabled;
}
// Ties the motor to the component that Awake looks up and without which StepMotor throws.
void NeedsCharacterController(QuarnObject* attribute)
{
    M::NeedsComponentsAttribute_ctor(static_cast<M::NeedsComponentsAttribute*>(attribute),
                                     static_cast<QuarnReflectionType*>(M::Object_TypeOf(QuarnClassOf<M::CharacterController>)));
}
} // namespace

// Registers the message strings, the settings classes and the motor with the runtime. The quoted
// names are the ones the runtime sees, so renaming a C++ member alone leaves them unchanged.
void DeclareCharacterMotor(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_Fall, &s_Land, &s_JumpMessage, &s_ExternalVelocity})
        literal->Declare();
    const uint32_t plain = kQuarnTypePublic | kQuarnTypeSerializable;
    QuarnDeclareClass<MotorMovement>(image, "", "MotorMovement")
        .Flags(plain)
        .Field("forwardSpeed", &MotorMovement::forwardSpeed)
        .Field("sideSpeed", &MotorMovement::sideSpeed)
        .Field("backSpeed", &MotorMovement::backSpeed)
        .Field("slopeSpeedCurve", &MotorMovement::slopeSpeedCurve)
        .Field("groundAcceleration", &MotorMovement::groundAcceleration)
        .Field("airAcceleration", &MotorMovement::airAcceleration)
        .Field("gravity", &MotorMovement::gravity)
        .Field("fallSpeedLimit", &MotorMovement::fallSpeedLimit)
        .Field("collisionFlags", &MotorMovement::collisionFlags)
        .Field("velocity", &MotorMovement::velocity)
        .Field("inheritedVelocity", &MotorMovement::inheritedVelocity)
        .Field("contactPoint", &MotorMovement::contactPoint)
        .Field("previousContactPoint", &MotorMovement::previousContactPoint);
    QuarnDeclareClass<MotorJumping>(image, "", "MotorJumping")
        .Flags(plain)
        .Field("jumpEnabled", &MotorJumping::jumpEnabled)
        .Field("minJumpHeight", &MotorJumping::minJumpHeight)
        .Field("holdExtraHeight", &MotorJumping::holdExtraHeight)
        .Field("normalAmount", &MotorJumping::normalAmount)
        .Field("steepNormalAmount", &MotorJumping::steepNormalAmount)
        .Field("inJump", &MotorJumping::inJump)
        .Field("jumpHeld", &MotorJumping::jumpHeld)
        .Field("jumpStartTime", &MotorJumping::jumpStartTime)
        .Field("jumpPressTime", &MotorJumping::jumpPressTime)
        .Field("jumpDirection", &MotorJumping::jumpDirection);
    QuarnDeclareClass<MotorPlatform>(image, "", "MotorPlatform")
        .Flags(plain)
        .Field("platformEnabled", &MotorPlatform::platformEnabled)
        .Field("transferMode", &MotorPlatform::transferMode)
        .Field("touchedPlatform", &MotorPlatform::touchedPlatform)
        .Field("currentPlatform", &MotorPlatform::currentPlatform)
        .Field("localAnchor", &MotorPlatform::localAnchor)
        .Field("globalAnchor", &MotorPlatform::globalAnchor)
        .Field("localTurn", &MotorPlatform::localTurn)
        .Field("globalTurn", &MotorPlatform::globalTurn)
        .Field("previousPlatformMatrix", &MotorPlatform::previousPlatformMatrix)
        .Field("platformVelocity", &MotorPlatform::platformVelocity)
        .Field("platformChanged", &MotorPlatform::platformChanged);
    QuarnDeclareClass<MotorSliding>(image, "", "MotorSliding")
        .Flags(plain)
        .Field("slideEnabled", &MotorSliding::slideEnabled)
        .Field("slideSpeed", &MotorSliding::slideSpeed)
        .Field("slideSideControl", &MotorSliding::slideSideControl)
        .Field("slideSpeedControl", &MotorSliding::slideSpeedControl);

    QuarnClass* motor =
        QuarnDeclareClass<CharacterMotor>(image, "", "CharacterMotor")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Attribute(QuarnClassOf<M::AddComponentMenu>, &M::ComponentMenuAt<kCharacterMotorMenuPath>)
            .Attribute(QuarnClassOf<M::NeedsComponentsAttribute>, &NeedsCharacterController)
            .Field("acceptsInput", &CharacterMotor::acceptsInput)
            .Field("stepInFixedUpdate", &CharacterMotor::stepInFixedUpdate)
            .Field("moveInput", &CharacterMotor::moveInput)
            .Field("jumpInput", &CharacterMotor::jumpInput)
            .Field("moveSettings", &CharacterMotor::moveSettings)
            .Field("jumpSettings", &CharacterMotor::jumpSettings)
            .Field("platformSettings", &CharacterMotor::platformSettings)
            .Field("slideSettings", &CharacterMotor::slideSettings)
            .Field("onGround", &CharacterMotor::onGround)
            .Field("groundNormal", &CharacterMotor::groundNormal)
            .Field("previousGroundNormal", &CharacterMotor::previousGroundNormal)
            .Field("ownTransform", &CharacterMotor::ownTransform)
            .Field("controller", &CharacterMotor::controller)
            .Method(".ctor", &CharacterMotor_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
            .Method("Awake", &CharacterMotor_Awake, kQuarnMethodPrivate)
            .Method("FixedUpdate", &CharacterMotor_FixedUpdate, kQuarnMethodPrivate)
            .Method("Update", &CharacterMotor_Update, kQuarnMethodPrivate)
            .Method("OnControllerColliderHit", &CharacterMotor_OnControllerColliderHit, kQuarnMethodPrivate)
            .Method("StepMotor", &CharacterMotor_StepMotor, kQuarnMethodPrivate)
            .Method("ApplyInput", &CharacterMotor_ApplyInput, kQuarnMethodPrivate)
            .Method("ApplyGravityAndJump", &CharacterMotor_ApplyGravityAndJump, kQuarnMethodPrivate)
            .Method("DesiredHorizontalVelocity", &CharacterMotor_DesiredHorizontalVelocity, kQuarnMethodPrivate)
            .Method("AlongGround", &CharacterMotor_AlongGround, kQuarnMethodPrivate)
            .Method("RidesPlatform", &CharacterMotor_RidesPlatform, kQuarnMethodPrivate)
            .Method("GroundTest", &CharacterMotor_GroundTest, kQuarnMethodPrivate)
            .Method("MaxAcceleration", &CharacterMotor_MaxAcceleration)
            .Method("JumpSpeedFor", &CharacterMotor_JumpSpeedFor)
            .Method("IsInJump", &CharacterMotor_IsInJump)
            .Method("IsSlidingDown", &CharacterMotor_IsSlidingDown)
            .Method("TouchesCeiling", &CharacterMotor_TouchesCeiling)
            .Method("IsOnGround", &CharacterMotor_IsOnGround)
            .Method("IsTooSteep", &CharacterMotor_IsTooSteep)
            .Method("InputDirection", &CharacterMotor_InputDirection)
            .Method("SetInputEnabled", &CharacterMotor_SetInputEnabled)
            .Method("SpeedLimitInDirection", &CharacterMotor_SpeedLimitInDirection)
            .Method("PushVelocity", &CharacterMotor_PushVelocity);
    // Needs the class returned above, so it has to follow the motor's declaration.
    DeclareScriptRoutine<PlatformVelocityRoutine>(image, "<RemovePlatformVelocityLater>c__Iterator0", motor,
                                                  &RemovePlatformVelocity_MoveNext)
        .Field("<>f__this", &PlatformVelocityRoutine::owner, kQuarnFieldPrivate)
        .Field("<platform>__0", &PlatformVelocityRoutine::platform, kQuarnFieldPrivate);
}
} // namespace Game
