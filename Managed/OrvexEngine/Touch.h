#pragma once
// OrvexEngine.Touch: one touch of this frame as the touch slots publish it, 68 bytes.
#include <cstdint>

#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Touch
{
    int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    int32_t m_TapCount;
    int32_t m_Phase; ///< TouchPhase: 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled
    int32_t m_Type;
    float m_Pressure;
    float m_maximumPossiblePressure;
    float m_Radius;
    float m_RadiusVariance;
    float m_AltitudeAngle;
    float m_AzimuthAngle;
};
static_assert(sizeof(Touch) == 68, "Touch layout");
static_assert(offsetof(Touch, m_TimeDelta) == 28 && offsetof(Touch, m_Phase) == 36 &&
                  offsetof(Touch, m_AzimuthAngle) == 64,
              "Touch field offsets");

void DeclareTouch(QuarnImage* image);
} // namespace OrvexEngine
