/*
 * Rewrites a mesh in place so that each vertex carries its own x and y position in uv1, leaving
 * the number and order of vertices alone.
 */
#include "Managed/OrvexEngine.UI/Graphics/PositionAsUV1.h"

#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kPositionAsUV1MenuPath[] = "UI/Effects/Position As UV1";

void PositionAsUV1_ctor(PositionAsUV1*) {}
} // namespace

void PositionAsUV1_ModifyMesh(PositionAsUV1*, VertexHelper* vh)
{
    // Taken once, as the loop replaces vertices and adds none; an empty mesh is left as it is.
    const int32_t count = VertexHelper_get_currentVertCount(vh);
    for (int32_t i = 0; i < count; ++i)
    {
        UIVertex v{};
        // The whole vertex is read first because the whole vertex is written back: colour, normal
        // and the other channels would otherwise be lost. Position z is not stored.
        VertexHelper_PopulateUIVertex(vh, &v, i);
        v.uv1 = Vector2{v.position.x, v.position.y};
        VertexHelper_SetUIVertex(vh, v, i);
    }
}

void DeclarePositionAsUV1(QuarnImage* image)
{
    QuarnDeclareClass<PositionAsUV1>(image, "OrvexEngine.UI", "PositionAsUV1")
        .Parent(QuarnClassOf<BaseMeshEffect>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kPositionAsUV1MenuPath>)
        .Method(".ctor", &PositionAsUV1_ctor,
                kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("ModifyMesh", &PositionAsUV1_ModifyMesh, kQuarnMethodPublic);
}
} // namespace OrvexEngine::UI
