#pragma once
// Independent copies of objects. A GameObject is copied with its whole Transform hierarchy
// and every component; a component with the whole hierarchy of its GameObject (the copy of
// the component is returned); anything else alone. References between copied objects are
// rewritten to the copies; references to objects outside the copied set are kept.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Object;

/// Source and copy instance IDs; sorted by source once every copy exists.
class TempRemapTable
{
public:
    struct Pair
    {
        int32_t source;
        int32_t copy;
    };

    TempRemapTable();
    void Add(int32_t source, int32_t copy) { m_Pairs.push_back(Pair{source, copy}); }
    void Sort();
    /// The copy of a source ID, or 0 when the table does not hold it (after Sort).
    int32_t Find(int32_t source) const;
    const dynamic_array<Pair>& GetPairs() const { return m_Pairs; }

private:
    dynamic_array<Pair> m_Pairs;
};

/// Produces and fills every copy; neither renames nor awakes. Null when nothing was made.
Object* CloneObjectHierarchy(Object& source, TempRemapTable& table);
/// The scripting API's clone: copies, appends "(Clone)" to the name, awakes.
Object* CloneObject(Object& source);
/// Copies, names, and places the root Transform of the copy at a world pose.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation,
                          TempRemapTable& table);
Object* InstantiateObjectAndAwake(Object& source, const Vector3f& position, const Quaternionf& rotation);
/// Hide flags cleared, then every copy awoken (mode 4) bucket by bucket.
void AwakeClonedObjects(TempRemapTable& table);
