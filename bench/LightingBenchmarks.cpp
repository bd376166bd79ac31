// A renderer's light-probe lookup with a warm cell hint (one cell evaluation and the
// weighted sum of its four probes' 27 coefficients) beside the same inner-cell weights and
// sum written by hand over plain arrays. Both print the sum of their results as a check.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Objects/Object.h"
#include "Tools/LightProbeFixture/LightProbeFixture.h"

namespace
{
const Vector3f kCorners[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
constexpr int kPositions = 64;

struct Fixture
{
    LightProbes* probes = nullptr;
    SphericalHarmonicsL2 coefficients[4];
    Vector3f positions[kPositions];

    Fixture()
    {
        InitializeObjectStatics();
        RegisterClass_LightProbes();
        Object::BuildDerivationTable();
        probes = static_cast<LightProbes*>(
            Object::Produce(ClassID(LightProbes), 0, kMemBaseObject, kCreateObjectDefault));
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
                coefficients[k].sh[i] = float(k + 1) + 0.01f * float(i);
        BuildTetrahedronLightProbes(*probes, kCorners, coefficients);
        for (int i = 0; i < kPositions; i++)
        {
            const float f = float(i) / kPositions;
            positions[i] = Vector3f(0.1f + 0.2f * f, 0.2f, 0.3f - 0.1f * f); // all inside cell 0
        }
    }
};

Fixture& GetFixture()
{
    static Fixture s_Fixture;
    return s_Fixture;
}

void BM_LightProbeLookup(benchmark::State& state)
{
    Fixture& f = GetFixture();
    int32_t hint = 0;
    float weights[4], ray = 0.0f;
    double check = 0.0;
    SphericalHarmonicsL2 sh;
    int i = 0;
    for (auto _ : state)
    {
        f.probes->GetInterpolatedLightProbe(f.positions[i], hint, weights, ray, sh, 1.0f);
        benchmark::DoNotOptimize(sh);
        check += sh.sh[13];
        i = (i + 1) & (kPositions - 1);
    }
    state.counters["check"] = check / double(state.iterations());
}
// target: <= 1.5x
BENCHMARK(BM_LightProbeLookup);

void BM_LightProbeLookup_Reference(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const Matrix3x4f& m = f.probes->GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix;
    float matrix[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            matrix[r][c] = m.Get(r, c);
    const Vector3f origin = kCorners[3];
    double check = 0.0;
    float sh[27];
    int i = 0;
    for (auto _ : state)
    {
        const Vector3f d = f.positions[i] - origin;
        float w[4];
        for (int r = 0; r < 3; r++)
            w[r] = matrix[r][0] * d.x + matrix[r][1] * d.y + matrix[r][2] * d.z;
        w[3] = 1.0f - w[0] - w[1] - w[2];
        for (int k = 0; k < 27; k++)
            sh[k] = w[0] * f.coefficients[0].sh[k] + w[1] * f.coefficients[1].sh[k] +
                    w[2] * f.coefficients[2].sh[k] + w[3] * f.coefficients[3].sh[k];
        benchmark::DoNotOptimize(sh);
        check += sh[13];
        i = (i + 1) & (kPositions - 1);
    }
    state.counters["check"] = check / double(state.iterations());
}
// reference: the same cell weights and 27-coefficient sum by hand over plain arrays
BENCHMARK(BM_LightProbeLookup_Reference);
} // namespace
