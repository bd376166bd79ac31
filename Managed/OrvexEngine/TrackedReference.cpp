/*
 * Compares and hashes handles by the native pointer they hold, so two separate handles of one
 * native object are equal and share a hash. Equals reduces its argument to a tracked reference or
 * null and leaves the decision to op_Equality.
 */
#include "Managed/OrvexEngine/TrackedReference.h"

namespace OrvexEngine
{
bool TrackedReference_op_Equality(TrackedReference* x, TrackedReference* y)
{
    if (!x && !y)
        return true;
    // A null reference becomes a null pointer here, which makes a handle whose pointer is zero
    // equal to null.
    const void* a = x ? x->m_Ptr.value : nullptr;
    const void* b = y ? y->m_Ptr.value : nullptr;
    return a == b;
}

bool TrackedReference_Equals(TrackedReference* self, QuarnObject* o)
{
    const bool tracked = o && quarn_class_is_assignable_from(QuarnClassOf<TrackedReference>, quarn_object_class(o));
    return TrackedReference_op_Equality(self, tracked ? static_cast<TrackedReference*>(o) : nullptr);
}

int32_t TrackedReference_GetHashCode(TrackedReference* self)
{
    // Only the low 32 bits survive: 0x100000010 and 0x10 share the hash 0x10 without being equal.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(self->m_Ptr.value));
}

void DeclareTrackedReference(QuarnImage* image)
{
    QuarnDeclareClass<TrackedReference>(image, "OrvexEngine", "TrackedReference")
        .Field("m_Ptr", &TrackedReference::m_Ptr, kQuarnFieldPrivate)
        .Virtual("Equals", &TrackedReference_Equals)
        .Virtual("GetHashCode", &TrackedReference_GetHashCode)
        .StaticMethod("op_Equality", &TrackedReference_op_Equality);
}
} // namespace OrvexEngine
