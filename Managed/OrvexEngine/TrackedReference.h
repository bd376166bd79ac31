#pragma once
// OrvexEngine.TrackedReference: the base of managed handles of native objects that are not
// engine objects (animation states); they compare and hash by the native pointer.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct TrackedReference : QuarnObject
{
    QuarnIntPtr m_Ptr;
};
static_assert(QUARN_OFFSETOF(TrackedReference, m_Ptr) == 16, "the native pointer right after the header");

/// Two null references are equal; otherwise the pointers, a null reference counting as zero.
bool TrackedReference_op_Equality(TrackedReference* x, TrackedReference* y);
/// False for anything that is not a TrackedReference, unless this one's pointer is zero.
bool TrackedReference_Equals(TrackedReference* self, QuarnObject* o);
/// The pointer truncated to 32 bits.
int32_t TrackedReference_GetHashCode(TrackedReference* self);

void DeclareTrackedReference(QuarnImage* image);
} // namespace OrvexEngine
