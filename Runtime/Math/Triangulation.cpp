/*
 * Fills 2-D polygons with triangles through the GLU tessellator. AddContour stores points, and
 * Triangulate feeds them to GLU, which calls back through the free functions here into the
 * PolygonTriangulator passed as polygon data. Vertices arrive one at a time, and FlushTriangle
 * turns three of them into an index triple, while OnCombine adds points where edges cross. An
 * error reported by a callback is only recorded; Triangulate acts on it once the polygon has
 * ended.
 */
#include "Runtime/Math/Triangulation.h"

#include <GL/glu.h>

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

#ifndef CALLBACK
#define CALLBACK
#endif

namespace
{
// GLU takes its callbacks as one generic function pointer type, so the differently typed functions
// below are cast to it on registration.
typedef void(CALLBACK* TessCallback)();

// Vertex data pointers carry the vertex index + 1, so that index 0 is not a null pointer.
void CALLBACK OnBegin(GLenum, void*) {}
void CALLBACK OnEnd(void*) {}
// Registering the edge-flag callback makes the tessellator emit independent triangles only.
void CALLBACK OnEdgeFlag(GLboolean, void*) {}
void CALLBACK OnVertexData(void* vertex, void* self)
{
    static_cast<PolygonTriangulator*>(self)->OnVertex(reinterpret_cast<intptr_t>(vertex) - 1);
}
// The neighbouring vertices and their weights are ignored, since a vertex here carries nothing but
// its position.
void CALLBACK OnCombineData(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* self)
{
    *out = reinterpret_cast<void*>(static_cast<PolygonTriangulator*>(self)->OnCombine(coords[0], coords[1]) + 1);
}
void CALLBACK OnErrorData(GLenum code, void* self) { static_cast<PolygonTriangulator*>(self)->OnError(code); }

GLdouble WindingRule(TriangulationWinding winding)
{
    switch (winding)
    {
        case kWindingOdd: return GLU_TESS_WINDING_ODD;
        case kWindingPositive: return GLU_TESS_WINDING_POSITIVE;
        default: return GLU_TESS_WINDING_NONZERO;
    }
}
} // namespace

PolygonTriangulator::PolygonTriangulator()
    : m_Coordinates(kMemGeometry), m_ContourStarts(kMemGeometry), m_Vertices(kMemGeometry), m_Indices(kMemGeometry)
{
}

PolygonTriangulator::~PolygonTriangulator() {}

// Contours add up over calls, and Triangulate does not clear them, so a later call processes the
// earlier ones again.
void PolygonTriangulator::AddContour(const void* points, size_t strideBytes, size_t count)
{
    // Starts are counted in points, not doubles: after a contour of 4 points the next one starts
    // at 12 / 3 = 4.
    m_ContourStarts.push_back(m_Coordinates.size() / 3);
    const uint8_t* record = static_cast<const uint8_t*>(points);
    for (size_t i = 0; i < count; ++i, record += strideBytes)
    {
        float xy[2];
        // Copied bytewise, so a record need not be aligned for float.
        std::memcpy(xy, record, sizeof(xy));
        m_Coordinates.push_back(xy[0]);
        m_Coordinates.push_back(xy[1]);
        m_Coordinates.push_back(0.0);
    }
}

// The new point goes behind the input points, so indices already handed out stay valid.
intptr_t PolygonTriangulator::OnCombine(double x, double y)
{
    m_Vertices.push_back(Vector2f(float(x), float(y)));
    return intptr_t(m_Vertices.size() - 1);
}

void PolygonTriangulator::FlushTriangle()
{
    if (m_PendingCount < 3)
        return;
    // Reset before the checks, so that the next vertex starts a new triple even when this one is
    // rejected.
    m_PendingCount = 0;
    int32_t a = m_Pending[0], b = m_Pending[1], c = m_Pending[2];
    const int32_t count = int32_t(m_Vertices.size());
    // A null vertex pointer arrives as -1 and is caught here, before the indices are used to read
    // m_Vertices.
    if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count)
    {
        m_Error = GLU_TESS_ERROR6;
        return;
    }
    const Vector2f& pa = m_Vertices[a];
    const Vector2f& pb = m_Vertices[b];
    const Vector2f& pc = m_Vertices[c];
    // Negative means clockwise: (0,0), (0,1), (1,0) gives -1, and swapping the last two makes it
    // counter-clockwise. Triangles of zero area are kept as they come.
    const float twiceArea = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
    if (twiceArea < 0.0f)
        std::swap(b, c);
    m_Indices.push_back(a);
    m_Indices.push_back(b);
    m_Indices.push_back(c);
}

bool PolygonTriangulator::Triangulate(TriangulationWinding winding)
{
    m_Vertices.clear();
    m_Indices.clear();
    m_PendingCount = 0;
    m_Error = 0;
    const size_t pointCount = m_Coordinates.size() / 3;
    // Input points are copied first, so that the index passed to GLU for a point is also its index
    // in m_Vertices.
    for (size_t i = 0; i < pointCount; ++i)
        m_Vertices.push_back(Vector2f(float(m_Coordinates[i * 3]), float(m_Coordinates[i * 3 + 1])));

    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
    {
        ErrorString("Triangulation: the tessellator could not be created");
        return false;
    }
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&OnBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(&OnEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&OnEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&OnVertexData));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&OnCombineData));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&OnErrorData));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, WindingRule(winding));
    // Counter-clockwise contours in the x-y plane wind positively.
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    gluTessBeginPolygon(tess, this);
    for (size_t c = 0; c < m_ContourStarts.size(); ++c)
    {
        const size_t begin = m_ContourStarts[c];
        // With contours of 4 and 3 points the starts are 0 and 4; the last contour ends at
        // pointCount, 7.
        const size_t end = c + 1 < m_ContourStarts.size() ? m_ContourStarts[c + 1] : pointCount;
        // The points of a skipped contour stay in m_Vertices, so the indices of later contours do
        // not shift.
        if (end - begin < 3)
            continue;
        gluTessBeginContour(tess);
        // GLU needs the coordinates to stay in place until gluTessEndPolygon, so no callback may
        // grow m_Coordinates; OnCombine appends to m_Vertices instead.
        for (size_t i = begin; i < end; ++i)
            gluTessVertex(tess, &m_Coordinates[i * 3], reinterpret_cast<void*>(intptr_t(i) + 1));
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    if (m_Error != 0)
    {
        const GLubyte* text = gluErrorString(m_Error);
        ErrorString(FormatString("Triangulation failed: %s (%u)", text ? reinterpret_cast<const char*>(text) : "error",
                                 m_Error)
                        .c_str());
        // Triangles may have been emitted before the error, so the partial result is dropped.
        m_Vertices.clear();
        m_Indices.clear();
        return false;
    }
    return true;
}
