/*
 * Expands a triangle strip into separate triangles, skipping those with a repeated index; the
 * counter applies the same test, so its result sizes the output.
 */
#include "Runtime/Math/TriangleStrip.h"

namespace
{
inline bool IsDegenerate(const uint16_t* i)
{
    return i[0] == i[1] || i[0] == i[2] || i[1] == i[2];
}
} // namespace

int CountTrianglesInStrip(const uint16_t* indices, int count)
{
    int triangles = 0;
    for (int k = 0; k + 2 < count; ++k)
        if (!IsDegenerate(indices + k))
            ++triangles;
    return triangles;
}

void StripToTriangleList(const uint16_t* indices, int count, uint16_t* out)
{
    for (int k = 0; k + 2 < count; ++k)
    {
        const uint16_t* i = indices + k;
        if (IsDegenerate(i))
            continue;
        // Parity follows the strip position, so skipped triangles count too: 0 1 2 3 gives 0 1 2
        // and 2 1 3.
        bool odd = (k & 1) != 0;
        *out++ = odd ? i[1] : i[0];
        *out++ = odd ? i[0] : i[1];
        *out++ = i[2];
    }
}
