#pragma once
// What a query consults about areas: a cost per unit length for each of the 32 areas and the
// mask of areas that may be entered. Polygon and off-mesh link flags are 1 << area, so the mask
// acts on areas.
#include <cstdint>

namespace nav
{
constexpr int kNavAreaCount = 32;

class dtQueryFilter
{
public:
    /// Every area costs 1 and may be entered.
    dtQueryFilter()
    {
        for (float& c : m_AreaCost)
            c = 1.0f;
    }

    bool passFilter(uint32_t flags) const { return (flags & m_IncludeMask) != 0; }

    /// Stored areas go up to 255 (off-mesh links keep theirs); only the low five bits name a cost.
    float getAreaCost(unsigned area) const { return m_AreaCost[area & (kNavAreaCount - 1)]; }
    void setAreaCost(unsigned area, float cost) { m_AreaCost[area & (kNavAreaCount - 1)] = cost; }

    uint32_t getIncludeMask() const { return m_IncludeMask; }
    void setIncludeMask(uint32_t mask) { m_IncludeMask = mask; }

private:
    float m_AreaCost[kNavAreaCount];
    uint32_t m_IncludeMask = 0xFFFFFFFFu;
};
} // namespace nav
