#include "Tools/LightProbeFixture/LightProbeFixture.h"

#include <cmath>

namespace
{
/// The inverse of the 3×3 matrix with columns c0, c1, c2 into rows 0–2, columns 0–2; false
/// when it is singular.
bool InvertColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2, Matrix3x4f& out)
{
    const Vector3f r0 = Cross(c1, c2), r1 = Cross(c2, c0), r2 = Cross(c0, c1);
    const float det = Dot(c0, r0);
    if (std::fabs(det) < 1e-12f)
        return false;
    const Vector3f rows[3] = {r0 / det, r1 / det, r2 / det};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out.Get(r, c) = rows[r][c];
    return true;
}
/// The rows of the cubic whose root t puts p on the plane of the face pushed out along its
/// corners' hull rays: det[E1 + t·dA, E2 + t·dB, (p − P0) − t·H0] = 0, divided by its t³
/// term. Each coefficient is affine in p: a gradient dotted with p − P0 plus a constant.
void SetExactOuterCellCubic(Tetrahedron& cell, const Vector3f* positions, const Vector3f* rays)
{
    const Vector3f& p0 = positions[cell.indices[0]];
    const Vector3f& h0 = rays[cell.indices[0]];
    const Vector3f a = positions[cell.indices[1]] - p0, b = positions[cell.indices[2]] - p0;
    const Vector3f da = rays[cell.indices[1]] - h0, db = rays[cell.indices[2]] - h0, dc = -h0;
    auto det = [](const Vector3f& x, const Vector3f& y, const Vector3f& z) { return Dot(Cross(x, y), z); };
    const float cubic = det(da, db, dc);
    const Vector3f gradient[3] = {Cross(da, db), Cross(da, b) + Cross(a, db), Cross(a, b)};
    const float constant[3] = {det(da, b, dc) + det(a, db, dc), det(a, b, dc), 0.0f};
    for (int r = 0; r < 3; r++)
    {
        const Vector3f g = gradient[r] / cubic;
        cell.matrix.Get(r, 0) = g.x;
        cell.matrix.Get(r, 1) = g.y;
        cell.matrix.Get(r, 2) = g.z;
        cell.matrix.Get(r, 3) = constant[r] / cubic - Dot(g, p0);
    }
}
} // namespace

bool BuildTetrahedronLightProbes(LightProbes& probes, const Vector3f positions[4],
                                 const SphericalHarmonicsL2 coefficients[4])
{
    Tetrahedron inner;
    if (!InvertColumns(positions[0] - positions[3], positions[1] - positions[3], positions[2] - positions[3],
                       inner.matrix))
        return false;
    LightProbeData& data = probes.GetData();
    data.m_Positions.assign(positions, positions + 4);
    probes.GetBakedCoefficients().assign(coefficients, coefficients + 4);
    const Vector3f centroid = (positions[0] + positions[1] + positions[2] + positions[3]) * 0.25f;
    data.m_Tetrahedralization.m_HullRays.clear();
    for (int k = 0; k < 4; k++)
        data.m_Tetrahedralization.m_HullRays.push_back(Normalize(positions[k] - centroid));

    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    cells.clear();
    for (int k = 0; k < 4; k++)
    {
        inner.indices[k] = k;
        inner.neighbors[k] = 1 + k;
    }
    cells.push_back(inner);
    for (int k = 0; k < 4; k++)
    {
        int corners[3], n = 0;
        for (int i = 0; i < 4; i++)
            if (i != k)
                corners[n++] = i;
        const Vector3f& p0 = positions[corners[0]];
        // The walk takes a position as outside when (p − P0) · (E2 × E1) ≥ 0, so E1 × E2
        // must point inward, at the opposite corner.
        if (Dot(Cross(positions[corners[1]] - p0, positions[corners[2]] - p0), positions[k] - p0) < 0.0f)
            std::swap(corners[1], corners[2]);
        Tetrahedron outer;
        for (int i = 0; i < 3; i++)
        {
            outer.indices[i] = corners[i];
            // The smallest weight at corner i leaves across the edge of the other two, into
            // the outer cell opposite corner i.
            outer.neighbors[i] = 1 + corners[i];
        }
        outer.indices[3] = -1;
        outer.neighbors[3] = 0;
        SetExactOuterCellCubic(outer, positions, data.m_Tetrahedralization.m_HullRays.data());
        cells.push_back(outer);
    }
    probes.ValidateCells();
    return true;
}

Tetrahedron MakeConstantCubicCell(float a, float b, float c)
{
    Tetrahedron cell;
    cell.indices[0] = 0;
    cell.indices[1] = 1;
    cell.indices[2] = 2;
    cell.indices[3] = -1;
    cell.matrix.Get(0, 3) = a;
    cell.matrix.Get(1, 3) = b;
    cell.matrix.Get(2, 3) = c;
    return cell;
}

SphericalHarmonicsL2 ConstantColorProbe(float r, float g, float b)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.Get(0, 0) = r;
    sh.Get(1, 0) = g;
    sh.Get(2, 0) = b;
    return sh;
}
