#pragma once
// OrvexEngine.Mathf: float math in single precision, the double-precision library functions
// rounded to float, ties-to-even rounding, clamps, interpolation, approximate comparison
// and critically damped smoothing. Everything but Epsilon is plain inline code.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Mathf : QuarnObject
{
};

struct MathfStatics
{
    float Epsilon;  ///< the smallest normal float while the flush-to-zero flag is set
    float Infinity; ///< a constant: positive infinity
};

/// The statics after the class constructor has run.
MathfStatics* Mathf_Statics();

inline constexpr float kMathfInfinity = std::numeric_limits<float>::infinity();

inline float Mathf_get_Epsilon()
{
    return Mathf_Statics()->Epsilon;
}

inline float Mathf_Sin(float f)
{
    return static_cast<float>(std::sin(static_cast<double>(f)));
}
inline float Mathf_Cos(float f)
{
    return static_cast<float>(std::cos(static_cast<double>(f)));
}
inline float Mathf_Asin(float f)
{
    return static_cast<float>(std::asin(static_cast<double>(f)));
}
inline float Mathf_Acos(float f)
{
    return static_cast<float>(std::acos(static_cast<double>(f)));
}
inline float Mathf_Atan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float Mathf_Pow(float f, float p)
{
    return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p)));
}
inline float Mathf_Sqrt(float f)
{
    return std::sqrt(f);
}
inline float Mathf_Abs(float f)
{
    return std::fabs(f);
}
/// The class library's logarithm in a base: NaN for base 1, and for base 0 or +infinity
/// unless f is 1.
inline float Mathf_Log(float f, float p)
{
    const double a = f, b = p;
    if (std::isnan(a) || std::isnan(b))
        return static_cast<float>(a + b);
    if (b == 1.0 || (a != 1.0 && (b == 0.0 || std::isinf(b))))
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(std::log(a) / std::log(b));
}
inline float Mathf_Ceil(float f)
{
    return std::ceil(f);
}
inline float Mathf_Floor(float f)
{
    return std::floor(f);
}

/// A double converted to int as the runtime converts: the truncated value, and int's
/// minimum for NaN and for values outside its range.
inline int32_t Mathf_DoubleToInt(double d)
{
    if (!(d >= -2147483648.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}
inline int32_t Mathf_CeilToInt(float f)
{
    return Mathf_DoubleToInt(std::ceil(static_cast<double>(f)));
}
inline int32_t Mathf_FloorToInt(float f)
{
    return Mathf_DoubleToInt(std::floor(static_cast<double>(f)));
}

/// Nearest integer in double precision, ties to even.
inline double Mathf_RoundToEven(double x)
{
    double integer;
    const double fraction = std::modf(x, &integer);
    const bool even = std::fmod(integer, 2.0) == 0.0;
    if (x >= 0.0)
        return fraction != 0.5 ? std::floor(x + 0.5) : (even ? integer : integer + 1.0);
    return fraction != -0.5 ? std::ceil(x - 0.5) : (even ? integer : integer - 1.0);
}
inline float Mathf_Round(float f)
{
    return static_cast<float>(Mathf_RoundToEven(f));
}
inline int32_t Mathf_RoundToInt(float f)
{
    return Mathf_DoubleToInt(Mathf_RoundToEven(f));
}

/// 1 for f >= 0 (also -0), else -1.
inline float Mathf_Sign(float f)
{
    return f >= 0.0f ? 1.0f : -1.0f;
}
inline float Mathf_Min(float a, float b)
{
    return a < b ? a : b;
}
inline float Mathf_Max(float a, float b)
{
    return a > b ? a : b;
}
template <class T> inline T Mathf_ClampValue(T value, T min, T max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}
inline float Mathf_Clamp(float value, float min, float max)
{
    return Mathf_ClampValue(value, min, max);
}
inline int32_t Mathf_Clamp(int32_t value, int32_t min, int32_t max)
{
    return Mathf_ClampValue(value, min, max);
}
inline float Mathf_Clamp01(float value)
{
    if (value < 0.0f)
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
inline float Mathf_Lerp(float a, float b, float t)
{
    return a + (b - a) * Mathf_Clamp01(t);
}
inline float Mathf_InverseLerp(float a, float b, float value)
{
    return a != b ? Mathf_Clamp01((value - a) / (b - a)) : 0.0f;
}
inline float Mathf_Repeat(float t, float length)
{
    return t - std::floor(t / length) * length;
}
inline float Mathf_DeltaAngle(float current, float target)
{
    float delta = Mathf_Repeat(target - current, 360.0f);
    if (delta > 180.0f)
        delta -= 360.0f;
    return delta;
}
inline bool Mathf_Approximately(float a, float b)
{
    return std::fabs(b - a) <
           Mathf_Max(1e-6f * Mathf_Max(std::fabs(a), std::fabs(b)), Mathf_get_Epsilon() * 8.0f);
}

/// Eases current towards target; a step that would pass the target lands on it.
inline float Mathf_SmoothDamp(float current, float target, float* currentVelocity, float smoothTime,
                              float maxSpeed, float deltaTime)
{
    smoothTime = Mathf_Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float maxChange = maxSpeed * smoothTime;
    const float change = Mathf_Clamp(current - target, -maxChange, maxChange);
    const float goal = target;
    target = current - change;
    const float temp = (*currentVelocity + omega * change) * deltaTime;
    *currentVelocity = (*currentVelocity - omega * temp) * e;
    float output = target + (change + temp) * e;
    if ((goal - current > 0.0f) == (output > goal))
    {
        output = goal;
        *currentVelocity = (output - goal) / deltaTime;
    }
    return output;
}
/// maxSpeed infinite, deltaTime the frame's.
float Mathf_SmoothDamp(float current, float target, float* currentVelocity, float smoothTime);
inline float Mathf_SmoothDampAngle(float current, float target, float* currentVelocity, float smoothTime,
                                   float maxSpeed, float deltaTime)
{
    return Mathf_SmoothDamp(current, current + Mathf_DeltaAngle(current, target), currentVelocity, smoothTime,
                            maxSpeed, deltaTime);
}
/// deltaTime the frame's.
float Mathf_SmoothDampAngle(float current, float target, float* currentVelocity, float smoothTime,
                            float maxSpeed);

void DeclareMathf(QuarnImage* image);
} // namespace OrvexEngine
