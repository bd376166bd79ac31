// The engine API's value-type math against the same formulas on the native math types, over
// 4096-element arrays: the managed operators are plain inline float code, so each pair
// should run at the same speed. Each run reports a checksum of its results; a pair's
// checksums agree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace M = OrvexEngine;

namespace
{
// Length of every input and output array; the loops index them all with the same i, so they have
// to stay equally long.
const int kCount = 4096;

// Inputs for both sides, generated from a fixed seed so that runs can be repeated. ManagedData
// copies these arrays, so both sides see equal values in whatever order the compiler evaluates the
// next() calls within one argument list.
struct NativeData
{
    std::vector<Vector3f> a, b;
    std::vector<float> s;
    std::vector<Quaternionf> p, q;
    std::vector<Matrix4x4f> m, n;
    NativeData() : a(kCount), b(kCount), s(kCount), p(kCount), q(kCount), m(kCount), n(kCount)
    {
        // Must stay an unsigned 32-bit type: the generator relies on wrapping modulo 2^32.
        uint32_t seed = 12345;
        auto next = [&seed]()
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly and are mapped to [-1, 1). The first step from
            // 12345 gives 87628868; shifted right by 8 that is 342300, which becomes about -0.959.
            return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
        };
        for (int i = 0; i < kCount; ++i)
        {
            a[i] = Vector3f(next(), next(), next());
            b[i] = Vector3f(next(), next(), next());
            s[i] = next() * 4.0f;
            // Rotate's formula holds for unit quaternions only, hence the normalisation.
            p[i] = Normalize(Quaternionf(next(), next(), next(), next()));
            q[i] = Normalize(Quaternionf(next(), next(), next(), next()));
            // Uses b[i] as translation and p[i] as rotation, so both have to be filled before this
            // line.
            m[i].SetTRS(b[i], p[i], Vector3f(1.0f, 2.0f, 0.5f));
            n[i].SetTRS(a[i], q[i], Vector3f(0.5f, 1.0f, 1.5f));
            // Index 3 is row 3, column 0 in column-major order. With a[i].x in [-1, 1) the term
            // stays within 0.01 of zero, so w stays between about 0.99 and 1.01 and the division
            // never comes near zero.
            m[i][3] = 0.01f * next(); // a projective row, so MultiplyPoint divides
        }
    }
};

/// The same values as the engine API's types: bit copies of the native arrays.
struct ManagedData
{
    // There is no copy of s: it holds plain floats, so the managed benchmark reads it from
    // Native().
    std::vector<M::Vector3> a, b;
    std::vector<M::Quaternion> p, q;
    std::vector<M::Matrix4x4> m, n;
    explicit ManagedData(const NativeData& d)
    {
        // Appends in index order, so element i here matches element i of the native arrays.
        for (int i = 0; i < kCount; ++i)
        {
            a.push_back(M::FromNative(d.a[i]));
            b.push_back(M::FromNative(d.b[i]));
            p.push_back(M::FromNative(d.p[i]));
            q.push_back(M::FromNative(d.q[i]));
            m.push_back(M::FromNative(d.m[i]));
            n.push_back(M::FromNative(d.n[i]));
        }
    }
};

const NativeData& Native()
{
    // Built on first use and then shared by the benchmarks, which get it as const and so can't
    // change each other's inputs.
    static NativeData data;
    return data;
}
const ManagedData& Managed()
{
    static ManagedData data(Native());
    return data;
}

// Reads each value as a run of floats, so T has to consist of floats only, without padding. Native
// and managed arrays are summed in the same order, and the double total keeps rounding small.
template <class T> double Checksum(const std::vector<T>& values)
{
    double sum = 0.0;
    for (const T& v : values)
    {
        const float* f = reinterpret_cast<const float*>(&v);
        for (size_t k = 0; k < sizeof(T) / sizeof(float); ++k)
            sum += f[k];
    }
    return sum;
}

// The native side of the formulas the managed types state.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    // Lengths up to 1e-5 give the zero vector instead of a division by almost nothing. For example
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
// Expands a unit quaternion into the rows of its rotation matrix and multiplies them by v. For q =
// (0, 0, 0.7071, 0.7071) and v = (1, 0, 0), zz and wz are both 1, which gives (0, 1, 0): a quarter
// turn about z.
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // The factor 2 of the matrix terms is folded in here, so the products below need no further
    // doubling.
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}
// Transforms by the upper three rows, then scales by the reciprocal of the bottom row's result.
// With a bottom row of (0.01, 0, 0, 1) and v.x = 0.5, w is 1 / 1.005. A bottom-row result of zero
// isn't handled.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const Vector3f r = m.MultiplyPoint3(v);
    const float w = 1.0f / (m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3));
    return r * w;
}
void Product(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Into a local first, as the managed product returns by value: out may alias a or b.
    float r[16];
    // Elements are stored by column: row 1 of column 2 lands at index 1 + 4 * 2 = 9, which has to
    // match the layout of m_Data for the copy below.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[row + 4 * c] = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) +
                             a.Get(row, 2) * b.Get(2, c) + a.Get(row, 3) * b.Get(3, c);
    std::memcpy(out.m_Data, r, sizeof r);
}
} // namespace

static void BM_ManagedVector3Ops(benchmark::State& state)
{
    // Fetched before the loop so that building the shared data isn't timed.
    const ManagedData& d = Managed();
    const std::vector<float>& s = Native().s;
    std::vector<M::Vector3> out(kCount);
    float dots = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            // Each step feeds the next: scale and add, cross, dot, normalise. Any change here has
            // to be mirrored in the reference loop.
            const M::Vector3 r = M::Vector3_op_Addition(M::Vector3_op_Multiply(d.a[i], s[i]), d.b[i]);
            const M::Vector3 c = M::Vector3_Cross(r, d.b[i]);
            dots += M::Vector3_Dot(c, d.a[i]);
            out[i] = M::Vector3_Normalize(c);
        }
        benchmark::DoNotOptimize(out.data());
        // dots grows with the number of iterations, so it isn't reported; this call only keeps the
        // compiler from dropping the dot products.
        benchmark::DoNotOptimize(dots);
    }
    // Every iteration overwrites out with the same results, so the checksum doesn't depend on the
    // iteration count.
    state.counters["checksum"] = Checksum(out);
}
BENCHMARK(BM_ManagedVector3Ops);

static void BM_ManagedVector3Ops_Reference(benchmark::State& state)
{
    const NativeData& d = Native();
    std::vector<Vector3f> out(kCount);
    float dots = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            // Multiplies before adding, in the same order as the managed calls, so that rounding
            // matches.
            const Vector3f r = d.a[i] * d.s[i] + d.b[i];
            const Vector3f c = Cross(r, d.b[i]);
            dots += Dot(c, d.a[i]);
            out[i] = NormalizeOrZero(c);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(dots);
    }
    state.counters["checksum"] = Checksum(out);
}
// reference: the same formulas on the native math types
BENCHMARK(BM_ManagedVector3Ops_Reference);

static void BM_ManagedQuaternionOps(benchmark::State& state)
{
    const ManagedData& d = Managed();
    std::vector<M::Quaternion> products(kCount);
    std::vector<M::Vector3> rotated(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            // The overload is chosen by the second argument: a quaternion gives the combined
            // rotation, a vector gives the rotated vector.
            products[i] = M::Quaternion_op_Multiply(d.p[i], d.q[i]);
            rotated[i] = M::Quaternion_op_Multiply(d.q[i], d.a[i]);
        }
        benchmark::DoNotOptimize(products.data());
        benchmark::DoNotOptimize(rotated.data());
    }
    state.counters["checksum"] = Checksum(products) + Checksum(rotated);
}
BENCHMARK(BM_ManagedQuaternionOps);

static void BM_ManagedQuaternionOps_Reference(benchmark::State& state)
{
    const NativeData& d = Native();
    std::vector<Quaternionf> products(kCount);
    std::vector<Vector3f> rotated(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            products[i] = d.p[i] * d.q[i];
            // Rotate is the local helper that spells out the managed formula on native types.
            rotated[i] = Rotate(d.q[i], d.a[i]);
        }
        benchmark::DoNotOptimize(products.data());
        benchmark::DoNotOptimize(rotated.data());
    }
    state.counters["checksum"] = Checksum(products) + Checksum(rotated);
}
// reference: the same formulas on the native math types
BENCHMARK(BM_ManagedQuaternionOps_Reference);

static void BM_ManagedMatrix4x4Ops(benchmark::State& state)
{
    const ManagedData& d = Managed();
    // MultiplyPoint takes its matrix by address and d is const, so the loop works on a mutable
    // copy made before timing starts.
    std::vector<M::Matrix4x4> m = d.m, products(kCount);
    std::vector<M::Vector3> points(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            points[i] = M::Matrix4x4_MultiplyPoint(&m[i], d.a[i]);
            products[i] = M::Matrix4x4_op_Multiply(m[i], d.n[i]);
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(products.data());
    }
    state.counters["checksum"] = Checksum(points) + Checksum(products);
}
BENCHMARK(BM_ManagedMatrix4x4Ops);

static void BM_ManagedMatrix4x4Ops_Reference(benchmark::State& state)
{
    const NativeData& d = Native();
    std::vector<Matrix4x4f> products(kCount);
    std::vector<Vector3f> points(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            points[i] = ProjectPoint(d.m[i], d.a[i]);
            // Writes straight into the output element, whereas the managed operator returns its
            // matrix by value.
            Product(d.m[i], d.n[i], products[i]);
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(products.data());
    }
    state.counters["checksum"] = Checksum(points) + Checksum(products);
}
// reference: the same formulas on the native math types
BENCHMARK(BM_ManagedMatrix4x4Ops_Reference);
