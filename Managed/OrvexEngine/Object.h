#pragma once
// OrvexEngine.Object: root of every engine-object wrapper: the instance ID at +16, the native object at +24.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Object : QuarnObject
{
    int32_t m_InstanceID; ///< 0 in an unbound wrapper or once the object is destroyed
    int32_t m_Padding;
    QuarnIntPtr m_CachedPtr; ///< the native object, null once it is destroyed
};
static_assert(QUARN_OFFSETOF(Object, m_InstanceID) == 16, "wrapper instance ID at +16");
static_assert(QUARN_OFFSETOF(Object, m_CachedPtr) == 24, "wrapper native pointer at +24");
static_assert(sizeof(Object) == 32, "a wrapper holds nothing else");

void DeclareObject(QuarnImage* image);
} // namespace OrvexEngine
