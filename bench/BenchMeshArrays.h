#pragma once
// The plain vertex arrays the UI benchmarks' references fill by hand and hand to one engine
// mesh, as a graphic's vertex helper does for the toolkit.
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"

struct BenchMeshArrays
{
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<uint32_t> indices;

    void Clear()
    {
        positions.clear(), normals.clear(), colors.clear(), uv0.clear(), uv1.clear(), tangents.clear();
        indices.clear();
    }
    /// Two triangles per four vertices, as quads are drawn.
    void AddQuadIndices()
    {
        for (uint32_t q = 0; q < uint32_t(positions.size() / 4); ++q)
            for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u})
                indices.push_back(q * 4 + k);
    }
    /// With quadIndices, the triangles of one quad instead of the indices array.
    void WriteTo(Mesh& mesh, const uint32_t* quadIndices = nullptr) const
    {
        const int n = int(positions.size());
        mesh.Clear(true);
        mesh.SetVertices(positions.data(), n);
        mesh.SetColors(colors.data(), n);
        mesh.SetUV(0, uv0.data(), n);
        mesh.SetUV(1, uv1.data(), n);
        mesh.SetNormals(normals.data(), n);
        mesh.SetTangents(tangents.data(), n);
        if (quadIndices)
            mesh.SetTriangles(quadIndices, 6, 0);
        else
            mesh.SetTriangles(indices.data(), int(indices.size()), 0);
        mesh.RecalculateBounds();
    }
};
