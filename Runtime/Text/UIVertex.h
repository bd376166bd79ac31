#pragma once
// The 60-byte UI vertex, laid out as the managed lists and the canvas vertex buffers hold it.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct UIVertex
{
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, -1);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0 = Vector2f(0, 0);
    Vector2f uv1 = Vector2f(0, 0);
    Vector4f tangent = Vector4f(1, 0, 0, -1);
};
static_assert(sizeof(UIVertex) == 60, "the managed vertex record");
