#pragma once
// ThirdPersonWalker: a self-contained third-person character on a CharacterController.
// Camera-relative steering from the raw input axes; walk, trot and run paces with smoothing;
// buffered jumps with gravity and air steering; legacy Animation clips chosen by gait and
// speed; jump-start, apex and landing messages to the object's other scripts.
#include <cstdint>

#include "Managed/OrvexEngine/Animation.h"
#include "Managed/OrvexEngine/CharacterController.h"
#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
enum class CharacterGait : int32_t
{
    Standing = 0,
    Walk = 1,
    Trot = 2,
    Run = 3,
    Airborne = 4,
};

struct ThirdPersonWalker : OrvexEngine::MonoBehaviour
{
    // Clips by reference; their state in the Animation is found by the clip's name.
    OrvexEngine::Object* standClip;
    OrvexEngine::Object* walkClip;
    OrvexEngine::Object* runClip;
    OrvexEngine::Object* jumpClip;
    float walkClipMaxSpeed;
    float trotClipMaxSpeed;
    float runClipMaxSpeed;
    float jumpClipSpeed;
    float landClipSpeed; ///< the jump clip plays backwards at this speed after the apex
    OrvexEngine::Animation* animationPlayer;
    int32_t gait; ///< a CharacterGait
    float walkPace;
    float trotPace;
    float runPace;
    float airSteer;
    float jumpRise; ///< jump height
    float fallGravity;
    float paceSmoothing;
    float turnRate; ///< degrees per second
    float trotAfter; ///< seconds of walking before trotting
    bool jumpAllowed;
    float jumpRepeatGap;
    float jumpBuffer;
    float groundBuffer;
    float cameraHoldTime; ///< how long the move state has been unchanged on the ground
    OrvexEngine::Vector3 heading;
    float riseSpeed;
    float pace;
    int32_t collisionFlags;
    bool inJump;
    bool apexReached;
    bool backingUp;
    bool hasMoveInput;
    float paceStartTime; ///< the last time the pace was low
    float jumpPressTime;
    float jumpTime;
    float jumpStartHeight;
    OrvexEngine::Vector3 airVelocity;
    float groundedTime;
    bool controllable;
    OrvexEngine::CharacterController* m_Controller; ///< found at Awake
};

/// Key codes of the two shift keys, which make the walker run.
inline constexpr int32_t kKeyRightShift = 303;
inline constexpr int32_t kKeyLeftShift = 304;

void ThirdPersonWalker_Awake(ThirdPersonWalker* self);
void ThirdPersonWalker_Update(ThirdPersonWalker* self);
void ThirdPersonWalker_SteerAndPace(ThirdPersonWalker* self);
void ThirdPersonWalker_ApplyFall(ThirdPersonWalker* self);
void ThirdPersonWalker_TryJump(ThirdPersonWalker* self);
void ThirdPersonWalker_StartJump(ThirdPersonWalker* self);
float ThirdPersonWalker_RiseSpeedFor(ThirdPersonWalker* self, float height);
bool ThirdPersonWalker_IsOnGround(ThirdPersonWalker* self);
bool ThirdPersonWalker_IsOnGroundRecently(ThirdPersonWalker* self);
bool ThirdPersonWalker_HasMoveInput(ThirdPersonWalker* self);
void ThirdPersonWalker_ResetTag(ThirdPersonWalker* self);

void DeclareThirdPersonWalker(QuarnImage* image);
} // namespace Game
