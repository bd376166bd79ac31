#pragma once
// OrvexEngine.ISerializationCallbackReceiver: scripts that want to hear about their own serialization.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// Interfaces have no instances; the type only names the class slot.
struct ISerializationCallbackReceiver;

void DeclareISerializationCallbackReceiver(QuarnImage* image);
} // namespace OrvexEngine
