#pragma once
// A rotation curve of an animation clip, and its compressed stored form: key times as
// packed differences of hundredths, values as packed rotations, slopes as 6-bit floats.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/PackedBitVector.h"

/// The stored type of a clip's rotation curve: the animated path and its quaternion curve.
struct QuaternionCurve
{
    QuaternionAnimationCurve curve;
    EngineString path;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        transfer.Align();
    }
};

class CompressedAnimationCurve
{
public:
    void FromQuaternionCurve(const QuaternionCurve& source);
    /// Times, values and slopes that disagree in count give a curve without keys.
    void ToQuaternionCurve(QuaternionCurve& destination) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Align();
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    EngineString m_Path;
    PackedBitVectorInt m_Times;
    PackedBitVectorQuat m_Values;
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
};
