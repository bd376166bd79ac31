/*
 * Drives a camera rig from Update: the rig first moves toward orbitTarget, then input changes
 * pitch, yaw and zoom, the floor probe corrects the pitch, and the clamped values are written to
 * the rig and its camera child. Input handlers change only the stored numbers; Update alone writes
 * the transforms. A set PressFlag stops everything after the follow step, while SetHold switches
 * just the input. Start must find the build root, and Update looks for it again whenever the
 * target is gone.
 */
#include "Managed/Game/World/OrbitCamera.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/PressFlag.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_EditTag(GameLiterals::kTagEdit);
QuarnStringLiteral s_BuildRootTag(GameLiterals::kTagBuildRoot);
QuarnStringLiteral s_RigCamera(GameLiterals::kNameRigCamera);
QuarnStringLiteral s_MouseX(GameLiterals::kAxisMouseX);
QuarnStringLiteral s_MouseY(GameLiterals::kAxisMouseY);

constexpr int32_t kRightMouseButton = 1;
// A finger's drag turns half as fast as the editor's mouse.
constexpr float kTouchTurnScale = 0.5f;

bool Exists(M::Object* object)
{
    return M::Object_op_Implicit(object);
}

// A followFactor of 20 is clamped to 1 in Update, so the rig lands on its target every frame; a
// value below 1 would make it trail. Fields such as turnSpeed and yaw get no value here.
void OrbitCamera_ctor(OrbitCamera* self)
{
    self->followFactor = 20.0f;
    self->canPitch = true;
    self->minZoom = 3.0f;
    self->maxZoom = 20.0f;
    self->maxPitch = 80.0f;
    self->minPitch = -40.0f;
    self->lastPinch = 0.0f;
    self->zoomSpeed = 1.0f;
    self->inputEnabled = true;
}

// A missing build root raises the error at once. A missing press flag object is noticed later, in
// PressFlagSet, and a missing camera child leaves Update with the follow step alone.
void OrbitCamera_Start(OrbitCamera* self)
{
    self->pressFlagObject = M::GameObject_FindGameObjectWithTag(s_EditTag.Get());
    M::GameObject* root = M::GameObject_FindGameObjectWithTag(s_BuildRootTag.Get());
    if (!root)
        quarn_throw_null_reference();
    self->orbitTarget = M::GameObject_get_transform(root);
    self->cameraChild = M::Transform_Find(M::Component_get_transform(self), s_RigCamera.Get());
}

// Dragging changes the angles only while the right button is down, but the wheel zooms at any
// time. The limits on pitch and zoom are applied later, in Update.
void ApplyEditorInput(OrbitCamera* self)
{
    if (M::Input_GetMouseButton(kRightMouseButton))
    {
        const float a = M::Input_GetAxis(s_MouseY.Get());
        // Recorded even while canPitch is false, when the pitch itself stays put.
        self->lastPitchInput = a * self->turnSpeed;
        if (self->canPitch)
            self->pitch += a * self->turnSpeed;
        self->yaw += M::Input_GetAxis(s_MouseX.Get()) * self->turnSpeed;
    }
    self->zoom -= M::Input_get_mouseScrollDelta().y;
}

void ApplyTouchInput(OrbitCamera* self)
{
    const int32_t touches = M::Input_get_touchCount();
    if (touches == 1)
    {
        const M::Touch touch = M::Input_GetTouch(0);
        self->pitch += touch.m_PositionDelta.y * self->turnSpeed * kTouchTurnScale;
        self->yaw += touch.m_PositionDelta.x * self->turnSpeed * kTouchTurnScale;
    }
    else if (touches == 2)
    {
        const M::Touch a = M::Input_GetTouch(0), b = M::Input_GetTouch(1);
        const float dx = a.m_Position.x - b.m_Position.x, dy = a.m_Position.y - b.m_Position.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // The zoom speed depends on time, not on how far the fingers moved: closing them from 200
        // to 180 in a 0.02 second frame at zoomSpeed 1 adds 0.02 to the zoom. An unchanged
        // distance changes nothing.
        if (self->lastPinch > d)
            self->zoom += M::Time_get_deltaTime() * self->zoomSpeed;
        if (self->lastPinch < d)
            self->zoom -= M::Time_get_deltaTime() * self->zoomSpeed;
        self->lastPinch = d;
    }
}

/// Whether the press flag object's PressFlag is set; a missing object or flag raises the
/// null-reference error.
bool PressFlagSet(OrbitCamera* self)
{
    // Looks the component up again when the object was swapped or the cached flag no longer
    // exists. An object without a PressFlag leaves the cache null, so each call searches again and
    // then raises the error.
    if (self->m_PressFlagOwner != self->pressFlagObject || !Exists(self->m_PressFlag))
    {
        self->m_PressFlag = nullptr;
        self->m_PressFlagOwner = self->pressFlagObject;
        if (!self->pressFlagObject)
            quarn_throw_null_reference();
        self->m_PressFlag = M::GameObject_GetComponent<PressFlag>(self->pressFlagObject);
    }
    if (!self->m_PressFlag)
        quarn_throw_null_reference();
    return static_cast<PressFlag*>(self->m_PressFlag)->pressed;
}

// Casts a ray from the camera along its last movement. Each frame that meets a floor within the
// probe distance takes one degree off the pitch and blocks the editor's pitch drag for the next
// frame; any other result allows it again. It must run before Update clamps the pitch, so that the
// correction stays within minPitch.
void ProbeFloor(OrbitCamera* self, M::Vector3 childPosition)
{
    const bool hit = M::Physics_Raycast(childPosition, M::Vector3_Normalize(self->childVelocity), &self->floorHit,
                                        kOrbitFloorProbeDistance);
    // The hit is tested first because floorHit may still hold an older surface when the ray meets
    // nothing.
    if (hit && self->floorHit.m_Normal.y > kOrbitFloorNormalY)
    {
        self->pitch -= 1.0f;
        self->canPitch = false;
    }
    else
        self->canPitch = true;
}
} // namespace

// Also sets followFactor to 1, so the rig jumps to the build root in one step. Update calls this
// when the target no longer exists, and a missing root raises the error.
void OrbitCamera_ResetTarget(OrbitCamera* self)
{
    self->followFactor = 1.0f;
    M::GameObject* root = M::GameObject_FindGameObjectWithTag(s_BuildRootTag.Get());
    if (!root)
        quarn_throw_null_reference();
    self->orbitTarget = M::GameObject_get_transform(root);
}

void OrbitCamera_SetTarget(OrbitCamera* self, M::Transform* target)
{
    self->orbitTarget = target;
}

// Counts up for true and down for false, wrapping 3 to 1 and -3 to -1. Any false turns input off;
// a true turns it on only when the count lands on 0. From 0, two calls with false give -2, the
// next true gives -1 with input still off, and a second true gives 0 and turns it on.
void OrbitCamera_SetHold(OrbitCamera* self, bool hold)
{
    self->holdCount += hold ? 1 : -1;
    if (self->holdCount >= 3)
        self->holdCount = 1;
    else if (self->holdCount < -2)
        self->holdCount = -1;
    if (!hold)
        self->inputEnabled = false;
    else if (self->holdCount == 0)
        self->inputEnabled = true;
}

void OrbitCamera_Update(OrbitCamera* self)
{
    if (!Exists(self->orbitTarget))
    {
        // The new target is followed from the next frame on.
        OrbitCamera_ResetTarget(self);
        return;
    }
    M::Transform* rig = M::Component_get_transform(self);
    // The share of the remaining gap closed this frame: at 0.25 a gap of 8 shrinks to 6.
    const float t = std::clamp(self->followFactor, 0.0f, 1.0f);
    M::Transform_set_position(
        rig, M::Vector3_Lerp(M::Transform_get_position(rig), M::Transform_get_position(self->orbitTarget), t));
    // Without its camera the rig only follows.
    if (!Exists(self->cameraChild))
        return;
    const M::Vector3 childPosition = M::Transform_get_position(self->cameraChild);
    const float frameTime = M::Time_get_deltaTime();
    // A frame without time (the first, or a paused clock) has no velocity to divide.
    self->childVelocity = frameTime > 0.0f
                              ? M::Vector3_op_Division(M::Vector3_op_Subtraction(childPosition, self->lastChildPosition),
                                                       frameTime)
                              : M::Vector3{0, 0, 0};
    // Stored before the press flag can end the update, so the first velocity after a release
    // covers one frame and not the whole press.
    self->lastChildPosition = childPosition;

    if (PressFlagSet(self))
        return;

    // With input off, the probe, the clamps and the transform writes below still run.
    if (self->inputEnabled)
    {
        if (M::Application_get_isEditor())
            ApplyEditorInput(self);
        else
            ApplyTouchInput(self);
    }
    ProbeFloor(self, childPosition);

    // Clamping the stored values, not just the written ones, keeps input from piling up beyond a
    // limit; otherwise a drag back would first have to use up the excess. The yaw has no limit.
    self->pitch = std::clamp(self->pitch, self->minPitch, self->maxPitch);
    M::Transform_set_eulerAngles(rig, M::Vector3{self->pitch, self->yaw, self->roll});
    self->zoom = std::clamp(self->zoom, self->minZoom, self->maxZoom);
    M::Transform_set_localPosition(self->cameraChild, M::Vector3{self->childX, self->childY, self->zoom});
}

// Declares the string literals first, then the class with its fields and methods. A new literal
// used above also belongs in this list.
void DeclareOrbitCamera(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_EditTag, &s_BuildRootTag, &s_RigCamera, &s_MouseX, &s_MouseY})
        literal->Declare();
    QuarnDeclareClass<OrbitCamera>(image, "", "OrbitCamera")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("orbitTarget", &OrbitCamera::orbitTarget)
        .Field("cameraChild", &OrbitCamera::cameraChild)
        .Field("followFactor", &OrbitCamera::followFactor)
        .Field("lastPitchInput", &OrbitCamera::lastPitchInput)
        .Field("canPitch", &OrbitCamera::canPitch)
        .Field("childX", &OrbitCamera::childX)
        .Field("childY", &OrbitCamera::childY)
        .Field("zoom", &OrbitCamera::zoom)
        .Field("minZoom", &OrbitCamera::minZoom)
        .Field("maxZoom", &OrbitCamera::maxZoom)
        .Field("pitch", &OrbitCamera::pitch)
        .Field("yaw", &OrbitCamera::yaw)
        .Field("roll", &OrbitCamera::roll)
        .Field("maxPitch", &OrbitCamera::maxPitch)
        .Field("minPitch", &OrbitCamera::minPitch)
        .Field("turnSpeed", &OrbitCamera::turnSpeed)
        .Field("lastPinch", &OrbitCamera::lastPinch)
        .Field("zoomSpeed", &OrbitCamera::zoomSpeed)
        .Field("inputEnabled", &OrbitCamera::inputEnabled)
        .Field("pressFlagObject", &OrbitCamera::pressFlagObject)
        .Field("childVelocity", &OrbitCamera::childVelocity)
        .Field("lastChildPosition", &OrbitCamera::lastChildPosition)
        .Field("holdCount", &OrbitCamera::holdCount)
        .Field("floorHit", &OrbitCamera::floorHit)
        .Field("m_PressFlag", &OrbitCamera::m_PressFlag, kQuarnFieldPrivate)
        .Field("m_PressFlagOwner", &OrbitCamera::m_PressFlagOwner, kQuarnFieldPrivate)
        .Method(".ctor", &OrbitCamera_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Start", &OrbitCamera_Start, kQuarnMethodPrivate)
        .Method("ResetTarget", &OrbitCamera_ResetTarget)
        .Method("SetTarget", &OrbitCamera_SetTarget)
        .Method("SetHold", &OrbitCamera_SetHold)
        .Method("Update", &OrbitCamera_Update, kQuarnMethodPrivate);
}
} // namespace Game
