#pragma once
// OrvexEngine.UIVertex: the UI toolkit's 60-byte vertex as the native canvas and text
// generator read and write it.
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector4 tangent;
};
static_assert(sizeof(UIVertex) == 60, "the native side's vertex record");

struct UIVertexStatics
{
    Color32 s_DefaultColor;
    Vector4 s_DefaultTangent;
    UIVertex simpleVert;
};
UIVertexStatics* UIVertex_Statics();

void DeclareUIVertex(QuarnImage* image);
} // namespace OrvexEngine
