/*
 * Turns a pointer position into a sorted run of physics hits appended to a caller's list. The cast
 * resolves a camera first, then builds a ray from it, limits the ray by the clip planes and the
 * combined layer mask, and sorts what comes back before converting each entry. The mask and depth
 * getters resolve the camera the same way and have fixed answers when there is none. The last
 * function registers the class with the runtime.
 */
#include "Managed/OrvexEngine.UI/Events/PhysicsRaycaster.h"

#include <algorithm>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kPhysicsRaycasterMenu[] = "Event/Physics Raycaster";

void PhysicsRaycaster_ctor(PhysicsRaycaster* self)
{
    // All 32 bits set, so until a mask is assigned the camera's culling mask alone decides.
    self->m_HitMask = -1;
}
int32_t GetHitMask(PhysicsRaycaster* self)
{
    return self->m_HitMask;
}
void SetHitMask(PhysicsRaycaster* self, int32_t value)
{
    self->m_HitMask = value;
}
} // namespace

Camera* PhysicsRaycaster_get_rayCamera(PhysicsRaycaster* self)
{
    // Only a camera on the same object is cached; the main camera is looked up again on each call
    // that needs it, so a change of main camera is followed.
    if (IsNullObject(self->m_EventCamera))
        self->m_EventCamera = Component_GetComponent<Camera>(self);
    return self->m_EventCamera ? self->m_EventCamera : Camera_get_main();
}

int32_t PhysicsRaycaster_get_effectiveMask(PhysicsRaycaster* self)
{
    Camera* camera = PhysicsRaycaster_get_rayCamera(self);
    // A layer must be in both masks: culling 0b0110 with hit mask 0b0011 leaves 0b0010.
    return IsNullObject(camera) ? -1 : Camera_get_cullingMask(camera) & self->m_HitMask;
}

int32_t PhysicsRaycaster_get_cameraDepth(PhysicsRaycaster* self)
{
    Camera* camera = PhysicsRaycaster_get_rayCamera(self);
    // The cast drops the fraction, so depths 1.2 and 1.9 both give 1.
    return IsNullObject(camera) ? kNoCameraDepth : int32_t(Camera_get_depth(camera));
}

void PhysicsRaycaster_Cast(PhysicsRaycaster* self, PointerEventRecord* record, QuarnList* results)
{
    Camera* camera = PhysicsRaycaster_get_rayCamera(self);
    if (IsNullObject(camera))
        return;
    const Vector2 position = record->position;
    const Ray ray = Camera_ScreenPointToRay(camera, Vector3{position.x, position.y, 0});
    // Clip planes at 0.5 and 100 give a length of 99.5.
    const float length = Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera);
    QuarnArray* found = Physics_RaycastAll(ray, length, PhysicsRaycaster_get_effectiveMask(self));
    const int32_t count = found ? int32_t(quarn_array_length(found)) : 0;
    RaycastHit* hits = count ? found->Data<RaycastHit>() : nullptr;
    // Sorts the returned array in place; hits at equal distance have no guaranteed order.
    if (count > 1)
        std::sort(hits, hits + count,
                  [](const RaycastHit& a, const RaycastHit& b) { return a.m_Distance < b.m_Distance; });
    for (int32_t i = 0; i < count; ++i)
    {
        UIRaycastHit hit{};
        hit.m_GameObject = Component_get_gameObject(hits[i].m_Collider);
        hit.raycaster = self;
        hit.distance = hits[i].m_Distance;
        // Read before the append, so numbering continues after hits already in the list: with
        // three present, the first here gets 3.
        hit.index = float(results->size);
        hit.worldPosition = hits[i].m_Point;
        hit.worldNormal = hits[i].m_Normal;
        hit.screenPoint = position;
        ListAppend(results, hit);
    }
}

void DeclarePhysicsRaycaster(QuarnImage* image)
{
    const uint32_t hidden = kQuarnFieldPrivate;
    // Cast gets an explicit signature because QuarnList* alone does not tell the element type.
    QuarnDeclareClass<PhysicsRaycaster>(image, "OrvexEngine.UI", "PhysicsRaycaster")
        .Parent(QuarnClassOf<UIRaycaster>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kPhysicsRaycasterMenu>)
        .Field("m_EventCamera", &PhysicsRaycaster::m_EventCamera, hidden)
        .Field("m_HitMask", &PhysicsRaycaster::m_HitMask, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &PhysicsRaycaster_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_hitMask", &GetHitMask)
        .Method("set_hitMask", &SetHitMask)
        .Method("get_effectiveMask", &PhysicsRaycaster_get_effectiveMask)
        .Method("get_cameraDepth", &PhysicsRaycaster_get_cameraDepth)
        .AddMethod("Cast",
                   ClosedTypeSignature(&PhysicsRaycaster_Cast, true, QuarnTypeRef{},
                                       {QuarnTypeRefOf<PointerEventRecord*>(),
                                        QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UIRaycastHit>))}),
                   kQuarnMethodPublic | kQuarnMethodVirtual)
        .Virtual("get_rayCamera", &PhysicsRaycaster_get_rayCamera);
}
} // namespace OrvexEngine::UI
