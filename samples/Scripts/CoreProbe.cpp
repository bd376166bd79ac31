/*
 * Runs a series of engine calls on edge-case input and logs what they answer, without judging the
 * results itself. Start calls the probes in a fixed order, and nearly all their lines go through
 * Say. The probes share no state, so one can be changed alone, but the closing line must stay
 * last: it shows that every probe returned.
 */
#include "samples/Scripts/CoreProbe.h"

#include <cmath>
#include <cstdio>

#include "Managed/OrvexEngine/AnimationCurve.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Experimental/Director/Playable.h"
#include "Managed/OrvexEngine/Keyframe.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Random.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;
namespace D = OrvexEngine::Experimental::Director;

namespace
{
QuarnStringLiteral s_Url("https://example.org/orvex/core-probe");
QuarnStringLiteral s_Done("CoreProbe: done");

// Takes every value as a double, so booleans, enums and counts are printed with %.0f; the format
// may use at most four conversions, all of them for doubles.
void Say(const char* format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    // Rounded to the printed digits, and a negative zero made 0: float noise below them is
    // no finding and would only differ between compilers.
    const auto tidy = [](double v) { return std::round(v * 1e4) / 1e4 + 0.0; };
    char text[256];
    std::snprintf(text, sizeof text, format, tidy(a), tidy(b), tidy(c), tidy(d));
    LogFromSampleScript(text);
}

void ProbeMath()
{
    const M::Vector3 x{1, 0, 0}, y{0, 2, 0};
    // Both values of t lie outside 0 to 1, which shows whether Slerp clamps: if it does, 1.5
    // yields y, (0, 2, 0), and -0.2 yields x, with an x of 1.
    const M::Vector3 past = M::Vector3_Slerp(x, y, 1.5f);
    const M::Vector3 before = M::Vector3_Slerp(x, y, -0.2f);
    Say("CoreProbe: Slerp t 1.5 = (%.3f, %.3f, %.3f), t -0.2 x %.3f", past.x, past.y, past.z, before.x);
    // Forward and up are the same vector, so they leave the roll undefined and the call has to
    // fall back on something.
    const M::Quaternion look = M::Quaternion_LookRotation(M::Vector3{0, 1, 0}, M::Vector3{0, 1, 0});
    Say("CoreProbe: LookRotation up = (%.4f, %.4f, %.4f, %.4f)", look.x, look.y, look.z, look.w);
    // The input is not of unit length. A plain conjugate prints (-1, -2, -3, 4); dividing by the
    // squared length, 30, would leave only fractions that print as zero.
    const M::Quaternion inverse = M::Quaternion_Inverse(M::Quaternion{1, 2, 3, 4});
    Say("CoreProbe: Inverse = (%.0f, %.0f, %.0f, %.0f)", inverse.x, inverse.y, inverse.z, inverse.w);
    M::Quaternion none{0, 0, 0, 0};
    const M::Vector3 euler = M::Quaternion_get_eulerAngles(&none);
    Say("CoreProbe: euler of zero = (%.1f, %.1f, %.1f)", euler.x, euler.y, euler.z);
    M::Matrix4x4 singular{};
    for (int i = 0; i < 16; ++i)
        singular.Elements()[i] = float(i % 5 + 1);
    // Clearing the second column makes the determinant 0, so no inverse exists. A count of 16
    // below means the call answered with the zero matrix.
    singular.m01 = singular.m11 = singular.m21 = singular.m31 = 0;
    const M::Matrix4x4 zero = M::Matrix4x4_Inverse(singular);
    int zeros = 0;
    for (int i = 0; i < 16; ++i)
        zeros += zero.Elements()[i] == 0.0f;
    Say("CoreProbe: inverse of a zero column has %.0f zero elements", zeros);
}

void ProbeCurve()
{
    QuarnArray* keys = quarn_array_new(QuarnClassOf<M::Keyframe>, 3);
    auto* k = reinterpret_cast<M::Keyframe*>(reinterpret_cast<char*>(keys) + 32);
    // The keys are given out of time order, 2, 0, 1, so the values at 0, 1 and 2 come out as 0, 10
    // and 20 only if the curve orders them. Time 3 lies past the last key.
    k[0] = M::Keyframe{2, 20, 0, 0};
    k[1] = M::Keyframe{0, 0, 0, 0};
    k[2] = M::Keyframe{1, 10, 0, 0};
    M::AnimationCurve* curve = M::AnimationCurve_ctor(keys);
    Say("CoreProbe: curve at 0, 1, 2, 3 = %.2f, %.2f, %.2f, %.2f", M::AnimationCurve_Evaluate(curve, 0),
        M::AnimationCurve_Evaluate(curve, 1), M::AnimationCurve_Evaluate(curve, 2), M::AnimationCurve_Evaluate(curve, 3));
}

void ProbeApplication()
{
    Say("CoreProbe: isPlaying %.0f, isEditor %.0f, platform %.0f, systemLanguage %.0f", M::Application_get_isPlaying(),
        M::Application_get_isEditor(), M::Application_get_platform(), M::Application_get_systemLanguage());
    char* path = quarn_string_to_utf8(M::Application_get_persistentDataPath());
    char text[512];
    std::snprintf(text, sizeof text, "CoreProbe: persistentDataPath %s", path ? path : "");
    quarn_free(path);
    LogFromSampleScript(text);
    M::Application_OpenURL(s_Url.Get());
}

void ProbeRandom()
{
    int floatsInRange = 0, intsInRange = 0, reversedInRange = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const float f = M::Random_Range(0.0f, 10.0f);
        // The float range accepts both ends, while the integer range excludes its upper bound.
        floatsInRange += f >= 0.0f && f <= 10.0f;
        const int n = M::Random_Range(0, 10);
        intsInRange += n >= 0 && n < 10;
        const int r = M::Random_Range(5, 2);
        // With the bounds reversed, the first is still included and the second still excluded, so
        // 5, 4 and 3 count and 2 does not. Each counter reaches 1000 when every draw was in range.
        reversedInRange += r >= 3 && r <= 5;
    }
    Say("CoreProbe: 1000 draws in range: Range(0f, 10f) %.0f, Range(0, 10) %.0f, Range(5, 2) %.0f", floatsInRange,
        intsInRange, reversedInRange);
}

void ProbePlayables()
{
    D::Playable* mixer = D::Playable_ctor();
    D::Playable* a = D::Playable_ctor();
    D::Playable* b = D::Playable_ctor();
    // The second connection is tried only if the first succeeded, so 1 means both were made.
    const bool connected = D::Playable_ConnectInternal(a, mixer, -1, -1) && D::Playable_ConnectInternal(b, mixer, -1, -1);
    // Only input 1 gets a weight; input 0 shows what connecting alone leaves there.
    D::Playable_SetInputWeightInternal(mixer, 1, 0.25f);
    Say("CoreProbe: graph connected %.0f, inputs %.0f, weights %.2f %.2f", connected, D::Playable_get_inputCount(mixer),
        D::Playable_GetInputWeightInternal(mixer, 0), D::Playable_GetInputWeightInternal(mixer, 1));
    Say("CoreProbe: output of the first input is the mixer %.0f", D::Playable_GetOutput(a, 0) == mixer);
    // The inputs are released before the mixer they feed. The wrapper objects are still read
    // afterwards, to show whether Dispose cleared their native pointers.
    for (D::Playable* p : {b, a, mixer})
        D::Playable_Dispose(p);
    Say("CoreProbe: released, native pointers %.0f %.0f %.0f", double(mixer->m_Ptr.value != nullptr),
        double(a->m_Ptr.value != nullptr), double(b->m_Ptr.value != nullptr));
}

void CoreProbe_Start(CoreProbe*)
{
    ProbeMath();
    ProbeCurve();
    ProbeApplication();
    ProbeRandom();
    ProbePlayables();
    LogFromSampleScript(s_Done.Get());
}
} // namespace

void DeclareCoreProbe(QuarnImage* image)
{
    s_Url.Declare();
    s_Done.Declare();
    QuarnDeclareClass<CoreProbe>(image, "", "CoreProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("Start", &CoreProbe_Start, kQuarnMethodPrivate);
}
