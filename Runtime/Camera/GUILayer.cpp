/*
 * Draws and hit-tests the global GUI elements for the camera on the same game object. Render first
 * brings the list up to date, then resolves its instance IDs to pointers, sorts them and draws
 * those the culling mask lets through. HitTest walks the same list without applying the queue, so
 * its answer can lag until the next Render. Both read depth through LocalZ and skip IDs that no
 * longer resolve to a GUIElement.
 */
#include "Runtime/Camera/GUILayer.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(GUILayer, Behaviour)

namespace
{
// Layer 2 ("Ignore Raycast") is drawn but never hit.
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

GUIElement* ResolveElement(int32_t instanceID)
{
    Object* object = InstanceIDToObjectOrLoad(instanceID);
    return object && object->IsDerivedFrom(ClassID(GUIElement)) ? static_cast<GUIElement*>(object) : nullptr;
}

float LocalZ(const GUIElement& element)
{
    const Transform* transform = element.GetGameObject().GetTransformPtr();
    return transform ? transform->GetLocalPosition().z : 0.0f;
}
} // namespace

GUILayer::GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

void GUILayer::Render()
{
    GUIElementList* list = GetGUIElementListPtr();
    if (!list)
        return;
    // Must come before the empty check: a first element is only in the queue until this call.
    list->ApplyPendingChanges();
    if (list->GetElements().empty())
        return;
    Camera* camera = FindCameraOfGameObject(*this);
    if (!camera)
        return;

    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    elements.reserve(list->GetElements().size());
    for (int32_t id : list->GetElements())
        if (GUIElement* element = ResolveElement(id))
            elements.push_back(element);
    // Ascending z draws the greatest last, on top, which agrees with HitTest picking the greatest.
    std::sort(elements.begin(), elements.end(),
              [](const GUIElement* a, const GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });

    const uint32_t cullingMask = camera->GetCullingMask();
    const Rectf pixelRect = camera->GetScreenViewportRect();
    GfxDevice& device = GetGfxDevice();
    // Saved and put back after the loop, so that drawing the GUI leaves the device's sRGB write
    // state as it found it.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if (element->GetGameObject().GetLayerMask() & cullingMask)
            element->RenderGUIElement(pixelRect);
    device.SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = FindCameraOfGameObject(*this);
    GUIElementList* list = GetGUIElementListPtr();
    if (!camera || !list)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // Written as a negated range test so that a NaN coordinate is rejected too.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen ? float(screen->GetWidth()) : 0.0f;
    const float height = screen ? float(screen->GetHeight()) : 0.0f;
    // Viewport fractions become screen pixels: 0.5 across an 800-pixel-wide screen gives 400.
    const Vector2f p(viewport.x * width, viewport.y * height);

    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreRaycastLayerBit;
    const Rectf pixelRect = camera->GetScreenViewportRect();
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (int32_t id : list->GetElements())
    {
        GUIElement* element = ResolveElement(id);
        if (!element || (element->GetGameObject().GetLayerMask() & mask) == 0)
            continue;
        const Rectf r = element->GetScreenRect(pixelRect);
        // Right and top edges are exclusive: x 10 with width 20 takes 10 up to but not including
        // 30, so adjoining rectangles never share a point.
        if (!(r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height))
            continue;
        const float z = LocalZ(*element);
        // IDs arrive in ascending order and only a strictly greater z replaces the best, which
        // settles ties. The null test lets a first hit with negative z count.
        if (!best || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void InitializeClass_GUILayer()
{
    CreateGUIElementList();
}

void CleanupClass_GUILayer()
{
    DestroyGUIElementList();
}
