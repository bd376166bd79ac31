// A renderer's light-probe lookup with a warm cell hint (one cell evaluation and the
// weighted sum of its four probes' 27 coefficients) beside the same hinted-cell test, weights
// and sum written by hand over plain arrays. Both print the sum of their results as a check.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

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

/// The probe data as a hand-written lookup would keep it: cells of four probe indices and
/// the weight matrix, probe positions and each probe's 27 coefficients.
struct PlainCell
{
    int32_t indices[4];
    float matrix[3][3];
};
struct PlainProbes
{
    std::vector<PlainCell> cells;
    std::vector<Vector3f> positions;
    std::vector<std::array<float, 27>> coefficients;
};

void BM_LightProbeLookup_Reference(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const LightProbeData& data = f.probes->GetData();
    PlainProbes plain;
    for (const Tetrahedron& t : data.m_Tetrahedralization.m_Tetrahedra)
    {
        PlainCell c;
        for (int k = 0; k < 4; k++)
            c.indices[k] = t.indices[k];
        for (int r = 0; r < 3; r++)
            for (int col = 0; col < 3; col++)
                c.matrix[r][col] = t.matrix.Get(r, col);
        plain.cells.push_back(c);
    }
    plain.positions.assign(data.m_Positions.begin(), data.m_Positions.end());
    for (const SphericalHarmonicsL2& sh : f.probes->GetBakedCoefficients())
    {
        std::array<float, 27> c;
        std::copy(sh.sh, sh.sh + 27, c.begin());
        plain.coefficients.push_back(c);
    }
    int32_t hint = 0;
    double check = 0.0;
    float sh[27], w[4];
    int i = 0;
    for (auto _ : state)
    {
        // The renderer's hint is read and handed back each lookup, as the real lookup does
        // (a constant hint let the compiler fold the cell's address out of the loop).
        benchmark::DoNotOptimize(hint);
        // The hinted cell, its origin corner and its four probes, as the real lookup reads them.
        const PlainCell& cell = plain.cells[size_t(hint)];
        const Vector3f d = f.positions[i] - plain.positions[size_t(cell.indices[3])];
        for (int r = 0; r < 3; r++)
            w[r] = cell.matrix[r][0] * d.x + cell.matrix[r][1] * d.y + cell.matrix[r][2] * d.z;
        w[3] = 1.0f - w[0] - w[1] - w[2];
        if (!(w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f))
        {
            state.SkipWithError("a position left the hinted cell");
            break;
        }
        const float* c0 = plain.coefficients[size_t(cell.indices[0])].data();
        const float* c1 = plain.coefficients[size_t(cell.indices[1])].data();
        const float* c2 = plain.coefficients[size_t(cell.indices[2])].data();
        const float* c3 = plain.coefficients[size_t(cell.indices[3])].data();
        for (int k = 0; k < 27; k++)
            sh[k] = w[0] * c0[k] + w[1] * c1[k] + w[2] * c2[k] + w[3] * c3[k];
        // The weights are handed back too, as the real lookup hands them to its caller.
        benchmark::DoNotOptimize(w);
        benchmark::DoNotOptimize(sh);
        check += sh[13];
        i = (i + 1) & (kPositions - 1);
    }
    state.counters["check"] = check / double(state.iterations());
}
// reference: the same hinted-cell test, weights and 27-coefficient sum by hand over plain
// arrays of cells, positions and coefficients, reading the hint and handing back the hint and
// the weights each lookup
BENCHMARK(BM_LightProbeLookup_Reference);
} // namespace
