#pragma once
// The current vertex attributes of the immediate-mode batch; the batch itself is built on
// top of this record.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct ImmediateModeState
{
    static constexpr int kTexCoordCount = 8;

    Vector3f position;
    Vector3f normal;
    Vector4f color;
    Vector4f texCoords[kTexCoordCount];

    ImmediateModeState() { ResetCurrentAttributes(); }
    /// Position and normal zero, colour white, every texture coordinate zero.
    void ResetCurrentAttributes()
    {
        position = Vector3f(0.0f, 0.0f, 0.0f);
        normal = Vector3f(0.0f, 0.0f, 0.0f);
        color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (Vector4f& t : texCoords)
            t = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
};
