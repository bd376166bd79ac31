/*
 * Asks an installed callback for the colour space and keeps the latest answer in an atomic, so the
 * cached getter answers without running the callback.
 */
#include "Runtime/Math/ColorSpace.h"

#include <atomic>

namespace
{
std::atomic<ProjectColorSpaceQuery> s_Query{nullptr};
std::atomic<int> s_CachedColorSpace{kUninitializedColorSpace};
} // namespace

void SetProjectColorSpaceQuery(ProjectColorSpaceQuery query)
{
    s_Query.store(query);
}

ColorSpace GetProjectColorSpace()
{
    int result = kUninitializedColorSpace;
    ProjectColorSpaceQuery query = s_Query.load();
    int active = kGammaColorSpace;
    bool linearSupported = false;
    // Without a query, or when it returns false, -1 is stored too and replaces any earlier result.
    if (query && query(active, linearSupported))
        result = linearSupported ? active : kGammaColorSpace;
    s_CachedColorSpace.store(result);
    return ColorSpace(result);
}

ColorSpace GetCachedProjectColorSpace()
{
    return ColorSpace(s_CachedColorSpace.load());
}
