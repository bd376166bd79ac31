/*
 * Turns the input axes into a move as seen on the screen, lays it onto the character's ground
 * plane and hands it to the CharacterMotor. Update then turns the character a limited step towards
 * that move, using TurnTowards and ProjectOntoPlane. The move is in world space, so turning the
 * character afterwards does not change it.
 */
#include "Managed/Game/Stock/PlatformInputController.h"

#include <algorithm>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Stock/CharacterInput.h"
#include "Managed/Game/Stock/FPSInputController.h"
#include "Managed/Game/Stock/StockShared.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/ScriptAttributes.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;


void PlatformInputController_ctor(PlatformInputController* self)
{
    self->autoRotate = true;
    self->maxTurnSpeed = 360;
}
} // namespace

void PlatformInputController_Awake(PlatformInputController* self)
{
    self->motor = M::Component_GetComponent<CharacterMotor>(self);
}

void PlatformInputController_Update(PlatformInputController* self)
{
    // The vertical axis goes into y, not z: the input starts in the screen plane and is laid down
    // onto the ground further below.
    M::Vector3 d =
        ShapeMoveInput(M::Vector3{M::Input_GetAxis(StockHorizontalAxis()), M::Input_GetAxis(StockVerticalAxis()), 0});
    M::Camera* camera = M::Camera_get_main();
    // Both are needed in each frame, so a scene without a main camera throws here even if the
    // motor is present.
    if (!camera || !self->motor)
        quarn_throw_null_reference();
    M::Transform* view = M::Component_get_transform(camera);
    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 up = M::Transform_get_up(own);
    // For a level camera looking along z, input up (0, 1, 0) stays as it is here, and the next
    // rotation, which takes (0, 0, -1) to (0, 1, 0), turns it into (0, 0, 1). Rotations keep the
    // length, so the input's strength is preserved.
    d = M::Transform_get_rotation(view) * d;
    // Screen-up points away from the camera in the character's ground plane.
    d = M::Quaternion_FromToRotation(-M::Transform_get_forward(view), up) * d;
    self->motor->moveInput = d;
    self->motor->jumpInput = M::Input_GetButton(StockJumpButton());
    if (self->autoRotate && M::Vector3_SqrMagnitude(d) > kPlatformTurnMinSqr)
    {
        M::Vector3 f = PlatformInputController_TurnTowards(self, M::Transform_get_forward(own), d,
                                                           self->maxTurnSpeed * M::Time_get_deltaTime());
        // Takes out any part along up, so the character turns about its own up axis and does not
        // lean into the move.
        f = PlatformInputController_ProjectOntoPlane(self, f, up);
        M::Transform_set_rotation(own, M::Quaternion_LookRotation(f, up));
    }
}

M::Vector3 PlatformInputController_ProjectOntoPlane(PlatformInputController*, M::Vector3 v, M::Vector3 normal)
{
    return v - M::Vector3_Project(v, normal);
}

// The fraction of the angle that fits into maxDegrees drives the Slerp. At 360 degrees per second
// and a frame of 0.02 s the step is 7.2 degrees, so a 90 degree turn gets t = 0.08. The cap at 1
// stops it from turning past the target.
M::Vector3 PlatformInputController_TurnTowards(PlatformInputController*, M::Vector3 from, M::Vector3 to, float maxDegrees)
{
    const float angle = M::Vector3_Angle(from, to);
    // Already facing it: nothing is left to turn.
    const float t = angle > 0 ? std::min(1.0f, maxDegrees / angle) : 1.0f;
    return M::Vector3_Slerp(from, to, t);
}

void DeclarePlatformInputController(QuarnImage* image)
{
    QuarnDeclareClass<PlatformInputController>(image, "", "PlatformInputController")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Attribute(QuarnClassOf<M::AddComponentMenu>, &M::ComponentMenuAt<kPlatformInputControllerMenuPath>)
        .Attribute(QuarnClassOf<M::NeedsComponentsAttribute>, &NeedsCharacterMotor)
        .Field("autoRotate", &PlatformInputController::autoRotate)
        .Field("maxTurnSpeed", &PlatformInputController::maxTurnSpeed)
        .Field("motor", &PlatformInputController::motor)
        .Method(".ctor", &PlatformInputController_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Awake", &PlatformInputController_Awake, kQuarnMethodPrivate)
        .Method("Update", &PlatformInputController_Update, kQuarnMethodPrivate)
        .Method("ProjectOntoPlane", &PlatformInputController_ProjectOntoPlane)
        .Method("TurnTowards", &PlatformInputController_TurnTowards);
}
} // namespace Game
