#pragma once
// What a damaged file claims about the hierarchy must not reach the object model, which
// trusts its links: a Transform's parent and children, a GameObject's components and a
// component's GameObject. The check runs over the objects just read from one file, before
// they are integrated, and refuses every link the two sides do not agree on.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;

struct LoadedObjectRecord
{
    Object* object; // read, not yet integrated (null when it could not be produced)
    int64_t localID;
};

/// Refuses, with one error line naming the file and the object: a parent that is not a
/// Transform of the same objects, the Transform itself or one of its descendants; child
/// entries that are not such Transforms, are the Transform itself, repeat, or whose parent
/// is another; component entries that could not be loaded, are not components of the same
/// objects, repeat, or belong to another GameObject; a component's GameObject that does not
/// list it. A Transform its parent does not list is added to the parent's children, and a
/// listed component without a GameObject is given the one that lists it. The number of
/// lines logged.
int RefuseBrokenHierarchyLinks(const char* path, const dynamic_array<LoadedObjectRecord>& objects);
