#pragma once
// RaycasterRegistry: the enabled raycasters, in the order they were enabled. Raycasters add
// themselves on enable and leave on disable; the event system casts through them in order.
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
/// Appends the raycaster unless the list already holds it.
void RaycasterRegistry_Add(UIRaycaster* raycaster);
/// Removes the raycaster when present.
void RaycasterRegistry_Remove(UIRaycaster* raycaster);
/// The list itself (List<UIRaycaster>).
QuarnList* RaycasterRegistry_get_Raycasters();

void DeclareRaycasterRegistry(QuarnImage* image);
} // namespace OrvexEngine::UI
