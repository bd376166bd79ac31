/*
 * Supplies the parts of the float math that cannot be plain inline code: the class constructor
 * that fills the statics, the smoothing forms that read the frame time, and the table that
 * registers everything with the runtime. Native callers reach the statics through Mathf_Statics,
 * which runs the class constructor on first use. Mathf_get_Epsilon and, through it,
 * Mathf_Approximately depend on that order. The wrappers in the unnamed namespace exist for
 * registration only and forward to the overloads.
 */
#include "Managed/OrvexEngine/Mathf.h"

#include "Managed/OrvexEngine/FloatLimits.h"
#include "Managed/OrvexEngine/Time.h"

namespace OrvexEngine
{
namespace
{
// Epsilon depends on the floating-point mode. With flush-to-zero on, a denormal times 8 becomes 0,
// and Mathf_Approximately(0, 0) would then test 0 < 0 and fail, so the smallest normal float is
// used instead.
void Mathf_cctor()
{
    const FloatLimitsStatics* limits = FloatLimits_Statics();
    const float epsilon = limits->IsFlushToZeroEnabled ? limits->FloatMinNormal : limits->FloatMinDenormal;
    MathfStatics* statics = QuarnStatics<MathfStatics>(QuarnClassOf<Mathf>);
    statics->Infinity = kMathfInfinity;
    statics->Epsilon = epsilon;
    // Keeps the stores to both statics ahead of the writes that follow, so another thread does not
    // see the class as ready with Epsilon still unset.
    quarn_memory_barrier();
}

// The overloads as the runtime sees them: each its own function.
float Mathf_ClampSingle(float value, float min, float max)
{
    return Mathf_Clamp(value, min, max);
}
// Stays in integers throughout: 16777217 survives here, while the float form would round it to
// 16777216. In both forms min is tested first, so Clamp(4, 5, 3) gives 5.
int32_t Mathf_ClampInt(int32_t value, int32_t min, int32_t max)
{
    return Mathf_Clamp(value, min, max);
}
float Mathf_SmoothDamp4(float current, float target, float* velocity, float smoothTime)
{
    return Mathf_SmoothDamp(current, target, velocity, smoothTime);
}
float Mathf_SmoothDamp6(float current, float target, float* velocity, float smoothTime, float maxSpeed,
                        float dt)
{
    return Mathf_SmoothDamp(current, target, velocity, smoothTime, maxSpeed, dt);
}
float Mathf_SmoothDampAngle5(float current, float target, float* velocity, float smoothTime, float maxSpeed)
{
    return Mathf_SmoothDampAngle(current, target, velocity, smoothTime, maxSpeed);
}
// The result is not wrapped back into 0 to 360. From 350 to 10 the difference is 20, so the value
// eases towards 370.
float Mathf_SmoothDampAngle6(float current, float target, float* velocity, float smoothTime, float maxSpeed,
                             float dt)
{
    return Mathf_SmoothDampAngle(current, target, velocity, smoothTime, maxSpeed, dt);
}
} // namespace

MathfStatics* Mathf_Statics()
{
    // The class constructor runs once; afterwards only the statics are read.
    static MathfStatics* s_Statics = []
    {
        // Has to come before the pointer is handed out, or a caller could read Epsilon before it
        // is filled. The static initialiser makes concurrent first callers wait for it.
        quarn_run_class_constructor(QuarnClassOf<Mathf>);
        return QuarnStatics<MathfStatics>(QuarnClassOf<Mathf>);
    }();
    return s_Statics;
}

float Mathf_SmoothDamp(float current, float target, float* currentVelocity, float smoothTime)
{
    // An infinite speed lifts the limit on the change: smoothTime is raised to at least 0.0001
    // first, so the product stays infinite and never becomes infinity times zero.
    return Mathf_SmoothDamp(current, target, currentVelocity, smoothTime, kMathfInfinity,
                            Time_get_deltaTime());
}

float Mathf_SmoothDampAngle(float current, float target, float* currentVelocity, float smoothTime,
                            float maxSpeed)
{
    return Mathf_SmoothDampAngle(current, target, currentVelocity, smoothTime, maxSpeed,
                                 Time_get_deltaTime());
}

void DeclareMathf(QuarnImage* image)
{
    // Names listed twice are overloads told apart by their parameters. Infinity is a literal, but
    // Epsilon is an ordinary static field because its value is chosen when the class constructor
    // runs.
    QuarnDeclareClass<Mathf>(image, "OrvexEngine", "Mathf")
        .StaticField("Epsilon", &MathfStatics::Epsilon)
        .StaticField("Infinity", &MathfStatics::Infinity, kQuarnFieldPublic | kQuarnFieldLiteral)
        .StaticConstructor(&Mathf_cctor)
        .StaticMethod("Sin", &Mathf_Sin)
        .StaticMethod("Cos", &Mathf_Cos)
        .StaticMethod("Asin", &Mathf_Asin)
        .StaticMethod("Acos", &Mathf_Acos)
        .StaticMethod("Atan2", &Mathf_Atan2)
        .StaticMethod("Pow", &Mathf_Pow)
        .StaticMethod("Sqrt", &Mathf_Sqrt)
        .StaticMethod("Abs", &Mathf_Abs)
        .StaticMethod("Log", &Mathf_Log)
        .StaticMethod("Ceil", &Mathf_Ceil)
        .StaticMethod("Floor", &Mathf_Floor)
        .StaticMethod("CeilToInt", &Mathf_CeilToInt)
        .StaticMethod("FloorToInt", &Mathf_FloorToInt)
        .StaticMethod("Round", &Mathf_Round)
        .StaticMethod("RoundToInt", &Mathf_RoundToInt)
        .StaticMethod("Sign", &Mathf_Sign)
        .StaticMethod("Min", &Mathf_Min)
        .StaticMethod("Max", &Mathf_Max)
        .StaticMethod("Clamp", &Mathf_ClampSingle)
        .StaticMethod("Clamp", &Mathf_ClampInt)
        .StaticMethod("Clamp01", &Mathf_Clamp01)
        .StaticMethod("Lerp", &Mathf_Lerp)
        .StaticMethod("InverseLerp", &Mathf_InverseLerp)
        .StaticMethod("Repeat", &Mathf_Repeat)
        .StaticMethod("DeltaAngle", &Mathf_DeltaAngle)
        .StaticMethod("Approximately", &Mathf_Approximately)
        .StaticMethod("SmoothDamp", &Mathf_SmoothDamp4)
        .StaticMethod("SmoothDamp", &Mathf_SmoothDamp6)
        .StaticMethod("SmoothDampAngle", &Mathf_SmoothDampAngle5)
        .StaticMethod("SmoothDampAngle", &Mathf_SmoothDampAngle6);
}
} // namespace OrvexEngine
