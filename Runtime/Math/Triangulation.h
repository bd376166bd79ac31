#pragma once
// Triangulation of 2-D polygons made of one or more closed contours (outlines and holes), as
// indexed triangles. Contours may overlap or cross themselves; the winding rule decides what is
// filled. The tessellator behind it stays inside Triangulation.cpp.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

enum TriangulationWinding
{
    kWindingOdd,
    kWindingNonZero,
    kWindingPositive,
};

class PolygonTriangulator
{
public:
    PolygonTriangulator();
    ~PolygonTriangulator();
    PolygonTriangulator(const PolygonTriangulator&) = delete;
    PolygonTriangulator& operator=(const PolygonTriangulator&) = delete;

    /// Adds a closed contour of count points; each point is 2 floats at the start of a record of
    /// strideBytes bytes. Contours of fewer than 3 points fill nothing.
    void AddContour(const void* points, size_t strideBytes, size_t count);
    /// Triangulates every contour added so far. False, with an error in the log, when the
    /// tessellator refuses the input; the results are then empty.
    bool Triangulate(TriangulationWinding winding);

    /// Input points first, in the order added, then points made where edges cross.
    const dynamic_array<Vector2f>& GetVertices() const { return m_Vertices; }
    /// Three vertex indices per triangle, each triangle counter-clockwise.
    const dynamic_array<int32_t>& GetIndices() const { return m_Indices; }
    size_t GetTriangleCount() const { return m_Indices.size() / 3; }

    // Tessellator callbacks.
    void OnVertex(intptr_t index) { m_Pending[m_PendingCount++] = int32_t(index); FlushTriangle(); }
    intptr_t OnCombine(double x, double y);
    void OnError(unsigned code) { m_Error = code; }

private:
    void FlushTriangle();

    dynamic_array<double> m_Coordinates; ///< x, y, 0 per input point, as the tessellator reads them
    dynamic_array<size_t> m_ContourStarts;
    dynamic_array<Vector2f> m_Vertices;
    dynamic_array<int32_t> m_Indices;
    int32_t m_Pending[3];
    int m_PendingCount = 0;
    unsigned m_Error = 0;
};
