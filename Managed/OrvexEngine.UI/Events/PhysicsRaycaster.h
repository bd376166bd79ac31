#pragma once
// OrvexEngine.UI.PhysicsRaycaster: casts its camera's ray through a pointer into the 3-D
// physics scene and reports every collider it hits, nearest first.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"
#include "Managed/OrvexEngine/Camera.h"

namespace OrvexEngine::UI
{
/// cameraDepth without any camera.
constexpr int32_t kNoCameraDepth = 0xFFFFFF;

struct PhysicsRaycaster : UIRaycaster
{
    Camera* m_EventCamera; ///< the camera on the same object, cached
    int32_t m_HitMask;
};

/// The own camera, else the main camera, else null.
Camera* PhysicsRaycaster_get_rayCamera(PhysicsRaycaster* self);
int32_t PhysicsRaycaster_get_effectiveMask(PhysicsRaycaster* self);
int32_t PhysicsRaycaster_get_cameraDepth(PhysicsRaycaster* self);
void PhysicsRaycaster_Cast(PhysicsRaycaster* self, PointerEventRecord* record, QuarnList* results);

void DeclarePhysicsRaycaster(QuarnImage* image);
} // namespace OrvexEngine::UI
