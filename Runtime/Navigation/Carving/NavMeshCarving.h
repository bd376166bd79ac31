#pragma once
// Cuts the footprints of carving obstacles out of the loaded navigation mesh. Each frame the
// changed shapes are found by their obstacles' change counters, the baked tiles that the old
// and new bounds touch are rebuilt from their baked bytes in one job each, and the next frame's
// navigation update swaps the results into the mesh; a tile no shape touches any more gets its
// baked bytes back. Main thread, except the jobs.
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Carving/CarveShape.h"

class NavMeshManager;
class NavMeshObstacle;

namespace nav
{
struct CarveObstacleSlot
{
    CarveShape shape;
    MinMaxAABB previousBounds; ///< inverted (empty) until the slot was first carved
    const NavMeshObstacle* obstacle; ///< null marks a free slot
    int32_t version;
};

struct CarveJob
{
    int32_t surfaceID;
    int32_t tileX;
    int32_t tileY;
    dynamic_array<CarveShape> shapes{kMemAI};
};

/// Carved tile statuses.
constexpr int32_t kCarveTileBuilt = 0;
constexpr int32_t kCarveTileRestore = 1;
constexpr int32_t kCarveTileRemove = 2;

struct CarveJobResult
{
    unsigned char* bytes; ///< NavAlloc memory owned by the result until applied
    uint32_t size;
    int32_t status;
};

/// Rebuilds a baked tile without the shapes (sorted by the caller): kCarveTileBuilt with NavAlloc
/// bytes (null when that allocation failed), kCarveTileRestore when nothing was cut or the tile
/// would outgrow its 16-bit indices, kCarveTileRemove when the baked block is not a valid tile.
int32_t CarveNavMeshTile(unsigned char** bytes, uint32_t* size, const unsigned char* baked, size_t bakedSize,
                         int shapeCount, const CarveShape* shapes, float walkableHeight, float walkableRadius,
                         float tileSize);

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager& manager) : m_Manager(manager) {}
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(const NavMeshObstacle& obstacle, int32_t& handle);
    void RemoveObstacle(int32_t& handle);
    void MarkSurfaceAdded(int32_t surfaceID);

    void PrepareCarving();
    void ScheduleCarving();
    void ApplyCarving();

    const dynamic_array<CarveObstacleSlot>& GetSlots() const { return m_Slots; }
    const dynamic_array<MinMaxAABB>& GetDirtyBounds() const { return m_DirtyBounds; }
    const std::set<int32_t>& GetAddedSurfaces() const { return m_AddedSurfaces; }
    const std::vector<CarveJob>& GetJobs() const { return m_Jobs; }
    /// The results of the batch prepared last; written only by its jobs until ApplyCarving.
    dynamic_array<CarveJobResult>& GetResults() { return m_Results; }
    /// Batches handed to the job queue since the service was made.
    int GetScheduledBatchCount() const { return m_ScheduledBatches; }

private:
    /// Appends to jobs the job of the tile when a changed bounds entry touches it.
    void CollectTileObstacles(const MinMaxAABB& tileBounds, const dynamic_array<MinMaxAABB>& moved, CarveJob& job);
    void CollectOverlappingShapes(const MinMaxAABB& tileBounds, CarveJob& job) const;
    void ReleaseResults();

    NavMeshManager& m_Manager;
    JobGroupHandle m_Batch;
    dynamic_array<CarveObstacleSlot> m_Slots{kMemDynamicArray};
    dynamic_array<int32_t> m_FreeSlots{kMemDynamicArray};
    dynamic_array<MinMaxAABB> m_DirtyBounds{kMemDynamicArray};
    std::set<int32_t> m_AddedSurfaces;
    std::vector<CarveJob> m_Jobs;
    dynamic_array<CarveJobResult> m_Results{kMemDynamicArray};
    int m_ScheduledBatches = 0;
};

/// Boxes that only touch count as overlapping.
bool OverlapsAnyBounds(const MinMaxAABB& bounds, const dynamic_array<MinMaxAABB>& list);
} // namespace nav
