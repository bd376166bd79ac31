#pragma once
// OrvexEngine.CanvasGroup: alpha and interaction flags the native canvas hands to a sub-tree.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Camera;

struct CanvasGroup : Behaviour
{
};

float CanvasGroup_get_alpha(CanvasGroup* self);
void CanvasGroup_set_alpha(CanvasGroup* self, float value);
bool CanvasGroup_get_interactable(CanvasGroup* self);
bool CanvasGroup_get_blocksRaycasts(CanvasGroup* self);
bool CanvasGroup_get_ignoreParentGroups(CanvasGroup* self);
/// Both arguments are ignored: a group accepts a raycast wherever it blocks raycasts.
bool CanvasGroup_IsRaycastLocationAccepted(CanvasGroup* self, Vector2 screenPoint, Camera* eventCamera);

void DeclareCanvasGroup(QuarnImage* image);
} // namespace OrvexEngine
