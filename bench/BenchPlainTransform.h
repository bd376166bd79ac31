#pragma once
// A plain transform node for the UI references: local position and rotation (a quaternion),
// unit scale, and the world matrix (rows of a 3x4) worked out from its parent's, so a
// reference pays for the same transform work as the toolkit over its hierarchy.
#include <algorithm>

struct BenchPlainNode
{
    float position[3];
    float rotation[4];
    const BenchPlainNode* parent;
    float world[12];

    void UpdateWorld()
    {
        const float x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
        const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
        float local[12];
        for (int row = 0; row < 3; ++row)
        {
            for (int c = 0; c < 3; ++c)
                local[row * 4 + c] = r[row * 3 + c];
            local[row * 4 + 3] = position[row];
        }
        if (!parent)
        {
            std::copy(local, local + 12, world);
            return;
        }
        ComposeRows(parent->world, local, world, 3);
    }

    /// The first rows of the affine product a * b (both rows of a 3x4) into out.
    static void ComposeRows(const float* a, const float* b, float* out, int rows)
    {
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < 4; ++c)
                out[row * 4 + c] = a[row * 4] * b[c] + a[row * 4 + 1] * b[4 + c] + a[row * 4 + 2] * b[8 + c] +
                                   (c == 3 ? a[row * 4 + 3] : 0.0f);
    }

    /// A point of the node's plane (z 0) in world space, x and y only.
    void MapPoint(float x, float y, float& outX, float& outY) const
    {
        outX = world[0] * x + world[1] * y + world[3];
        outY = world[4] * x + world[5] * y + world[7];
    }
};

inline BenchPlainNode MakeBenchPlainNode(float x, float y, const BenchPlainNode* parent)
{
    BenchPlainNode node{{x, y, 0}, {0, 0, 0, 1}, parent, {}};
    node.UpdateWorld();
    return node;
}
