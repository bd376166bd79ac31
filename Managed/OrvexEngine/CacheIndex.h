/*
 * Defines a small record of a managed string reference and two 32-bit integers, plus its
 * registration function.
 */
#pragma once
// OrvexEngine.CacheIndex
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct CacheIndex
{
    QuarnString* name;
    int32_t bytesUsed;
    int32_t expires;
};

void DeclareCacheIndex(QuarnImage* image);
} // namespace OrvexEngine
