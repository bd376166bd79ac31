/*
 * Keeps a view transform behind a walking character, using the position, yaw and flags that the
 * walker holds. Awake measures the body once and runs SnapNow; after that LateUpdate calls Follow,
 * which smooths yaw and height, moves the view and leaves its rotation to AimAt. The position must
 * be set before AimAt, because the aim is taken from where the view stands. angleRate and
 * heightRate carry the smoothing speed from one frame to the next, and both turn modes share
 * angleRate.
 */
#include "Managed/Game/Stock/ChaseCamera.h"

#include <cmath>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Stock/StockShared.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_Snap(GameLiterals::kButtonSnap);
QuarnStringLiteral s_NoCamera(GameLiterals::kLogChaseNoCamera);
QuarnStringLiteral s_NoWalker(GameLiterals::kLogChaseNoWalker);

// A jump keeps the camera's goal height unless the body rises this far above it.
constexpr float kJumpHeightSlack = 5;

// The huge goalHeight lies above a real goal, so a first Follow in the middle of a jump takes the
// measured height instead of holding an unset one.
void ChaseCamera_ctor(ChaseCamera* self)
{
    self->followDistance = 7.0f;
    self->followHeight = 3.0f;
    self->turnLag = 0.3f;
    self->turnMaxSpeed = 15;
    self->heightLag = 0.3f;
    self->snapLag = 0.2f;
    self->snapTurnMaxSpeed = 720;
    self->headScreenLimit = 0.75f;
    self->holdTimeout = 0.2f;
    self->goalHeight = 100000;
}

// Tested on each use, because a view transform that was there in Awake can be destroyed later;
// Follow then throws instead of moving nothing.
M::Transform* View(ChaseCamera* self)
{
    if (!StockExists(self->viewTransform))
        quarn_throw_null_reference();
    return self->viewTransform;
}

// The direction is normalised first, so distance counts world units whatever length the ray's
// direction has.
M::Vector3 PointAlong(const M::Ray& ray, float distance)
{
    return ray.m_Origin + M::Vector3_Normalize(ray.m_Direction) * distance;
}

// fmod keeps the sign of its input, so a negative remainder is lifted by one turn: -90 gives 270,
// and 450 gives 90.
float Wrap360(float a)
{
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}
} // namespace

void ChaseCamera_Awake(ChaseCamera* self)
{
    if (!StockExists(self->viewTransform))
        if (M::Camera* main = M::Camera_get_main())
            self->viewTransform = M::Component_get_transform(main);
    // Tested again after the fallback to the main camera. With neither, the component turns itself
    // off before followed and walker are set.
    if (!StockExists(self->viewTransform))
    {
        M::Debug_Log(s_NoCamera.Get());
        M::Behaviour_set_enabled(self, false);
        return;
    }
    self->followed = M::Component_get_transform(self);
    self->walker = M::Component_GetComponent<ThirdPersonWalker>(self);
    if (self->walker)
    {
        auto* body = M::Component_GetComponent<M::CharacterController>(self);
        if (!body)
            quarn_throw_null_reference();
        M::Bounds bounds = M::Collider_get_bounds(body);
        const M::Vector3 at = M::Transform_get_position(self->followed);
        // Both offsets are taken once, relative to the position. With the bounds' centre 1 above
        // it and their top at 2, bodyCentreOffset.y is 1 and headLift.y is 2, while x and z are
        // the same in both.
        self->bodyCentreOffset = M::Bounds_get_center(&bounds) - at;
        self->headLift = self->bodyCentreOffset;
        self->headLift.y = M::Bounds_get_max(&bounds).y - at.y;
    }
    else
        M::Debug_Log(s_NoWalker.Get());
    ChaseCamera_SnapNow(self);
}

void ChaseCamera_LateUpdate(ChaseCamera* self)
{
    ChaseCamera_Follow(self);
}

void ChaseCamera_Follow(ChaseCamera* self)
{
    // Without a walker the component stays enabled but leaves the view where it is.
    if (!self->walker)
        return;
    M::Transform* view = View(self);
    const M::Vector3 at = M::Transform_get_position(self->followed);
    const M::Vector3 centre = at + self->bodyCentreOffset;
    const M::Vector3 head = at + self->headLift;
    float target = M::Transform_get_eulerAngles(self->followed).y;
    float current = M::Transform_get_eulerAngles(view).y;

    if (M::Input_GetButton(s_Snap.Get()))
        self->snapping = true;
    if (self->snapping)
    {
        // The gap is taken before this frame's step, so the frame that ends the snap still turns
        // with the snap settings.
        if (ChaseCamera_AngleGap(self, current, target) < kChaseSnapDoneDegrees)
            self->snapping = false;
        current = M::Mathf_SmoothDampAngle(current, target, &self->angleRate, self->snapLag, self->snapTurnMaxSpeed);
    }
    else
    {
        // The camera holds still while the move state keeps changing.
        if (self->walker->cameraHoldTime < self->holdTimeout)
            target = current;
        // A character walking towards the camera does not drag it round. With the camera at yaw 0
        // and the character at 180, the target becomes 360, which is the camera's own yaw again.
        // After a hold the gap is 0, so this does not apply.
        if (ChaseCamera_AngleGap(self, current, target) > kChaseTurnAroundDegrees && self->walker->backingUp)
            target += 180;
        current = M::Mathf_SmoothDampAngle(current, target, &self->angleRate, self->turnLag, self->turnMaxSpeed);
    }

    const float g = centre.y + self->followHeight;
    if (self->walker->inJump)
    {
        // With a goal of 4, a jump that lifts g to 5.5 leaves the goal at 4, while 9.5 replaces
        // it. A lower g is taken at once, so the camera follows a jump down from a ledge.
        if (g < self->goalHeight || g - self->goalHeight > kJumpHeightSlack)
            self->goalHeight = g;
    }
    else
        self->goalHeight = g;
    const float h = M::Mathf_SmoothDamp(M::Transform_get_position(view).y, self->goalHeight, &self->heightRate,
                                        self->heightLag);

    M::Vector3 place = centre + M::Quaternion_Euler(0, current, 0) * M::Vector3{0, 0, -1} * self->followDistance;
    // The orbit sets x and z; the height comes from the smoothing alone.
    place.y = h;
    M::Transform_set_position(view, place);
    ChaseCamera_AimAt(self, centre, head);
}

void ChaseCamera_AimAt(ChaseCamera* self, M::Vector3 centre, M::Vector3)
{
    M::Transform* view = View(self);
    const M::Vector3 o = centre - M::Transform_get_position(view);
    const M::Quaternion yaw = M::Quaternion_LookRotation(M::Vector3{o.x, 0, o.z});
    // The pitch depends on the two settings, not on the view's smoothed height, so it stays steady
    // during a jump. A distance of 7 and a height of 3 look down by about 23 degrees.
    const M::Vector3 rel = M::Vector3{0, 0, 1} * self->followDistance + M::Vector3{0, -1, 0} * self->followHeight;
    M::Transform_set_rotation(view, yaw * M::Quaternion_LookRotation(rel));

    auto* camera = M::Component_GetComponent<M::Camera>(view);
    if (!camera)
        quarn_throw_null_reference();
    // The rays follow the view's rotation, so they are taken after it has been set above.
    const M::Ray middle = M::Camera_ViewportPointToRay(camera, M::Vector3{0.5f, 0.5f, 1});
    const M::Ray limit = M::Camera_ViewportPointToRay(camera, M::Vector3{0.5f, self->headScreenLimit, 1});
    const M::Vector3 pc = PointAlong(middle, self->followDistance);
    const M::Vector3 pt = PointAlong(limit, self->followDistance);
    const float a = M::Vector3_Angle(middle.m_Direction, limit.m_Direction);
    // Both rays at one height leave no tilt to measure.
    if (pc.y == pt.y)
        return;
    // Turns the centre's height above the middle ray into degrees. With pc.y 1, pt.y 3 and a 20, a
    // centre at 2 gives 10, which is within the limit; a centre at 4 gives 30, so the view tilts
    // up by the 10 in excess.
    const float extra = (pc.y - centre.y) * (a / (pc.y - pt.y));
    if (extra < a)
        return;
    M::Transform_set_rotation(view, M::Transform_get_rotation(view) * M::Quaternion_Euler(-(extra - a), 0, 0));
}

float ChaseCamera_AngleGap(ChaseCamera*, float a, float b)
{
    return std::fabs(Wrap360(b) - Wrap360(a));
}

// Runs one Follow with lags of a millisecond and then puts the configured values back. The
// snapping flag is not put back: if the gap was still too wide, later frames finish the turn with
// the normal snap settings.
void ChaseCamera_SnapNow(ChaseCamera* self)
{
    const float heightLag = self->heightLag, snapLag = self->snapLag, snapMax = self->snapTurnMaxSpeed;
    self->heightLag = 0.001f;
    self->snapLag = 0.001f;
    self->snapTurnMaxSpeed = 10000;
    self->snapping = true;
    ChaseCamera_Follow(self);
    self->heightLag = heightLag;
    self->snapLag = snapLag;
    self->snapTurnMaxSpeed = snapMax;
}

// Needs followed, which Awake sets once a view transform has been found.
void ChaseCamera_DrawDebugLine(ChaseCamera* self)
{
    const M::Vector3 at = M::Transform_get_position(self->followed);
    M::Debug_DrawLine(at, at + self->headLift);
}

namespace
{
M::Vector3 ChaseCamera_BodyCentreOffset(ChaseCamera* self)
{
    return self->bodyCentreOffset;
}
} // namespace

void DeclareChaseCamera(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_Snap, &s_NoCamera, &s_NoWalker})
        literal->Declare();
    QuarnDeclareClass<ChaseCamera>(image, "", "ChaseCamera")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("viewTransform", &ChaseCamera::viewTransform)
        .Field("followed", &ChaseCamera::followed, kQuarnFieldPrivate)
        .Field("followDistance", &ChaseCamera::followDistance)
        .Field("followHeight", &ChaseCamera::followHeight)
        .Field("turnLag", &ChaseCamera::turnLag)
        .Field("turnMaxSpeed", &ChaseCamera::turnMaxSpeed)
        .Field("heightLag", &ChaseCamera::heightLag)
        .Field("snapLag", &ChaseCamera::snapLag)
        .Field("snapTurnMaxSpeed", &ChaseCamera::snapTurnMaxSpeed)
        .Field("headScreenLimit", &ChaseCamera::headScreenLimit)
        .Field("holdTimeout", &ChaseCamera::holdTimeout)
        .Field("headLift", &ChaseCamera::headLift, kQuarnFieldPrivate)
        .Field("bodyCentreOffset", &ChaseCamera::bodyCentreOffset, kQuarnFieldPrivate)
        .Field("heightRate", &ChaseCamera::heightRate, kQuarnFieldPrivate)
        .Field("angleRate", &ChaseCamera::angleRate, kQuarnFieldPrivate)
        .Field("snapping", &ChaseCamera::snapping, kQuarnFieldPrivate)
        .Field("walker", &ChaseCamera::walker, kQuarnFieldPrivate)
        .Field("goalHeight", &ChaseCamera::goalHeight, kQuarnFieldPrivate)
        .Method(".ctor", &ChaseCamera_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Awake", &ChaseCamera_Awake, kQuarnMethodPrivate)
        .Method("LateUpdate", &ChaseCamera_LateUpdate, kQuarnMethodPrivate)
        .Method("Follow", &ChaseCamera_Follow)
        .Method("SnapNow", &ChaseCamera_SnapNow)
        .Method("AimAt", &ChaseCamera_AimAt)
        .Method("AngleGap", &ChaseCamera_AngleGap)
        .Method("DrawDebugLine", &ChaseCamera_DrawDebugLine)
        .Method("BodyCentreOffset", &ChaseCamera_BodyCentreOffset);
}
} // namespace Game
