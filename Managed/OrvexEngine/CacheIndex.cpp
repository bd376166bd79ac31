/*
 * Registers CacheIndex as a value type with three fields, tying each managed name to its C++
 * member.
 */
#include "Managed/OrvexEngine/CacheIndex.h"

namespace OrvexEngine
{
void DeclareCacheIndex(QuarnImage* image)
{
    QuarnDeclareValueType<CacheIndex>(image, "OrvexEngine", "CacheIndex")
        .Field("name", &CacheIndex::name)
        .Field("bytesUsed", &CacheIndex::bytesUsed)
        .Field("expires", &CacheIndex::expires);
}
} // namespace OrvexEngine
