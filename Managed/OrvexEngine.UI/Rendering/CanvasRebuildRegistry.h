#pragma once
// OrvexEngine.UI.CanvasRebuildRegistry: the queues of elements whose layout or graphics must
// be rebuilt, run once each time the canvases are about to render: all layout phases first,
// then the clipping pass, then the render phases, so that layout is final before any mesh
// is built. Each element is queued at most once per queue.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Utility/IndexedCollection.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
enum class CanvasUpdatePhase : int32_t
{
    BeforeLayout = 0,
    Layout = 1,
    AfterLayout = 2,
    BeforeRender = 3,
    LateBeforeRender = 4,
};

/// Interfaces have no instances; the type names the class slot. Slots: Rebuild(phase),
/// get_transform, OnLayoutDone, OnGraphicUpdateDone, IsDestroyed.
struct ICanvasRebuildElement;

void ICanvasRebuildElement_Rebuild(QuarnObject* element, CanvasUpdatePhase phase);
Transform* ICanvasRebuildElement_get_transform(QuarnObject* element);
void ICanvasRebuildElement_OnLayoutDone(QuarnObject* element);
void ICanvasRebuildElement_OnGraphicUpdateDone(QuarnObject* element);
bool ICanvasRebuildElement_IsDestroyed(QuarnObject* element);

struct CanvasRebuildRegistry : QuarnObject
{
    bool m_PerformingLayoutUpdate;
    bool m_PerformingGraphicUpdate;
    IndexedCollectionBase* m_LayoutRebuildQueue;  ///< of ICanvasRebuildElement
    IndexedCollectionBase* m_GraphicRebuildQueue; ///< of ICanvasRebuildElement
};
struct CanvasRebuildRegistryStatics
{
    CanvasRebuildRegistry* s_Instance;
};

/// Created on first use; subscribes RunUpdate to the canvases' will-render event.
CanvasRebuildRegistry* CanvasRebuildRegistry_get_instance();
void CanvasRebuildRegistry_RegisterForLayoutRebuild(QuarnObject* element);
bool CanvasRebuildRegistry_TryRegisterForLayoutRebuild(QuarnObject* element);
/// The element the layout queue took last, or null when it is empty.
QuarnObject* CanvasRebuildRegistry_LastQueuedForLayout();
void CanvasRebuildRegistry_RegisterForGraphicRebuild(QuarnObject* element);
bool CanvasRebuildRegistry_TryRegisterForGraphicRebuild(QuarnObject* element);
/// Completion calls and removal from both queues; each half only logs while it is running.
void CanvasRebuildRegistry_UnregisterForRebuild(QuarnObject* element);
bool CanvasRebuildRegistry_InLayoutRebuild();
bool CanvasRebuildRegistry_InGraphicRebuild();
/// The per-frame update; the will-render event calls it.
void CanvasRebuildRegistry_RunUpdate();

void DeclareCanvasRebuildRegistry(QuarnImage* image);
} // namespace OrvexEngine::UI
