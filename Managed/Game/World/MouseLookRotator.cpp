/*
 * Turns an object by mouse movement, in one of three modes chosen by axes. Horizontal-only mode
 * adds a relative turn and leaves the other angles alone. The other modes set the angles outright:
 * yaw is read from the transform, while pitch is kept in rotationY, where TurnPitch adds to it and
 * limits it.
 */
#include "Managed/Game/World/MouseLookRotator.h"

#include <algorithm>

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_LookAxisX(GameLiterals::kAxisMouseX);
QuarnStringLiteral s_LookAxisY(GameLiterals::kAxisMouseY);

enum : int32_t
{
    kBothAxes = 0,
    kHorizontalOnly = 1,
    kVerticalOnly = 2,
};

void MouseLookRotator_ctor(MouseLookRotator* self)
{
    self->sensitivityX = 15.0f;
    self->sensitivityY = 15.0f;
    self->minimumX = -360.0f;
    self->maximumX = 360.0f;
    self->minimumY = -60.0f;
    self->maximumY = 60.0f;
}

void MouseLookRotator_Start(MouseLookRotator* self)
{
    // Keeps physics from turning the body against the mouse; an object without a body needs
    // nothing.
    if (M::Rigidbody* body = M::Component_GetComponent<M::Rigidbody>(self))
        M::Rigidbody_set_freezeRotation(body, true);
}

void TurnPitch(MouseLookRotator* self)
{
    self->rotationY += M::Input_GetAxis(s_LookAxisY.Get()) * self->sensitivityY;
    // The stored value itself is limited, so pushing past the end builds up no excess: 55 plus 15
    // becomes 60, and a movement back of 3 gives 57 at once. minimumY must not exceed maximumY, or
    // std::clamp is undefined.
    self->rotationY = std::clamp(self->rotationY, self->minimumY, self->maximumY);
}

void MouseLookRotator_Update(MouseLookRotator* self)
{
    M::Transform* transform = M::Component_get_transform(self);
    if (self->axes == kHorizontalOnly)
    {
        M::Transform_Rotate(transform, M::Vector3{0, M::Input_GetAxis(s_LookAxisX.Get()) * self->sensitivityX, 0});
        return;
    }
    float y = M::Transform_get_localEulerAngles(transform).y;
    // A value of axes other than the two single modes turns both ways.
    if (self->axes != kVerticalOnly)
        y += M::Input_GetAxis(s_LookAxisX.Get()) * self->sensitivityX;
    TurnPitch(self);
    // The pitch is negated to turn a positive mouse axis into a negative x rotation, and the zero
    // z removes any roll.
    M::Transform_set_localEulerAngles(transform, M::Vector3{-self->rotationY, y, 0});
}
} // namespace

void DeclareMouseLookRotator(QuarnImage* image)
{
    s_LookAxisX.Declare();
    s_LookAxisY.Declare();
    QuarnDeclareClass<MouseLookRotator>(image, "", "MouseLookRotator")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("axes", &MouseLookRotator::axes)
        .Field("sensitivityX", &MouseLookRotator::sensitivityX)
        .Field("sensitivityY", &MouseLookRotator::sensitivityY)
        .Field("minimumX", &MouseLookRotator::minimumX)
        .Field("maximumX", &MouseLookRotator::maximumX)
        .Field("minimumY", &MouseLookRotator::minimumY)
        .Field("maximumY", &MouseLookRotator::maximumY)
        .Field("rotationY", &MouseLookRotator::rotationY)
        .Method(".ctor", &MouseLookRotator_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Start", &MouseLookRotator_Start, kQuarnMethodPrivate)
        .Method("Update", &MouseLookRotator_Update, kQuarnMethodPrivate);
}
} // namespace Game
