#pragma once
// The transfer routines of the math value types (colours, gradients, keyframe curves) and
// of the vectors, written once against the transfer protocol. Include this wherever one of
// these types is transferred.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

template <class TransferFunction>
void Vector2f::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}

/// Sixteen single bytes "bytes[0]".."bytes[15]" in memory order: never byte-swapped.
template <>
struct SerializeTraits<Hash128>
{
    template <class TransferFunction>
    static void Transfer(Hash128& hash, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                               "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        uint8_t bytes[16];
        std::memcpy(bytes, hash.u64, 16);
        for (int i = 0; i < 16; i++)
            transfer.Transfer(bytes[i], kNames[i]);
        if (transfer.IsReading())
            std::memcpy(hash.u64, bytes, 16);
    }
};

template <>
struct SerializeTraits<Vector3f>
{
    template <class TransferFunction>
    static void Transfer(Vector3f& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
    }
};

template <>
struct SerializeTraits<Quaternionf>
{
    template <class TransferFunction>
    static void Transfer(Quaternionf& q, TransferFunction& transfer)
    {
        transfer.Transfer(q.x, "x");
        transfer.Transfer(q.y, "y");
        transfer.Transfer(q.z, "z");
        transfer.Transfer(q.w, "w");
    }
};

template <class TransferFunction>
void ColorRGBAf::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(r, "r", kMetaFlagInternal);
    transfer.Transfer(g, "g", kMetaFlagInternal);
    transfer.Transfer(b, "b", kMetaFlagInternal);
    transfer.Transfer(a, "a", kMetaFlagInternal);
}

template <class TransferFunction>
void ColorRGBA32::Transfer(TransferFunction& transfer)
{
    // The four bytes keep their order r, g, b, a in files of either byte order, so the
    // swap of the 32-bit value is undone on both sides. The value is swapped before the
    // read as well: a field the stored data lacks then comes back unchanged.
    transfer.SetVersion(2);
    uint32_t rgba = GetUInt32();
    if (transfer.ConvertEndianess())
        SwapEndianBytes(rgba);
    transfer.Transfer(rgba, "rgba", kMetaFlagInternal);
    if (transfer.IsReading())
    {
        if (transfer.ConvertEndianess())
            SwapEndianBytes(rgba);
        *this = FromUInt32(rgba);
    }
}

/// Twenty-seven floats "sh[ 0]".."sh[26]", the index right-aligned in two characters.
template <>
struct SerializeTraits<SphericalHarmonicsL2>
{
    template <class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& probe, TransferFunction& transfer)
    {
        static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
            transfer.Transfer(probe.sh[i], kNames[i]);
    }
};

template <class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                          "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                          "atime4", "atime5", "atime6", "atime7"};
    for (int i = 0; i < kMaxKeys; i++)
        transfer.Transfer(m_Keys[i], kKeyNames[i], kMetaFlagInternal);
    for (int i = 0; i < kMaxKeys; i++)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kMetaFlagInternal);
    for (int i = 0; i < kMaxKeys; i++)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kMetaFlagInternal);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kMetaFlagInternal);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kMetaFlagInternal);
    transfer.Align();
    if (transfer.IsReading())
        RepairKeyCounts();
}

template <class T>
template <class TransferFunction>
void KeyframeTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
    transfer.Transfer(inSlope, "inSlope");
    transfer.Transfer(outSlope, "outSlope");
}

// time, value, in-slope, out-slope: floats only.
template <class T>
inline constexpr bool kIsStreamedAsWords<KeyframeTpl<T>> = true;

template <class T>
template <class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve", kMetaFlagInternal);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kMetaFlagInternal);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kMetaFlagInternal);
    int32_t rotationOrder = int32_t(m_RotationOrder);
    transfer.Transfer(rotationOrder, "m_RotationOrder", kMetaFlagInternal);
    if (transfer.IsReading())
    {
        // A value outside the enumeration from bad data keeps the current order.
        if (rotationOrder >= 0 && rotationOrder < kRotationOrderCount)
            m_RotationOrder = RotationOrder(rotationOrder);
        ResetCaches();
    }
}
