#pragma once
// OrvexEngine.BitStream: the stream handed to state-synchronisation callbacks; holds the
// address of its native stream, set by the native side that makes it. Each Serialize reads
// into or writes from its value, as the stream's direction decides.
#include <cstdint>

#include "Managed/OrvexEngine/NetworkPlayer.h"
#include "Managed/OrvexEngine/NetworkViewID.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct BitStream : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
};

/// The change threshold of the float, vector and quaternion overloads without one.
constexpr float kBitStreamDefaultThreshold = 1e-5f;

bool BitStream_get_isReading(BitStream* self);
bool BitStream_get_isWriting(BitStream* self);
/// A bool crosses as the int 1 or 0; any non-zero int reads back as true.
void BitStream_Serialize(BitStream* self, bool* value);
void BitStream_Serialize(BitStream* self, char16_t* value);
void BitStream_Serialize(BitStream* self, int16_t* value);
void BitStream_Serialize(BitStream* self, int32_t* value);
void BitStream_Serialize(BitStream* self, float* value, float maxDelta = kBitStreamDefaultThreshold);
void BitStream_Serialize(BitStream* self, Quaternion* value, float maxDelta = kBitStreamDefaultThreshold);
void BitStream_Serialize(BitStream* self, Vector3* value, float maxDelta = kBitStreamDefaultThreshold);
/// Through the int primitive with the player's index.
void BitStream_Serialize(BitStream* self, NetworkPlayer* value);
void BitStream_Serialize(BitStream* self, NetworkViewID* value);
void BitStream_Serialize(BitStream* self, QuarnString** value);

void DeclareBitStream(QuarnImage* image);
} // namespace OrvexEngine
