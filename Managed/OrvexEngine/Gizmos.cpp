/*
 * Passes debug lines, boxes and a colour to native code in two layers. The public functions take
 * their vectors and colour by value and hand the addresses of those copies to the INTERNAL_
 * functions, which call the native entries through the accessors made from the table.
 */
#include "Managed/OrvexEngine/Gizmos.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GIZMOS_INTERNAL_CALLS(X)                                                                       \
    X(InternalCallDrawLine, "OrvexEngine.Gizmos::INTERNAL_CALL_DrawLine(OrvexEngine.Vector3&,OrvexEngine.Vector3&)", \
      void (*)(Vector3*, Vector3*))                                                                          \
    X(InternalCallDrawCube, "OrvexEngine.Gizmos::INTERNAL_CALL_DrawCube(OrvexEngine.Vector3&,OrvexEngine.Vector3&)", \
      void (*)(Vector3*, Vector3*))                                                                          \
    X(InternalSetColor, "OrvexEngine.Gizmos::INTERNAL_set_color(OrvexEngine.Color&)", void (*)(Color*))

namespace
{
ORVEX_GIZMOS_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_CALL_DrawLine(Vector3* from, Vector3* to) { InternalCallDrawLine()(from, to); }
void INTERNAL_CALL_DrawCube(Vector3* center, Vector3* size) { InternalCallDrawCube()(center, size); }
void INTERNAL_set_color(Color* value) { InternalSetColor()(value); }
} // namespace

// from and to are this call's own copies, so native code cannot change the caller's vectors
// through them, and the addresses are good only until the function returns.
void Gizmos_DrawLine(Vector3 from, Vector3 to) { INTERNAL_CALL_DrawLine(&from, &to); }
void Gizmos_DrawCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawCube(&center, &size); }
void Gizmos_set_color(Color value) { INTERNAL_set_color(&value); }

// Both layers are declared under their own names: the by-value functions openly, the by-address
// ones as private.
void DeclareGizmos(QuarnImage* image)
{
    QuarnDeclareClass<Gizmos>(image, "OrvexEngine", "Gizmos")
        .StaticMethod("DrawLine", &Gizmos_DrawLine)
        .StaticMethod("DrawCube", &Gizmos_DrawCube)
        .StaticMethod("set_color", &Gizmos_set_color)
        .StaticMethod("INTERNAL_CALL_DrawLine", &INTERNAL_CALL_DrawLine, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_DrawCube", &INTERNAL_CALL_DrawCube, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_set_color", &INTERNAL_set_color, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
