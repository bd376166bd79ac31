/*
 * Moves a character through its CharacterController relative to the main camera and picks the
 * matching animation. Each Update steers, applies gravity, tries a jump, makes one controller move
 * and then handles animation, facing and landing. The collision flags of that move decide what
 * counts as ground until the next one, so the steering in the next frame works with them. A null
 * animationPlayer switches the animation off while the movement goes on. The chase camera reads
 * cameraHoldTime, inJump and backingUp from here.
 */
#include "Managed/Game/Stock/ThirdPersonWalker.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Stock/StockShared.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_StartJump(GameLiterals::kMessageStartJump);
QuarnStringLiteral s_Apex(GameLiterals::kMessageJumpApex);
QuarnStringLiteral s_Landed(GameLiterals::kMessageJumpLanded);
QuarnStringLiteral s_NoAnimation(GameLiterals::kLogWalkerNoAnimation);
QuarnStringLiteral s_NoClips(GameLiterals::kLogWalkerNoClips);
QuarnStringLiteral s_NoJumpClip(GameLiterals::kLogWalkerNoJumpClip);
QuarnStringLiteral s_BuildRoot(GameLiterals::kTagBuildRoot);

constexpr int32_t kCollidedBelow = 4;
constexpr int32_t kClampForever = int32_t(M::WrapMode::ClampForever);

// The negative times keep a fresh walker from seeing a past event. At time 0 a press at -10 is
// long outside the 0.15 buffer, and a jump at -1 does not hold back the first real one.
void ThirdPersonWalker_ctor(ThirdPersonWalker* self)
{
    self->walkClipMaxSpeed = 0.75f;
    self->trotClipMaxSpeed = 1.0f;
    self->runClipMaxSpeed = 1.0f;
    self->jumpClipSpeed = 1.15f;
    self->landClipSpeed = 1.0f;
    self->walkPace = 2.0f;
    self->trotPace = 4.0f;
    self->runPace = 6.0f;
    self->airSteer = 3.0f;
    self->jumpRise = 0.5f;
    self->fallGravity = 20.0f;
    self->paceSmoothing = 10.0f;
    self->turnRate = 500;
    self->trotAfter = 3.0f;
    self->jumpAllowed = true;
    self->jumpRepeatGap = 0.05f;
    self->jumpBuffer = 0.15f;
    self->groundBuffer = 0.25f;
    self->jumpPressTime = -10;
    self->jumpTime = -1;
    self->controllable = true;
}

// Sent without requiring a receiver, so an object on which no script handles the message is
// accepted.
void Send(ThirdPersonWalker* self, QuarnStringLiteral& message)
{
    M::Component_SendMessage(self, message.Get(), nullptr, kStockDontRequireReceiver);
}

// Awake does not check the controller, so a missing or destroyed one shows up here at its first
// use.
M::CharacterController* Controller(ThirdPersonWalker* self)
{
    if (!StockExists(self->m_Controller))
        quarn_throw_null_reference();
    return self->m_Controller;
}

// Callers must have a non-null animationPlayer, which Update checks before Animate. A missing
// clip, or one the player has no state for, throws.
M::AnimationState* StateOf(ThirdPersonWalker* self, M::Object* clip)
{
    if (!StockExists(clip))
        quarn_throw_null_reference();
    M::AnimationState* state = M::Animation_GetState(self->animationPlayer, M::Object_get_name(clip));
    if (!state)
        quarn_throw_null_reference();
    return state;
}

// The movement speed is used as the playback rate up to the cap: with a cap of 0.75, a speed of
// 0.5 plays at 0.5 and a speed of 2 at 0.75. The speed is that of the whole velocity, vertical
// part included.
void PlayPaced(ThirdPersonWalker* self, M::Object* clip, float maxSpeed)
{
    const float speed = M::Vector3_Magnitude(M::CharacterController_get_velocity(Controller(self)));
    M::AnimationState_set_speed(StateOf(self, clip), std::clamp(speed, 0.0f, maxSpeed));
    M::Animation_CrossFade(self->animationPlayer, M::Object_get_name(clip));
}

void Animate(ThirdPersonWalker* self)
{
    M::Animation* player = self->animationPlayer;
    // Tested before the speed, because a jumping character also has a velocity and would otherwise
    // get a ground clip.
    if (CharacterGait(self->gait) == CharacterGait::Airborne)
    {
        M::AnimationState* jump = StateOf(self, self->jumpClip);
        // After the apex the negative speed runs the jump clip backwards, so the same clip serves
        // for rising and coming down.
        M::AnimationState_set_speed(jump, self->apexReached ? -self->landClipSpeed : self->jumpClipSpeed);
        M::AnimationState_set_wrapMode(jump, kClampForever);
        M::Animation_CrossFade(player, M::Object_get_name(self->jumpClip));
        return;
    }
    // A squared value: below a speed of about 0.32 the character counts as standing, whatever its
    // gait is.
    if (M::Vector3_SqrMagnitude(M::CharacterController_get_velocity(Controller(self))) < 0.1f)
    {
        if (!StockExists(self->standClip))
            quarn_throw_null_reference();
        M::Animation_CrossFade(player, M::Object_get_name(self->standClip));
        return;
    }
    switch (CharacterGait(self->gait))
    {
    case CharacterGait::Run:
        PlayPaced(self, self->runClip, self->runClipMaxSpeed);
        break;
    case CharacterGait::Trot:
        // Trot has no clip of its own; it uses the walk clip with a higher cap.
        PlayPaced(self, self->walkClip, self->trotClipMaxSpeed);
        break;
    case CharacterGait::Walk:
        PlayPaced(self, self->walkClip, self->walkClipMaxSpeed);
        break;
    // Other gaits leave the running clip as it is.
    default:
        break;
    }
}

M::Vector3 CameraGroundForward()
{
    M::Camera* camera = M::Camera_get_main();
    if (!camera)
        quarn_throw_null_reference();
    M::Vector3 f = M::Transform_get_forward(M::Component_get_transform(camera));
    // Dropping y before normalising keeps the full input strength on the ground when the camera
    // looks down at an angle.
    f.y = 0;
    return M::Vector3_Normalize(f);
}
} // namespace

void ThirdPersonWalker_Awake(ThirdPersonWalker* self)
{
    // Gives the walker a direction to face before the first input arrives.
    self->heading = M::Transform_get_forward(M::Component_get_transform(self));
    self->m_Controller = M::Component_GetComponent<M::CharacterController>(self);
    self->animationPlayer = M::Component_GetComponent<M::Animation>(self);
    if (!self->animationPlayer)
        M::Debug_Log(s_NoAnimation.Get());
    // One missing clip is enough to turn the animation off, since Animate would throw on it later.
    if (!StockExists(self->standClip) || !StockExists(self->walkClip) || !StockExists(self->runClip))
    {
        self->animationPlayer = nullptr;
        M::Debug_Log(s_NoClips.Get());
    }
    // A walker that may not jump does not need a jump clip.
    if (!StockExists(self->jumpClip) && self->jumpAllowed)
    {
        self->animationPlayer = nullptr;
        M::Debug_Log(s_NoJumpClip.Get());
    }
}

void ThirdPersonWalker_Update(ThirdPersonWalker* self)
{
    // Clearing the input in each frame makes the reads below find no input, so the steering code
    // needs no check of its own.
    if (!self->controllable)
        M::Input_ResetInputAxes();
    const float now = M::Time_get_time();
    if (M::Input_GetButtonDown(StockJumpButton()))
        self->jumpPressTime = now;
    ThirdPersonWalker_SteerAndPace(self);
    ThirdPersonWalker_ApplyFall(self);
    // Must follow ApplyFall, which on the ground sets riseSpeed to a downward value and would wipe
    // out a jump started before it. It also follows SteerAndPace, so that a ground gait does not
    // replace the airborne one that StartJump sets.
    ThirdPersonWalker_TryJump(self);

    // Three velocities are added and scaled to this frame's distance: the ground motion, which is
    // kept in the air, the rise or fall, and the steering gathered while airborne.
    const M::Vector3 m =
        (self->heading * self->pace + M::Vector3{0, self->riseSpeed, 0} + self->airVelocity) * M::Time_get_deltaTime();
    self->collisionFlags = M::CharacterController_Move(Controller(self), m);

    if (self->animationPlayer)
        Animate(self);

    M::Transform* own = M::Component_get_transform(self);
    // Asked after the move, so it reflects this frame's contact, while the three steps above
    // worked with the previous one.
    const bool grounded = ThirdPersonWalker_IsOnGround(self);
    if (grounded)
        M::Transform_set_rotation(own, M::Quaternion_LookRotation(self->heading));
    else
    {
        const M::Vector3 flat{m.x, 0, m.z};
        // This is the distance of one frame, squared: below about 0.03 units the facing stays,
        // since a tiny or zero vector gives no usable direction.
        if (M::Vector3_SqrMagnitude(flat) > 0.001f)
            M::Transform_set_rotation(own, M::Quaternion_LookRotation(flat));
    }
    if (grounded)
    {
        self->groundedTime = now;
        // Steering gathered in the air ends with the landing; from here on heading and pace alone
        // carry the character.
        self->airVelocity = M::Vector3_get_zero();
        if (self->inJump)
        {
            // Cleared before the message goes out, so receivers already find the jump ended, and a
            // landing is announced once.
            self->inJump = false;
            Send(self, s_Landed);
        }
    }
}

// Turns the raw axes into heading, pace and gait. On the ground it changes all three; in the air
// it leaves them alone and just adds to airVelocity, so a jump keeps the momentum it started with.
void ThirdPersonWalker_SteerAndPace(ThirdPersonWalker* self)
{
    const M::Vector3 f = CameraGroundForward();
    // The ground forward turned by a quarter to the right: (0, 0, 1) gives (1, 0, 0).
    const M::Vector3 r{f.z, 0, -f.x};
    const float v = M::Input_GetAxisRaw(StockVerticalAxis());
    const float h = M::Input_GetAxisRaw(StockHorizontalAxis());
    self->backingUp = v < -0.2f;
    const bool previous = self->hasMoveInput;
    self->hasMoveInput = std::fabs(h) > 0.1f || std::fabs(v) > 0.1f;
    const M::Vector3 target = r * h + f * v;
    const float dt = M::Time_get_deltaTime();
    const float now = M::Time_get_time();

    if (!ThirdPersonWalker_IsOnGround(self))
    {
        // Holding this at 0 during a jump keeps the chase camera from turning until its timeout
        // has passed after the landing.
        if (self->inJump)
            self->cameraHoldTime = 0;
        if (self->hasMoveInput)
            self->airVelocity = self->airVelocity + M::Vector3_Normalize(target) * dt * self->airSteer;
        return;
    }
    // Counts the time since move input last started or stopped; each such change sets it back to
    // 0.
    self->cameraHoldTime = self->hasMoveInput == previous ? self->cameraHoldTime + dt : 0;
    // Without input the old heading stays, so the character keeps its facing and slows down along
    // it.
    if (M::Vector3_op_Inequality(target, M::Vector3_get_zero()))
    {
        // Below 1.8 at the default pace the character turns at once; faster than that it turns at
        // turnRate, which is 10 degrees in a frame of 0.02 s at 500 degrees per second. The large
        // last argument keeps the length limit from slowing the turn.
        if (self->pace < self->walkPace * 0.9f)
            self->heading = M::Vector3_Normalize(target);
        else
            self->heading = M::Vector3_Normalize(
                M::Vector3_RotateTowards(self->heading, target, self->turnRate * kStockDegToRad * dt, 1000));
    }
    // Diagonal input of (1, 1) has a length of 1.41 and is cut to 1, so it is no faster than
    // straight input, while a half-pushed stick still moves at half pace.
    const float s = std::min(M::Vector3_Magnitude(target), 1.0f);
    float speed;
    if (M::Input_GetKey(kKeyLeftShift) || M::Input_GetKey(kKeyRightShift))
    {
        self->gait = int32_t(CharacterGait::Run);
        speed = s * self->runPace;
    }
    else if (self->paceStartTime >= now - self->trotAfter)
    {
        self->gait = int32_t(CharacterGait::Walk);
        speed = s * self->walkPace;
    }
    else
    {
        self->gait = int32_t(CharacterGait::Trot);
        speed = s * self->trotPace;
    }
    // Closes a share of the gap in each frame: with a smoothing of 10 and 0.02 s, a pace of 0
    // moves 20 percent towards 2 and becomes 0.4. The clamp keeps a frame longer than 0.1 s from
    // overshooting.
    self->pace = M::Mathf_Lerp(self->pace, speed, M::Mathf_Clamp01(self->paceSmoothing * dt));
    // Under 0.6 at the default pace the trot delay starts over, so stopping brings the walk back
    // first.
    if (self->pace < self->walkPace * 0.3f)
        self->paceStartTime = now;
}

// Changes riseSpeed alone; the move in Update applies it. While the walker is not controllable,
// riseSpeed keeps its last value.
void ThirdPersonWalker_ApplyFall(ThirdPersonWalker* self)
{
    if (!self->controllable)
        return;
    // The first frame in which the rise has ended is the apex. apexReached makes the message go
    // out once per jump and turns the jump clip round.
    if (self->inJump && !self->apexReached && self->riseSpeed <= 0)
    {
        self->apexReached = true;
        Send(self, s_Apex);
    }
    // On the ground one step of gravity keeps pressing the character down: a move without a
    // downward part meets no ground, and the walker would read as airborne every other frame.
    const float fall = self->fallGravity * M::Time_get_deltaTime();
    if (ThirdPersonWalker_IsOnGround(self))
        self->riseSpeed = -fall;
    else
        self->riseSpeed -= fall;
}

// Starts a jump from a remembered press, so pressing slightly before landing still works: with a
// buffer of 0.15, a press at 5.00 s jumps on ground reached at 5.10 s but not at 5.20 s.
void ThirdPersonWalker_TryJump(ThirdPersonWalker* self)
{
    const float now = M::Time_get_time();
    // A jump needs a moment to leave the ground; until the gap has passed, another one cannot
    // start.
    if (self->jumpTime + self->jumpRepeatGap > now)
        return;
    if (ThirdPersonWalker_IsOnGround(self) && self->jumpAllowed && now < self->jumpPressTime + self->jumpBuffer)
    {
        self->riseSpeed = ThirdPersonWalker_RiseSpeedFor(self, self->jumpRise);
        Send(self, s_StartJump);
    }
}

// Sets the state of a new jump. No function here calls it directly; it is registered by name, and
// TryJump announces the jump with a message.
void ThirdPersonWalker_StartJump(ThirdPersonWalker* self)
{
    self->inJump = true;
    self->apexReached = false;
    self->jumpTime = M::Time_get_time();
    self->jumpStartHeight = M::Transform_get_position(M::Component_get_transform(self)).y;
    // Uses up the press, so one press does not cause a second jump on a quick landing.
    self->jumpPressTime = -10;
    self->gait = int32_t(CharacterGait::Airborne);
}

// The launch speed whose rise under fallGravity ends at the given height, from v * v = 2 * g * h:
// a height of 0.5 and a gravity of 20 give about 4.47. Neither value may be negative.
float ThirdPersonWalker_RiseSpeedFor(ThirdPersonWalker* self, float height)
{
    return std::sqrt(2 * height * self->fallGravity);
}

// Reads the flags stored by the last controller move, so the answer changes within Update once the
// move is made. Before the first move it is false.
bool ThirdPersonWalker_IsOnGround(ThirdPersonWalker* self)
{
    return (self->collisionFlags & kCollidedBelow) != 0;
}

// Stays true for groundBuffer seconds after the last grounded frame, so short losses of contact on
// bumps or steps do not count.
bool ThirdPersonWalker_IsOnGroundRecently(ThirdPersonWalker* self)
{
    return M::Time_get_time() < self->groundedTime + self->groundBuffer;
}

// Reads the axes afresh and is stricter than the hasMoveInput field: 0.3 on one axis alone is not
// enough, but 0.3 on both adds up to 0.6. Absolute values keep opposite signs from cancelling.
bool ThirdPersonWalker_HasMoveInput(ThirdPersonWalker*)
{
    return std::fabs(M::Input_GetAxisRaw(StockVerticalAxis())) + std::fabs(M::Input_GetAxisRaw(StockHorizontalAxis())) > 0.5f;
}

void ThirdPersonWalker_ResetTag(ThirdPersonWalker* self)
{
    M::Component_set_tag(self, s_BuildRoot.Get());
}

namespace
{
// Contacts are taken from the flags the controller move returns, so single hits need no handling.
void ThirdPersonWalker_OnControllerColliderHit(ThirdPersonWalker*, M::ControllerColliderHit*) {}
// The smoothed ground speed along heading; steering in the air and vertical speed are not part of
// it.
float ThirdPersonWalker_Pace(ThirdPersonWalker* self)
{
    return self->pace;
}
bool ThirdPersonWalker_IsInJump(ThirdPersonWalker* self)
{
    return self->inJump;
}
M::Vector3 ThirdPersonWalker_Heading(ThirdPersonWalker* self)
{
    return self->heading;
}
bool ThirdPersonWalker_IsBackingUp(ThirdPersonWalker* self)
{
    return self->backingUp;
}
// Seconds since the move input last changed, held at 0 during a jump.
float ThirdPersonWalker_CameraHoldTime(ThirdPersonWalker* self)
{
    return self->cameraHoldTime;
}
// Stays true after the landing, until StartJump clears it for the next jump.
bool ThirdPersonWalker_ApexReached(ThirdPersonWalker* self)
{
    return self->apexReached;
}
} // namespace

// The names given here are the ones by which messages and other scripts can reach the methods, so
// renaming a function in the code leaves them intact, while changing a string does not.
void DeclareThirdPersonWalker(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_StartJump, &s_Apex, &s_Landed,
                                        &s_NoAnimation, &s_NoClips, &s_NoJumpClip, &s_BuildRoot})
        literal->Declare();
    QuarnDeclareClass<ThirdPersonWalker>(image, "", "ThirdPersonWalker")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("standClip", &ThirdPersonWalker::standClip)
        .Field("walkClip", &ThirdPersonWalker::walkClip)
        .Field("runClip", &ThirdPersonWalker::runClip)
        .Field("jumpClip", &ThirdPersonWalker::jumpClip)
        .Field("walkClipMaxSpeed", &ThirdPersonWalker::walkClipMaxSpeed)
        .Field("trotClipMaxSpeed", &ThirdPersonWalker::trotClipMaxSpeed)
        .Field("runClipMaxSpeed", &ThirdPersonWalker::runClipMaxSpeed)
        .Field("jumpClipSpeed", &ThirdPersonWalker::jumpClipSpeed)
        .Field("landClipSpeed", &ThirdPersonWalker::landClipSpeed)
        .Field("animationPlayer", &ThirdPersonWalker::animationPlayer, kQuarnFieldPrivate)
        .Field("gait", &ThirdPersonWalker::gait)
        .Field("walkPace", &ThirdPersonWalker::walkPace)
        .Field("trotPace", &ThirdPersonWalker::trotPace)
        .Field("runPace", &ThirdPersonWalker::runPace)
        .Field("airSteer", &ThirdPersonWalker::airSteer)
        .Field("jumpRise", &ThirdPersonWalker::jumpRise)
        .Field("fallGravity", &ThirdPersonWalker::fallGravity)
        .Field("paceSmoothing", &ThirdPersonWalker::paceSmoothing)
        .Field("turnRate", &ThirdPersonWalker::turnRate)
        .Field("trotAfter", &ThirdPersonWalker::trotAfter)
        .Field("jumpAllowed", &ThirdPersonWalker::jumpAllowed)
        .Field("jumpRepeatGap", &ThirdPersonWalker::jumpRepeatGap)
        .Field("jumpBuffer", &ThirdPersonWalker::jumpBuffer)
        .Field("groundBuffer", &ThirdPersonWalker::groundBuffer)
        .Field("cameraHoldTime", &ThirdPersonWalker::cameraHoldTime, kQuarnFieldPrivate)
        .Field("heading", &ThirdPersonWalker::heading, kQuarnFieldPrivate)
        .Field("riseSpeed", &ThirdPersonWalker::riseSpeed, kQuarnFieldPrivate)
        .Field("pace", &ThirdPersonWalker::pace, kQuarnFieldPrivate)
        .Field("collisionFlags", &ThirdPersonWalker::collisionFlags, kQuarnFieldPrivate)
        .Field("inJump", &ThirdPersonWalker::inJump, kQuarnFieldPrivate)
        .Field("apexReached", &ThirdPersonWalker::apexReached, kQuarnFieldPrivate)
        .Field("backingUp", &ThirdPersonWalker::backingUp, kQuarnFieldPrivate)
        .Field("hasMoveInput", &ThirdPersonWalker::hasMoveInput, kQuarnFieldPrivate)
        .Field("paceStartTime", &ThirdPersonWalker::paceStartTime, kQuarnFieldPrivate)
        .Field("jumpPressTime", &ThirdPersonWalker::jumpPressTime, kQuarnFieldPrivate)
        .Field("jumpTime", &ThirdPersonWalker::jumpTime, kQuarnFieldPrivate)
        .Field("jumpStartHeight", &ThirdPersonWalker::jumpStartHeight, kQuarnFieldPrivate)
        .Field("airVelocity", &ThirdPersonWalker::airVelocity, kQuarnFieldPrivate)
        .Field("groundedTime", &ThirdPersonWalker::groundedTime, kQuarnFieldPrivate)
        .Field("controllable", &ThirdPersonWalker::controllable)
        .Field("m_Controller", &ThirdPersonWalker::m_Controller, kQuarnFieldPrivate)
        .Method(".ctor", &ThirdPersonWalker_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Awake", &ThirdPersonWalker_Awake, kQuarnMethodPrivate)
        .Method("Update", &ThirdPersonWalker_Update, kQuarnMethodPrivate)
        .Method("OnControllerColliderHit", &ThirdPersonWalker_OnControllerColliderHit, kQuarnMethodPrivate)
        .Method("StartJump", &ThirdPersonWalker_StartJump, kQuarnMethodPrivate)
        .Method("SteerAndPace", &ThirdPersonWalker_SteerAndPace, kQuarnMethodPrivate)
        .Method("ApplyFall", &ThirdPersonWalker_ApplyFall, kQuarnMethodPrivate)
        .Method("TryJump", &ThirdPersonWalker_TryJump, kQuarnMethodPrivate)
        .Method("RiseSpeedFor", &ThirdPersonWalker_RiseSpeedFor, kQuarnMethodPrivate)
        .Method("Pace", &ThirdPersonWalker_Pace)
        .Method("IsInJump", &ThirdPersonWalker_IsInJump)
        .Method("IsOnGround", &ThirdPersonWalker_IsOnGround)
        .Method("Heading", &ThirdPersonWalker_Heading)
        .Method("IsBackingUp", &ThirdPersonWalker_IsBackingUp)
        .Method("CameraHoldTime", &ThirdPersonWalker_CameraHoldTime)
        .Method("HasMoveInput", &ThirdPersonWalker_HasMoveInput)
        .Method("ApexReached", &ThirdPersonWalker_ApexReached)
        .Method("IsOnGroundRecently", &ThirdPersonWalker_IsOnGroundRecently)
        .Method("ResetTag", &ThirdPersonWalker_ResetTag);
}
} // namespace Game
