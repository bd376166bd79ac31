/*
 * Forwards the line's point count and point positions to the engine and registers LineRenderer as
 * a child of Renderer. A public call passes through a private INTERNAL_CALL_ function, which
 * fetches the bound engine function from its accessor and invokes it. Both layers are registered,
 * the inner one as private static methods.
 */
#include "Managed/OrvexEngine/LineRenderer.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_LINE_RENDERER_INTERNAL_CALLS(X)                                                                \
    X(InternalCallSetVertexCount,                                                                            \
      "OrvexEngine.LineRenderer::INTERNAL_CALL_SetVertexCount(OrvexEngine.LineRenderer,System.Int32)",       \
      void (*)(LineRenderer*, int32_t))                                                                      \
    X(InternalCallSetPosition,                                                                               \
      "OrvexEngine.LineRenderer::INTERNAL_CALL_SetPosition(OrvexEngine.LineRenderer,System.Int32,"           \
      "OrvexEngine.Vector3&)",                                                                               \
      void (*)(LineRenderer*, int32_t, Vector3*))

namespace
{
// Expands each table row into an accessor function. In InternalCallSetPosition()(self, index,
// position), the first parentheses obtain the engine function and the second call it.
ORVEX_LINE_RENDERER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_CALL_SetVertexCount(LineRenderer* self, int32_t count) { InternalCallSetVertexCount()(self, count); }
// The position is a pointer because the engine signature ends in Vector3&, a by-reference
// parameter.
void INTERNAL_CALL_SetPosition(LineRenderer* self, int32_t index, Vector3* position)
{
    InternalCallSetPosition()(self, index, position);
}
} // namespace

void LineRenderer_SetVertexCount(LineRenderer* self, int32_t count) { INTERNAL_CALL_SetVertexCount(self, count); }
void LineRenderer_SetPosition(LineRenderer* self, int32_t index, Vector3 position)
{
    // The address is that of the by-value parameter, which lives until this function returns. The
    // caller's own vector is out of the engine's reach.
    INTERNAL_CALL_SetPosition(self, index, &position);
}

void DeclareLineRenderer(QuarnImage* image)
{
    QuarnDeclareClass<LineRenderer>(image, "OrvexEngine", "LineRenderer")
        .Parent(QuarnClassOf<Renderer>)
        .Method("SetVertexCount", &LineRenderer_SetVertexCount)
        .Method("SetPosition", &LineRenderer_SetPosition)
        .StaticMethod("INTERNAL_CALL_SetVertexCount", &INTERNAL_CALL_SetVertexCount, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_SetPosition", &INTERNAL_CALL_SetPosition, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
