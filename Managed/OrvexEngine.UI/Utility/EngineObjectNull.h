#pragma once
// The toolkit's one null test of engine objects: a destroyed object compares equal to null.
#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine::UI
{
/// True for a null reference and for an engine object whose native object is gone.
inline bool IsNullObject(const Object* object)
{
    return !object || !Object_op_Implicit(const_cast<Object*>(object));
}
} // namespace OrvexEngine::UI
