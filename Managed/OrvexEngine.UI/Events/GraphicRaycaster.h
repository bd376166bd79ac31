#pragma once
// OrvexEngine.UI.GraphicRaycaster: finds the graphics of its canvas under a pointer, deepest
// first, optionally stopped by 2-D or 3-D colliders in front of a camera or world canvas.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace OrvexEngine::UI
{
enum class BlockingKind : int32_t
{
    None = 0,
    Colliders2D = 1,
    Colliders3D = 2,
    All = 3,
};

struct GraphicRaycaster : UIRaycaster
{
    bool m_IgnoreReversedGraphics;
    int32_t m_BlockingObjects; ///< a BlockingKind
    int32_t m_BlockerMask;
    Canvas* m_Canvas;
    QuarnList* m_GraphicHits; ///< List<Graphic>, reused per cast
};

Canvas* GraphicRaycaster_get_canvas(GraphicRaycaster* self);
int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self);
int32_t GraphicRaycaster_get_renderOrderPriority(GraphicRaycaster* self);
Camera* GraphicRaycaster_get_rayCamera(GraphicRaycaster* self);
void GraphicRaycaster_Cast(GraphicRaycaster* self, PointerEventRecord* record, QuarnList* results);
/// The canvas's drawn raycast targets under the point, appended to graphics deepest first.
void GraphicRaycaster_CollectGraphicHits(Canvas* canvas, Camera* camera, Vector2 point, QuarnList* graphics);

void DeclareGraphicRaycaster(QuarnImage* image);
} // namespace OrvexEngine::UI
