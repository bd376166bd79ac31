#pragma once
// The toolkit's one null test of engine objects: a destroyed object compares equal to null.
#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine::UI
{
/// True for a null reference and for an engine object whose native object is gone.
inline bool IsNullObject(const Object* object)
{
    // Object_op_Implicit's test, read in place: it runs for every object an event passes.
    return !object || !object->m_CachedPtr.value;
}
} // namespace OrvexEngine::UI
