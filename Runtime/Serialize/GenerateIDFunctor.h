#pragma once
// What a reference-remapping pass asks for every reference it visits.
#include <cstdint>

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    /// The instance ID that replaces oldInstanceID (the remapper stores it when it writes back).
    virtual int32_t MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags) = 0;
};
