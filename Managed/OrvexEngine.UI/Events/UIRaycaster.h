#pragma once
// OrvexEngine.UI.UIRaycaster: the base of the components that find what lies under a
// pointer. The hit records name it; its casting comes with the raycasters themselves.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine
{
struct Camera;
}

namespace OrvexEngine::UI
{
struct UIRaycaster : UIComponent
{
};

struct PointerEventRecord;

/// Virtual call of the cast: appends the hits under the record's pointer to results.
void UIRaycaster_Cast(UIRaycaster* self, PointerEventRecord* record, QuarnList* results);
/// Virtual calls of the priorities and the camera a raycaster casts through.
Camera* UIRaycaster_get_rayCamera(UIRaycaster* self);
int32_t UIRaycaster_get_sortOrderPriority(UIRaycaster* self);
int32_t UIRaycaster_get_renderOrderPriority(UIRaycaster* self);

void DeclareUIRaycaster(QuarnImage* image);
} // namespace OrvexEngine::UI
