/*
 * Registers the vertex type and fills its shared defaults. The static constructor writes the
 * statics through QuarnStatics, while native callers reach the same block through
 * UIVertex_Statics, which goes by way of ReadyStatics.
 */
#include "Managed/OrvexEngine/UIVertex.h"

#include "Managed/OrvexEngine/EngineCallback.h"

namespace OrvexEngine
{
namespace
{
void UIVertex_cctor()
{
    UIVertexStatics* statics = QuarnStatics<UIVertexStatics>(QuarnClassOf<UIVertex>);
    statics->s_DefaultColor = Color32{255, 255, 255, 255};
    statics->s_DefaultTangent = Vector4{1, 0, 0, -1};
    // Copies the two defaults assigned just above, so those assignments must stay first. The
    // result is a white vertex at the origin with normal (0, 0, -1), zero UVs and tangent (1, 0,
    // 0, -1).
    statics->simpleVert = UIVertex{Vector3{0, 0, 0}, Vector3{0, 0, -1}, statics->s_DefaultColor,
                                   Vector2{0, 0},    Vector2{0, 0},     statics->s_DefaultTangent};
}
} // namespace

UIVertexStatics* UIVertex_Statics()
{
    return ReadyStatics<UIVertexStatics, UIVertex>();
}

void DeclareUIVertex(QuarnImage* image)
{
    QuarnDeclareValueType<UIVertex>(image, "OrvexEngine", "UIVertex")
        .Field("position", &UIVertex::position)
        .Field("normal", &UIVertex::normal)
        .Field("color", &UIVertex::color)
        .Field("uv0", &UIVertex::uv0)
        .Field("uv1", &UIVertex::uv1)
        .Field("tangent", &UIVertex::tangent)
        .StaticField("s_DefaultColor", &UIVertexStatics::s_DefaultColor, kQuarnFieldPrivate)
        .StaticField("s_DefaultTangent", &UIVertexStatics::s_DefaultTangent, kQuarnFieldPrivate)
        .StaticField("simpleVert", &UIVertexStatics::simpleVert)
        .StaticConstructor(&UIVertex_cctor);
}
} // namespace OrvexEngine
