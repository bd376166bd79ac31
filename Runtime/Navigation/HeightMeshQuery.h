#pragma once
// The exact ground height below a point, from the height meshes (and heightmaps) of the
// loaded NavMeshData assets, registered by surface ID. The lists stay owned by the assets and
// must outlive their registration.
#include <map>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMeshData.h"

namespace heightmesh
{
/// Sutherland-Hodgman clip of a polygon by the half-space normal . p + offset >= 0; answers the
/// count of points written to out, which must hold count + 1 points.
int ClipPolygonByPlane(const Vector3f* polygon, int count, Vector3f* out, const Vector3f& normal, float offset);

/// The highest point of the triangle's part inside the square column of half-width r around q;
/// false when the part has no area (fewer than 3 points).
bool TriangleTopInColumn(const Vector3f& q, const Vector3f* triangle, float r, float* height);

/// True when the mesh's indices, leaves and escapes all stay inside its arrays.
bool HeightMeshIsSound(const HeightMeshData& mesh);
} // namespace heightmesh

class HeightMeshQuery
{
public:
    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;

    /// The probe starts verticalRange above the point; the column is at least 0.001 wide.
    void Init(float verticalRange, float columnHalfWidth);

    /// Registers (or replaces) the lists, when either holds anything. A height mesh whose
    /// indices or tree reach outside its arrays is left out of the queries.
    void AddSurface(int surfaceID, const NavMeshData::HeightmapList* heightmaps,
                    const NavMeshData::HeightMeshList* heightMeshes);
    void RemoveSurface(int surfaceID);
    int SurfaceCount() const { return int(m_Surfaces.size()); }

    /// Replaces position.y with the ground height below it; false (position unchanged) when
    /// nothing is found.
    bool GetGroundHeight(Vector3f& position) const;
    bool SampleHeightMeshes(const Vector3f& probe, float* height) const;
    bool SampleHeightmaps(const Vector3f& probe, float* height) const;

    float GetVerticalRange() const { return m_VerticalRange; }
    float GetColumnHalfWidth() const { return m_ColumnHalfWidth; }

private:
    struct Surface
    {
        const NavMeshData::HeightmapList* heightmaps = nullptr;
        std::vector<const HeightMeshData*> heightMeshes; // the sound ones
    };

    float SampleMesh(const HeightMeshData& mesh, const Vector3f& q, float best) const;

    std::map<int, Surface> m_Surfaces;
    float m_VerticalRange = 0;
    float m_ColumnHalfWidth = 0.001f;
};
