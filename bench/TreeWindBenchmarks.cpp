// Tree wind: BM_TreeWindAdvance advances 1,000 wind models one frame each, with a gust rising in
// every model, through TreeWindModel::Advance. The reference does the same arithmetic in one
// plain loop over arrays of the fields. Both label the sum of the shader vectors they wrote.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Renderers/TreeWind.h"

namespace
{
// Builds a fixed set of wind models from formulas and steps them through two interchangeable
// sides, one calling the model class and one working on flat arrays. Both sides start from the
// same prepared models, the array side copying their fields out once at construction. The shared
// runner needs only a default constructor, Step and Sum from a side. Step must be called with
// rising times, because each side keeps the last time it saw and integrates over the difference.
// Sum reads what the latest Step left behind.
constexpr int kModels = 1000;
constexpr int kP = TreeWindModel::kParameterCount;
constexpr double kFrame = 1.0 / 60.0;

float Parameter(int model, int i)
{
    // The remainder runs from 0 to 96, so values lie between 0.05 and 1.01 and are never zero. For
    // model 0, index 100 gives 700 % 97 = 21, hence 0.26.
    return float((i * 7 + model * 3) % 97) * 0.01f + 0.05f;
}

/// Model m as both sides start it: a direction turning, a strength transition and a gust
/// rising over the whole run, so that no new gust is drawn.
void Prepare(TreeWindModel& w, int m)
{
    for (int i = 0; i < kP; ++i)
        w.parameters[i] = Parameter(m, i);
    w.strengthResponse = 2.0f;
    w.directionResponse = 3.0f;
    w.anchorLift = 0.5f;
    w.anchorDistance = 1.5f;
    w.adherenceScaleA = uint8_t(m & 1);
    w.adherenceScaleB = 1;
    w.gusting = 1;
    w.lastTime = 0.0;
    w.direction = Vector3f(1.0f, 0.0f, 0.0f);
    w.strength = 0.2f;
    w.SetDirectionAndStrength(Vector4f(0.0f, 0.0f, 1.0f, 0.8f));
    // The gust fields are written after SetDirectionAndStrength, so these values stand whatever
    // that call does.
    w.gustStartTime = 0.0;
    w.gustStartValue = 0.0;
    w.gustTarget = 0.3;
    // With the rise ending at 1e9 seconds, 1/60 second frames stay in the rising phase for any
    // practical iteration count.
    w.gustRiseEnd = 1e9;
    w.gustHoldEnd = 2e9;
    w.gustFallEnd = 3e9;
}

float SumVectors(const Vector4f* v)
{
    float sum = 0.0f;
    // Every component is added, including those the array side never writes; these keep the values
    // copied from the prepared models, so they count equally on both sides.
    for (int i = 0; i < kTreeWindVectorCount; ++i)
        sum += v[i].x + v[i].y + v[i].z + v[i].w;
    return sum;
}

std::vector<TreeWindModel> PreparedModels()
{
    std::vector<TreeWindModel> models(kModels);
    for (int m = 0; m < kModels; ++m)
        Prepare(models[m], m);
    return models;
}

/// Times one frame of every wind per iteration; the label is the sum after 120 frames of a
/// fresh copy, the same for both sides whatever the iteration count.
template <class Winds> void Run(benchmark::State& state)
{
    // A separate instance gives the label, since the timed one ends at a time that depends on the
    // iteration count. 120 frames of 1/60 second take it to 2 seconds.
    Winds check;
    for (int frame = 1; frame <= 120; ++frame)
        check.Step(frame * kFrame);
    Winds winds;
    double time = 0.0;
    for (auto _ : state)
    {
        time += kFrame;
        winds.Step(time);
        // Makes the compiler treat the written vectors as observable, so that the step's stores
        // are not optimised away.
        benchmark::ClobberMemory();
    }
    char label[48];
    std::snprintf(label, sizeof(label), "sum=%.6g", check.Sum());
    state.SetLabel(label);
}
} // namespace

namespace
{
struct ModelWinds
{
    std::vector<TreeWindModel> models = PreparedModels();
    void Step(double time)
    {
        for (TreeWindModel& model : models)
            model.Advance(true, time);
    }
    double Sum() const
    {
        double sum = 0.0;
        for (const TreeWindModel& model : models)
            sum += SumVectors(model.vectors);
        return sum;
    }
};
} // namespace

static void BM_TreeWindAdvance(benchmark::State& state)
{
    Run<ModelWinds>(state);
}
// target: <= 1.5x
BENCHMARK(BM_TreeWindAdvance);

namespace
{
/// The fields of every model, one array per field.
struct WindArrays
{
    // Most arrays hold one element per model, but P holds kP, acc ten and vectors
    // kTreeWindVectorCount. Model m's block in those starts at m times that stride, so the strides
    // here and in Step must agree.
    std::vector<float> P, strengthResponse, anchorLift, anchorDistance, strength, gust, targetStrength,
        previousStrength, acc;
    std::vector<uint8_t> scaleA, scaleB;
    std::vector<double> lastTime, gustTarget, gustRiseEnd, gustHoldEnd, gustFallEnd, gustStartTime,
        gustStartValue, strengthStart, strengthEnd, directionStart, directionEnd;
    std::vector<Vector3f> direction, previousDirection, middleDirection, targetDirection;
    std::vector<Vector4f> vectors;

    explicit WindArrays(const std::vector<TreeWindModel>& from)
    {
        for (const TreeWindModel& w : from)
        {
            P.insert(P.end(), w.parameters, w.parameters + kP);
            strengthResponse.push_back(w.strengthResponse);
            anchorLift.push_back(w.anchorLift);
            anchorDistance.push_back(w.anchorDistance);
            strength.push_back(w.strength);
            gust.push_back(w.gust);
            targetStrength.push_back(w.targetStrength);
            previousStrength.push_back(w.previousStrength);
            acc.insert(acc.end(), w.accumulators, w.accumulators + 10);
            scaleA.push_back(w.adherenceScaleA);
            scaleB.push_back(w.adherenceScaleB);
            lastTime.push_back(w.lastTime);
            gustTarget.push_back(w.gustTarget);
            gustRiseEnd.push_back(w.gustRiseEnd);
            gustHoldEnd.push_back(w.gustHoldEnd);
            gustFallEnd.push_back(w.gustFallEnd);
            gustStartTime.push_back(w.gustStartTime);
            gustStartValue.push_back(w.gustStartValue);
            strengthStart.push_back(w.strengthStartTime);
            strengthEnd.push_back(w.strengthEndTime);
            directionStart.push_back(w.directionStartTime);
            directionEnd.push_back(w.directionEndTime);
            direction.push_back(w.direction);
            previousDirection.push_back(w.previousDirection);
            middleDirection.push_back(w.middleDirection);
            targetDirection.push_back(w.targetDirection);
            vectors.insert(vectors.end(), w.vectors, w.vectors + kTreeWindVectorCount);
        }
    }
};

inline Vector3f Unit(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back as zero rather than as NaNs from dividing by zero.
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

namespace
{
struct ArrayWinds
{
    WindArrays a{PreparedModels()};
    void Step(double time)
    {
        for (int m = 0; m < kModels; ++m)
        {
            const float* P = &a.P[size_t(m) * kP];
            // A last time of -1 marks a model with no earlier frame, so its accumulators do not
            // move on that step.
            const double dt = a.lastTime[m] == -1.0 ? 0.0 : time - a.lastTime[m];
            a.lastTime[m] = time;
            // The gust: rising, none drawn.
            double g = a.gust[m];
            if (time < a.gustRiseEnd[m])
            {
                const double x = (time - a.gustStartTime[m]) / (a.gustRiseEnd[m] - a.gustStartTime[m]);
                // A logistic curve over x from 0 to 1. Near x = 0 it is 1 / (e^6 + 1), about
                // 0.0025, so a target of 0.3 from a start of 0 gives a gust near 0.0007.
                const double s = 1.0 / (std::exp(-(6.0 * x - 6.0 * (1.0 - x))) + 1.0);
                g = a.gustTarget[m] * s + a.gustStartValue[m] * (1.0 - s);
            }
            a.gust[m] = float(std::min(1.0, std::max(0.0, g)));

            // Equal start and end times mean the turn is complete, which also avoids dividing by
            // zero.
            double u = a.directionStart[m] == a.directionEnd[m]
                           ? 1.0
                           : std::min(1.0, std::max(0.0, (time - a.directionStart[m]) /
                                                             (a.directionEnd[m] - a.directionStart[m])));
            // The mean of linear and smoothstep easing: 0.25 becomes 0.125 + 0.078 = 0.203, while
            // 0, 0.5 and 1 stay put. The first half then blends previous to middle and the second
            // middle to target, so 0.203 gives t = 0.406.
            u = u * 0.5 + u * u * (3.0 - 2.0 * u) * 0.5;
            const Vector3f& mid = a.middleDirection[m];
            const Vector3f from = u < 0.5 ? a.previousDirection[m] : mid;
            const Vector3f to = u < 0.5 ? mid : a.targetDirection[m];
            const float t = float(u < 0.5 ? 2.0 * u : 2.0 * (u - 0.5));
            // Blending two unit vectors shortens the result, so it is normalised again.
            const Vector3f dir = Unit(from + (to - from) * t);
            a.direction[m] = dir;

            // Unlike the direction, equal times here give 0, which leaves the strength at its
            // previous value and not the target.
            const double d = a.strengthStart[m] == a.strengthEnd[m]
                                 ? 0.0
                                 : std::min(1.0, std::max(0.0, (time - a.strengthStart[m]) /
                                                                   (a.strengthEnd[m] - a.strengthStart[m])));
            const double b = d * d * (3.0 - 2.0 * d);
            a.strength[m] = float(a.targetStrength[m] * b + a.previousStrength[m] * (1.0 - b));

            const float S = std::min(1.0f, std::max(0.0f, a.gust[m] + a.strength[m]));
            const float scaled = 9.0f * S;
            const float entry = std::floor(scaled);
            // Each curve is ten consecutive parameters sampled at S. S = 0.5 scales to 4.5 and
            // averages entries 4 and 5; S = 1 takes entry 9 alone, since blending would read one
            // past the curve.
            const int e = entry > 8.0f ? 9 : int(entry);
            const float f = entry > 8.0f ? 0.0f : scaled - entry;
            const auto L = [P, e, f](int i)
            { return e == 9 ? P[i + 9] : (1.0f - f) * P[i + e] + f * P[i + e + 1]; };
            float* A = &a.acc[size_t(m) * 10];
            // Adding rate times dt means a change of strength alters only the slope, so the
            // accumulated value never jumps.
            for (int k = 0; k < 10; ++k)
                A[k] += float(dt * L(10 * k));

            const Vector3f lifted = Unit(dir + Vector3f(0.0f, a.anchorLift[m], 0.0f));
            // The lifted direction has unit length, so the offset's length is exactly P[332] times
            // the anchor distance.
            const Vector3f anchor =
                Vector3f(P[329], P[330], P[331]) + lifted * (P[332] * a.anchorDistance[m]);
            const float al = std::sqrt(anchor.x * anchor.x + anchor.y * anchor.y + anchor.z * anchor.z);
            Vector4f* v = &a.vectors[size_t(m) * kTreeWindVectorCount];
            v[0] = Vector4f(dir.x, dir.y, dir.z, S);
            v[1] = Vector4f(A[0], L(102), P[100] == 0.0f ? 1.0f : 1.0f / P[100], P[101]);
            v[2] = Vector4f(A[1], L(122), A[2], L(155));
            v[3] = Vector4f(P[153], P[154], P[186], P[187]);
            v[4].x = L(142);
            v[4].y = L(175);
            v[5] = al == 0.0f ? Vector4f() : Vector4f(anchor.x / al, anchor.y / al, anchor.z / al, al);
            v[6].x = L(112);
            // P[332] scales this value only when the flag is set, which Prepare does for odd
            // models.
            v[6].y = L(132) * (a.scaleA[m] ? P[332] : 1.0f);
            v[6].z = L(165) * (a.scaleB[m] ? P[332] : 1.0f);
            v[7].x = P[152];
            v[7].y = P[185];
            v[8].x = A[3];
            v[8].y = L(188);
            v[8].z = P[243];
            v[9] = Vector4f(A[4], L(198), L(208), L(218));
            const float l50 = L(50), l80 = L(80);
            v[10].x = L(228);
            // The guard avoids dividing by a rate close to zero. This is the same rate that feeds
            // A[5] beside it, as l80 feeds A[8] below.
            v[10].y = l50 < 1.1920929e-7f ? 0.0f : 10.0f * P[238] / l50;
            v[10].z = A[5];
            v[11].x = A[6];
            v[11].y = L(244);
            v[11].z = P[299];
            v[12] = Vector4f(A[7], L(254), L(264), L(274));
            v[13].x = L(284);
            v[13].y = l80 < 1.1920929e-7f ? 0.0f : 10.0f * P[294] / l80;
            v[13].z = A[8];
            v[14] = Vector4f(A[9], L(300), P[310], P[311]);
        }
    }
    double Sum() const
    {
        double sum = 0.0;
        // Adds per-model float sums into a double in the same model order as ModelWinds, so
        // rounding cannot make the labels differ by order.
        for (int m = 0; m < kModels; ++m)
            sum += SumVectors(&a.vectors[size_t(m) * kTreeWindVectorCount]);
        return sum;
    }
};
} // namespace

static void BM_TreeWindAdvance_Reference(benchmark::State& state)
{
    Run<ArrayWinds>(state);
}
// reference: the same arithmetic in one plain loop over arrays of the fields
BENCHMARK(BM_TreeWindAdvance_Reference);
