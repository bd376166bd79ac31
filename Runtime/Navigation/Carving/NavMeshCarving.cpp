/*
 * Runs a three-step cycle whose order matters: PrepareCarving turns recorded changes into one job
 * per affected tile, ScheduleCarving runs those jobs, and ApplyCarving waits for them and hands
 * the outcome to the manager. AddObstacle, RemoveObstacle and MarkSurfaceAdded touch no tile
 * themselves; they leave their mark in the slots, the dirty bounds or the surface set for a later
 * PrepareCarving. m_Jobs and m_Results run in parallel, result i belonging to job i. Workers reach
 * both through the raw pointers in s_Batch, so neither may be resized while a batch runs.
 */
#include "Runtime/Navigation/Carving/NavMeshCarving.h"

#include <algorithm>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

namespace nav
{
namespace
{
/// The one batch in flight; written only by ScheduleCarving.
struct CarveBatch
{
    const NavMeshManager* manager;
    CarveJob* jobs;
    CarveJobResult* results;
    int count;
};
// Must outlive ScheduleCarving, as the jobs hold a pointer to it. It is shared by all
// NavMeshCarving instances, so the last batch has to finish before another is scheduled.
CarveBatch s_Batch;

// Writes only the job and the result at its own index, so the indices can run in parallel without
// a lock.
void CarveTileJob(void* userData, unsigned index)
{
    const CarveBatch& batch = *static_cast<const CarveBatch*>(userData);
    const float tileSize = batch.manager->GetTileSize();
    const float walkableHeight = batch.manager->GetWalkableHeight();
    const float walkableRadius = batch.manager->GetWalkableRadius();
    CarveJob& job = batch.jobs[index];
    CarveJobResult& result = batch.results[index];
    result.bytes = nullptr;
    result.size = 0;
    // Preset for the early return below: a tile without baked data is removed from the mesh by
    // ApplyCarving.
    result.status = kCarveTileRemove;
    const unsigned char* baked = nullptr;
    size_t bakedSize = 0;
    if (!batch.manager->FindBakedTile(job.surfaceID, job.tileX, job.tileY, &baked, &bakedSize))
        return;
    // The carved tile must not depend on which slots the shapes came from.
    std::sort(job.shapes.begin(), job.shapes.end(), CompareCarveShapes);
    result.status = CarveNavMeshTile(&result.bytes, &result.size, baked, bakedSize, int(job.shapes.size()),
                                     job.shapes.data(), walkableHeight, walkableRadius, tileSize);
}
} // namespace

bool OverlapsAnyBounds(const MinMaxAABB& bounds, const dynamic_array<MinMaxAABB>& list)
{
    return std::any_of(list.begin(), list.end(), [&](const MinMaxAABB& b) { return MinMaxAABBsOverlap(bounds, b); });
}

// Running jobs write into m_Results, so they must finish before the members go away.
NavMeshCarving::~NavMeshCarving()
{
    if (m_Batch.IsValid())
        WaitForJobGroup(m_Batch);
    ReleaseResults();
}

// The slot keeps a bare pointer, so the obstacle must be removed here before it is destroyed.
// Freed slots are reused last in, first out: after removing 0 and then 2, the next handle is 2.
// Slots are never erased, so the other handles stay valid.
void NavMeshCarving::AddObstacle(const NavMeshObstacle& obstacle, int32_t& handle)
{
    int32_t index;
    if (!m_FreeSlots.empty())
    {
        index = m_FreeSlots.back();
        m_FreeSlots.resize_uninitialized(m_FreeSlots.size() - 1);
    }
    else
    {
        index = int32_t(m_Slots.size());
        m_Slots.push_back();
    }
    CarveObstacleSlot& slot = m_Slots[index];
    slot.shape = CarveShape();
    slot.shape.kind = 0;
    slot.previousBounds = MinMaxAABB();
    slot.obstacle = &obstacle;
    // Differs from any counter but -1, so the next PrepareCarving reads the shape.
    slot.version = -1;
    handle = index;
}

// A handle that is out of range or names a free slot is only reset to -1. Otherwise the vacated
// bounds become dirty, so the tiles there are rebuilt without this shape; a slot that was never
// carved has invalid bounds and leaves nothing to rebuild.
void NavMeshCarving::RemoveObstacle(int32_t& handle)
{
    if (handle < 0 || handle >= int32_t(m_Slots.size()) || !m_Slots[handle].obstacle)
    {
        handle = -1;
        return;
    }
    CarveObstacleSlot& slot = m_Slots[handle];
    slot.obstacle = nullptr;
    if (slot.previousBounds.IsValid())
        m_DirtyBounds.push_back(slot.previousBounds);
    m_FreeSlots.push_back(handle);
    handle = -1;
}

void NavMeshCarving::MarkSurfaceAdded(int32_t surfaceID)
{
    m_AddedSurfaces.insert(surfaceID);
}

// The previous batch must have been applied first, since jobs are appended to m_Jobs and m_Results
// is resized here.
void NavMeshCarving::PrepareCarving()
{
    const bool anyObstacle =
        std::any_of(m_Slots.begin(), m_Slots.end(), [](const CarveObstacleSlot& s) { return s.obstacle != nullptr; });
    if (!anyObstacle && m_DirtyBounds.empty())
        return;

    dynamic_array<MinMaxAABB> moved(kMemTempAlloc);
    for (CarveObstacleSlot& slot : m_Slots)
    {
        if (!slot.obstacle || slot.version == slot.obstacle->GetChangeCounter())
            continue;
        slot.version = slot.obstacle->GetChangeCounter();
        // Old bounds go to the dirty list and new ones to moved, because only a tile that lost a
        // shape may need a job with no shapes at all.
        if (slot.previousBounds.IsValid())
            m_DirtyBounds.push_back(slot.previousBounds);
        slot.obstacle->GetCarveShape(slot.shape);
        slot.previousBounds = slot.shape.bounds;
        moved.push_back(slot.shape.bounds);
    }
    if (moved.empty() && m_DirtyBounds.empty() && m_AddedSurfaces.empty())
        return;

    dynamic_array<NavMeshTileInfo> tiles(kMemTempAlloc);
    m_Manager.CollectTileInfos(tiles);
    // 1.415 is just above the square root of 2, the reach of a mitered right-angled corner; a
    // radius of 0.5 widens the tile by 0.7075 on each side.
    const float grow = m_Manager.GetWalkableRadius() * 1.415f;
    const float climb = m_Manager.GetWalkableHeight();
    for (const NavMeshTileInfo& tile : tiles)
    {
        // An obstacle above the tile still blocks agents standing under it; one below does not.
        const MinMaxAABB bounds(Vector3f(tile.boundsMin[0] - grow, tile.boundsMin[1], tile.boundsMin[2] - grow),
                                Vector3f(tile.boundsMax[0] + grow, tile.boundsMax[1] + climb, tile.boundsMax[2] + grow));
        CarveJob job;
        job.surfaceID = tile.surfaceID;
        job.tileX = tile.x;
        job.tileY = tile.y;
        // Every live shape is tested here, moved or not, since one standing still also has to be
        // cut from a surface that has just arrived.
        if (m_AddedSurfaces.count(tile.surfaceID))
        {
            CollectOverlappingShapes(bounds, job);
            if (!job.shapes.empty())
                m_Jobs.push_back(std::move(job));
        }
        else
            CollectTileObstacles(bounds, moved, job);
    }

    m_Results.resize_initialized(m_Jobs.size(), CarveJobResult{nullptr, 0, 0});
    m_AddedSurfaces.clear();
    m_DirtyBounds.clear();
}

// Relies on PrepareCarving having already set previousBounds to the current bounds. Unmoved shapes
// are collected too, because the tile is rebuilt from its baked bytes and would otherwise lose
// their cuts.
void NavMeshCarving::CollectOverlappingShapes(const MinMaxAABB& tileBounds, CarveJob& job) const
{
    for (const CarveObstacleSlot& slot : m_Slots)
        if (slot.obstacle && MinMaxAABBsOverlap(slot.previousBounds, tileBounds))
            job.shapes.push_back(slot.shape);
}

void NavMeshCarving::CollectTileObstacles(const MinMaxAABB& tileBounds, const dynamic_array<MinMaxAABB>& moved,
                                          CarveJob& job)
{
    const bool dirty = OverlapsAnyBounds(tileBounds, m_DirtyBounds);
    if (!dirty && !OverlapsAnyBounds(tileBounds, moved))
        return;
    CollectOverlappingShapes(tileBounds, job);
    // With no shape left the job restores the baked bytes.
    if (!job.shapes.empty() || dirty)
        m_Jobs.push_back(std::move(job));
}

void NavMeshCarving::ScheduleCarving()
{
    if (m_Jobs.empty())
        return;
    s_Batch = CarveBatch{&m_Manager, m_Jobs.data(), m_Results.data(), int(m_Jobs.size())};
    m_ScheduledBatches++;
    // Without a job queue the batch runs to its end on the calling thread, so ApplyCarving finds
    // the results ready.
    if (!GetJobQueue())
    {
        for (int i = 0; i < s_Batch.count; i++)
            CarveTileJob(&s_Batch, unsigned(i));
        return;
    }
    ScheduleParallelForJob(m_Batch, &CarveTileJob, &s_Batch, s_Batch.count);
}

void NavMeshCarving::ApplyCarving()
{
    if (m_Batch.IsValid())
        WaitForJobGroup(m_Batch);
    for (size_t i = 0; i < m_Jobs.size() && i < m_Results.size(); i++)
    {
        const CarveJob& job = m_Jobs[i];
        CarveJobResult& result = m_Results[i];
        if (result.status == kCarveTileRestore)
        {
            m_Manager.RestoreBakedTile(job.surfaceID, job.tileX, job.tileY);
            continue;
        }
        // Built and removed tiles both drop the current tile first; a built result with null bytes
        // then adds nothing and the tile stays absent.
        m_Manager.RemoveTile(job.surfaceID, job.tileX, job.tileY);
        if (result.status == kCarveTileBuilt && result.bytes && result.size > 0)
        {
            m_Manager.AddCarvedTile(result.bytes, result.size, job.surfaceID);
            // The manager has the bytes now; clearing the pointer keeps ReleaseResults from
            // freeing them.
            result.bytes = nullptr;
        }
    }
    ReleaseResults();
}

void NavMeshCarving::ReleaseResults()
{
    // Bytes of results never handed to the mesh.
    for (CarveJobResult& result : m_Results)
        NavFree(result.bytes);
    m_Results.clear();
    m_Jobs.clear();
}
} // namespace nav
