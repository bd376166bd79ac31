/*
 * Draws an outline by handing four diagonal offsets to the mesh filling it shares with Shadow, and
 * adds no state of its own.
 */
#include "Managed/OrvexEngine.UI/Graphics/Outline.h"

#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kOutlineMenuPath[] = "UI/Effects/Outline";
constexpr int32_t kOutlineShifts = 4; ///< the copies drawn before the mesh

void Outline_ctor(Outline* self)
{
    Shadow_ctor(self);
}
} // namespace

void Outline_ModifyMesh(Outline* self, VertexHelper* vh)
{
    // An inactive outline leaves the mesh exactly as it came.
    if (!UIComponent_IsActive(self))
        return;
    const Vector2 d = self->m_EffectDistance;
    // The order decides which copy is drawn over which. A distance of (1, -2) gives (1, -2), (1,
    // 2), (-1, -2) and (-1, 2).
    const Vector2 offsets[kOutlineShifts] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    Shadow_FillShadowedMesh(self, vh, offsets, kOutlineShifts);
}

void DeclareOutline(QuarnImage* image)
{
    QuarnDeclareClass<Outline>(image, "OrvexEngine.UI", "Outline")
        .Parent(QuarnClassOf<Shadow>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kOutlineMenuPath>)
        .Method(".ctor", &Outline_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("ModifyMesh", &Outline_ModifyMesh, kQuarnMethodPublic);
}
} // namespace OrvexEngine::UI
