#pragma once
// OrvexEngine.BitStream: holds the address of its native record in its first field.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct BitStream : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

void DeclareBitStream(QuarnImage* image);
} // namespace OrvexEngine
