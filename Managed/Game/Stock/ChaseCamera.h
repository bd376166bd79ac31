#pragma once
// ChaseCamera: follows a ThirdPersonWalker from behind. Yaw and height are smoothed, a button
// snaps the camera behind the character, walking backwards swings it around, and the view
// tilts so that the character's head stays below a screen height.
#include "Managed/Game/Stock/ThirdPersonWalker.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct ChaseCamera : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* viewTransform; ///< the camera's
    OrvexEngine::Transform* followed;
    float followDistance;
    float followHeight;
    float turnLag;
    float turnMaxSpeed;
    float heightLag;
    float snapLag;
    float snapTurnMaxSpeed;
    float headScreenLimit; ///< viewport height the head must stay below
    float holdTimeout;
    OrvexEngine::Vector3 headLift;         ///< from the followed position to the head
    OrvexEngine::Vector3 bodyCentreOffset; ///< from the followed position to the body's centre
    float heightRate;
    float angleRate;
    bool snapping;
    ThirdPersonWalker* walker;
    float goalHeight;
};

/// Snapping ends this close to behind, in degrees.
inline constexpr float kChaseSnapDoneDegrees = 3;
/// Walking backwards with the camera this far off swings it around.
inline constexpr float kChaseTurnAroundDegrees = 160;

void ChaseCamera_Awake(ChaseCamera* self);
void ChaseCamera_LateUpdate(ChaseCamera* self);
void ChaseCamera_Follow(ChaseCamera* self);
void ChaseCamera_SnapNow(ChaseCamera* self);
void ChaseCamera_AimAt(ChaseCamera* self, OrvexEngine::Vector3 centre, OrvexEngine::Vector3 head);
float ChaseCamera_AngleGap(ChaseCamera* self, float a, float b);
void ChaseCamera_DrawDebugLine(ChaseCamera* self);

void DeclareChaseCamera(QuarnImage* image);
} // namespace Game
