#pragma once
// CharacterMotor: moves a character through its CharacterController from a wanted move
// direction and a jump button that an input controller sets each frame. Accelerations are
// limited, jumps rise higher while the button is held, slopes steeper than the controller's
// limit slide the character down, and moving platforms carry it. Other scripts on the object
// hear when it falls, lands and jumps.
#include <cstdint>

#include "Managed/OrvexEngine/AnimationCurve.h"
#include "Managed/OrvexEngine/CharacterController.h"
#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct MotorMovement : QuarnObject
{
    float forwardSpeed;
    float sideSpeed;
    float backSpeed;
    OrvexEngine::AnimationCurve* slopeSpeedCurve; ///< speed factor by slope angle in degrees
    float groundAcceleration;
    float airAcceleration;
    float gravity;
    float fallSpeedLimit;
    int32_t collisionFlags; ///< of the last controller move
    OrvexEngine::Vector3 velocity;
    OrvexEngine::Vector3 inheritedVelocity; ///< platform velocity taken over on leaving the ground
    OrvexEngine::Vector3 contactPoint;
    OrvexEngine::Vector3 previousContactPoint;
};

struct MotorJumping : QuarnObject
{
    bool jumpEnabled;
    float minJumpHeight;
    float holdExtraHeight;
    float normalAmount;      ///< lean of the jump towards the ground normal
    float steepNormalAmount; ///< the same on too-steep ground
    bool inJump;
    bool jumpHeld;
    float jumpStartTime;
    float jumpPressTime; ///< -100: no pending press
    OrvexEngine::Vector3 jumpDirection;
};

/// What a character keeps of its platform's motion.
enum class PlatformTransfer : int32_t
{
    NoCarry = 0,
    CarryAtStart = 1,  ///< the platform's velocity is added on leaving the ground
    CarryAlways = 2,   ///< and stays part of the wanted horizontal velocity in the air
    FollowAlways = 3,  ///< the character follows the platform even in the air
};

struct MotorPlatform : QuarnObject
{
    bool platformEnabled;
    int32_t transferMode; ///< a PlatformTransfer
    OrvexEngine::Transform* touchedPlatform; ///< hit from above in this step
    OrvexEngine::Transform* currentPlatform; ///< followed
    OrvexEngine::Vector3 localAnchor;        ///< the foot point in the platform's space
    OrvexEngine::Vector3 globalAnchor;
    OrvexEngine::Quaternion localTurn;
    OrvexEngine::Quaternion globalTurn;
    OrvexEngine::Matrix4x4 previousPlatformMatrix;
    OrvexEngine::Vector3 platformVelocity;
    bool platformChanged;
};

struct MotorSliding : QuarnObject
{
    bool slideEnabled;
    float slideSpeed;
    float slideSideControl;
    float slideSpeedControl;
};

struct CharacterMotor : OrvexEngine::MonoBehaviour
{
    bool acceptsInput;
    bool stepInFixedUpdate;
    OrvexEngine::Vector3 moveInput; ///< world space, length 0 to 1
    bool jumpInput;
    MotorMovement* moveSettings;
    MotorJumping* jumpSettings;
    MotorPlatform* platformSettings;
    MotorSliding* slideSettings;
    bool onGround;
    OrvexEngine::Vector3 groundNormal; ///< zero when nothing was hit in the step
    OrvexEngine::Vector3 previousGroundNormal;
    OrvexEngine::Transform* ownTransform;
    OrvexEngine::CharacterController* controller;
};

inline constexpr char kCharacterMotorMenuPath[] = "Character/Character Motor";
/// A jump press is remembered this long.
inline constexpr float kMotorJumpPressBuffer = 0.2f;
/// Ground whose normal's y is at most this is no ground.
inline constexpr float kMotorGroundNormalY = 0.01f;

void CharacterMotor_Awake(CharacterMotor* self);
void CharacterMotor_FixedUpdate(CharacterMotor* self);
void CharacterMotor_Update(CharacterMotor* self);
void CharacterMotor_StepMotor(CharacterMotor* self);
OrvexEngine::Vector3 CharacterMotor_ApplyInput(CharacterMotor* self, OrvexEngine::Vector3 velocity);
OrvexEngine::Vector3 CharacterMotor_ApplyGravityAndJump(CharacterMotor* self, OrvexEngine::Vector3 velocity);
OrvexEngine::Vector3 CharacterMotor_DesiredHorizontalVelocity(CharacterMotor* self);
OrvexEngine::Vector3 CharacterMotor_AlongGround(CharacterMotor* self, OrvexEngine::Vector3 horizontal,
                                                OrvexEngine::Vector3 normal);
float CharacterMotor_SpeedLimitInDirection(CharacterMotor* self, OrvexEngine::Vector3 local);
void CharacterMotor_OnControllerColliderHit(CharacterMotor* self, OrvexEngine::ControllerColliderHit* hit);
bool CharacterMotor_RidesPlatform(CharacterMotor* self);
bool CharacterMotor_GroundTest(CharacterMotor* self);
float CharacterMotor_MaxAcceleration(CharacterMotor* self, bool grounded);
float CharacterMotor_JumpSpeedFor(CharacterMotor* self, float height);
bool CharacterMotor_IsTooSteep(CharacterMotor* self);
bool CharacterMotor_IsSlidingDown(CharacterMotor* self);
bool CharacterMotor_TouchesCeiling(CharacterMotor* self);
void CharacterMotor_PushVelocity(CharacterMotor* self, OrvexEngine::Vector3 velocity);

void DeclareCharacterMotor(QuarnImage* image);
} // namespace Game
