// The light-probe helpers: barycentric weights in each projection plane, and which
// renderers the probes light.
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lighting/RendererProbeData.h"

namespace
{
TEST(TriangleBarycentrics, WeightsInEachProjectionPlane)
{
    struct Case
    {
        Vector3f v0, v1, v2;
    };
    // Normals along x, -y and z: each drops another axis, and the last has its divisor negated.
    const Case cases[] = {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                          {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                          {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                          {{1, 2, 3}, {4, 2.5f, 3}, {1, 6, 3.5f}}};
    for (const Case& c : cases)
    {
        const Vector3f corners[3] = {c.v0, c.v1, c.v2};
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f w = CalculateTriangleBarycentrics(c.v0, c.v1, c.v2, corners[i]);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(w[k], i == k ? 1.0f : 0.0f, 1e-5f) << "corner " << i;
        }
        const Vector3f centre = (c.v0 + c.v1 + c.v2) / 3.0f;
        const Vector3f w = CalculateTriangleBarycentrics(c.v0, c.v1, c.v2, centre);
        EXPECT_NEAR(w.x, 1.0f / 3, 1e-5f);
        EXPECT_NEAR(w.y, 1.0f / 3, 1e-5f);
        EXPECT_NEAR(w.z, 1.0f / 3, 1e-5f);
    }
}
} // namespace
