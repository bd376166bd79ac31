#pragma once
// Where a pixel's centre lies in a screen-space triangle of coloured corners (anything with
// x, y and rgba[4]), for tests that check a drawn triangle against the analytic one.
#include <algorithm>

struct TriangleWeights
{
    template <class Vertex>
    static float Area(const Vertex& a, const Vertex& b, const Vertex& c)
    {
        return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    }
    template <class Vertex>
    TriangleWeights(const Vertex& a, const Vertex& b, const Vertex& c, int x, int y)
    {
        const float area = Area(a, b, c);
        const float px = x + 0.5f, py = y + 0.5f;
        wa = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
        wb = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
        wc = 1.0f - wa - wb;
        least = std::min(wa, std::min(wb, wc));
    }
    /// The corners' channel interpolated at the centre.
    template <class Vertex>
    float Colour(const Vertex& a, const Vertex& b, const Vertex& c, int channel) const
    {
        return wa * a.rgba[channel] + wb * b.rgba[channel] + wc * c.rgba[channel];
    }

    float wa = 0, wb = 0, wc = 0;
    /// Negative outside, near 0 on an edge.
    float least = 0;
};
