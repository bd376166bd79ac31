#pragma once
// A fixed stack of 16 matrices, as the immediate-mode drawing keeps three of them.
#include "Runtime/Math/Matrix4x4.h"

struct MatrixStack
{
    static constexpr int kMaxDepth = 16;

    Matrix4x4f matrices[kMaxDepth];
    int depth = 1;

    /// One identity matrix.
    void Reset()
    {
        depth = 1;
        matrices[0].SetIdentity();
    }
    Matrix4x4f& GetMatrix() { return matrices[depth - 1]; }
    const Matrix4x4f& GetMatrix() const { return matrices[depth - 1]; }
};
