#pragma once
// The step's contact points, one buffer for the scene: each pair's points lie in one run of
// it, written as the contact diff meets them, so no pair keeps a buffer of its own.
#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace pkit
{
struct PointRun
{
    uint32_t first = 0;
    uint32_t count = 0;
};

inline void StartRun(PointRun& run, const std::vector<ContactPairPoint>& points)
{
    run.first = uint32_t(points.size());
    run.count = 0;
}

/// A run that another pair's points have followed moves to the end first, in its order, so
/// that every run stays whole; the room it leaves is not reused before the buffer is cleared.
inline void AddToRun(PointRun& run, std::vector<ContactPairPoint>& points, const ContactPairPoint& p)
{
    if (run.first + run.count != points.size())
    {
        const uint32_t from = run.first;
        run.first = uint32_t(points.size());
        points.reserve(points.size() + run.count + 1); // the copies below read the buffer they extend
        for (uint32_t k = 0; k < run.count; ++k)
            points.push_back(points[from + k]);
    }
    points.push_back(p);
    ++run.count;
}
} // namespace pkit
