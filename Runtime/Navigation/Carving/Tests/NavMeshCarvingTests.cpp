/*
 * Exercises obstacle carving of navigation mesh tiles from the choice of jobs to the path an agent
 * gets. Each test loads the arena's tiles into a new manager as surface 1, registers box records
 * with its carving object and looks at the jobs, shapes and tile bytes that follow. A batch goes
 * through PrepareCarving, which picks the touched tiles, ScheduleCarving, which runs the jobs, and
 * ApplyCarving, which puts results into the mesh and empties the job list. Some tests call these
 * steps one by one, others go through the manager's LateUpdate and Update. Whether a tile is
 * carved or baked is told by comparing byte pointers, not contents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Testing/ProducedObjectsTest.h"

using namespace nav;

namespace
{
// Tile coordinates as a set, so that comparisons do not depend on the order of the jobs.
typedef std::set<std::pair<int, int>> Cells;

// Addresses handed to RecordingFree. They are already released, so they serve for comparison and
// must not be dereferenced. The list outlives a test and has to be cleared before use.
std::vector<void*>& Freed()
{
    static std::vector<void*> s_Freed;
    return s_Freed;
}
// Notes the address and then really releases the block, so hooking it in does not leak.
void RecordingFree(void* ptr)
{
    Freed().push_back(ptr);
    FreeWithLabel(ptr, kMemAI);
}

/// The chase arena's baked tiles as one asset loaded into a manager of its own, with carving
/// obstacle records that have no GameObject: their centre is the world centre.
class NavMeshCarvingTest : public ProducedObjectsTest
{
protected:
    // Destroyed in TearDown before the base class cleans up. A test may reset it earlier, since a
    // second reset does nothing.
    std::unique_ptr<NavMeshManager> manager;
    NavMeshData* data = nullptr;
    dynamic_array<NavMeshTileInfo> tiles{kMemTempAlloc};
    // A deque because Box hands out references: growing it at the end leaves them valid, where a
    // vector could move the records. The carving object sees later edits of a record, so a record
    // must stay in place while it is registered.
    std::deque<NavMeshObstacle> records;

    void SetUp() override
    {
        InitializeObjectStatics();
        // SetUp runs before every test in the same process, so the class is registered just the
        // first time, and the derivation table is rebuilt after it.
        if (!Object::GetClassRTTI(ClassID(NavMeshData)))
        {
            RegisterClass_NavMeshData();
            Object::BuildDerivationTable();
        }
        manager = std::make_unique<NavMeshManager>();
        data = &Make<NavMeshData>();
        const crowdtest::ArenaWorld& arena = crowdtest::Arena();
        data->SetNavMeshParams(arena.baked.params);
        for (const BakedNavMeshTile& tile : arena.baked.tiles)
        {
            // The bytes are copied out of the shared arena, so what a test does to its own asset
            // leaves the arena as it was.
            NavMeshTileData stored;
            stored.m_MeshData.assign(tile.data.data(), tile.data.data() + tile.data.size());
            data->GetNavMeshTiles().push_back(stored);
        }
        // The tests use the literal surface id 1 in their lookups, which holds because each has a
        // new manager with a single load.
        ASSERT_EQ(manager->LoadData(*data), 1);
        manager->CollectTileInfos(tiles);
        // Far starts from tiles[1], so one tile would not be enough.
        ASSERT_GE(tiles.size(), 2u);
    }
    void TearDown() override
    {
        manager.reset();
        ProducedObjectsTest::TearDown();
    }

    NavMeshCarving& Carving() const { return *manager->GetCarving(); }
    Vector3f Centre(const NavMeshTileInfo& t) const
    {
        return Vector3f(0.5f * (t.boundsMin[0] + t.boundsMax[0]), 0.5f * (t.boundsMin[1] + t.boundsMax[1]),
                        0.5f * (t.boundsMin[2] + t.boundsMax[2]));
    }
    /// A tile far from the first, so that small shapes on either touch only their own.
    const NavMeshTileInfo& Far() const
    {
        // Distance is counted in grid steps, |dx| + |dy|. Starting from the second tile and
        // replacing it only by a strictly farther one means tiles[0], at distance 0, is not
        // chosen.
        const NavMeshTileInfo* best = &tiles[1];
        for (const NavMeshTileInfo& t : tiles)
            if (std::abs(t.x - tiles[0].x) + std::abs(t.y - tiles[0].y) >
                std::abs(best->x - tiles[0].x) + std::abs(best->y - tiles[0].y))
                best = &t;
        return *best;
    }
    // The sizes are half extents: the default 0.2 gives a cube 0.4 wide. The returned record can
    // be edited after Add to imitate a moving obstacle.
    NavMeshObstacle& Box(const Vector3f& centre, const Vector3f& half = Vector3f(0.2f, 0.2f, 0.2f))
    {
        records.emplace_back();
        NavMeshObstacle& o = records.back();
        o.m_Shape = NavMeshObstacle::kBox;
        o.m_Center = centre;
        o.m_Extents = half;
        o.m_Carve = true;
        return o;
    }
    int32_t Add(const NavMeshObstacle& o)
    {
        int32_t handle = -1;
        Carving().AddObstacle(o, handle);
        return handle;
    }
    Cells JobCells() const
    {
        Cells cells;
        for (const CarveJob& job : Carving().GetJobs())
            cells.insert(std::make_pair(job.tileX, job.tileY));
        return cells;
    }
    // Null when no job covers the tile. The pointer leads into the job list, so it must not be
    // used after ApplyCarving.
    const CarveJob* JobAt(const NavMeshTileInfo& t) const
    {
        for (const CarveJob& job : Carving().GetJobs())
            if (job.tileX == t.x && job.tileY == t.y)
                return &job;
        return nullptr;
    }
    static std::pair<int, int> Cell(const NavMeshTileInfo& t) { return std::make_pair(t.x, t.y); }
    // The address the mesh reads the tile from, or null when its place is empty. Equality with
    // Baked means the mesh uses the baked bytes themselves and not a copy.
    const unsigned char* InMesh(const NavMeshTileInfo& t) const
    {
        const dtMeshTile* tile = manager->GetNavMesh()->findTile(1, t.x, t.y);
        return tile ? tile->data : nullptr;
    }
    const unsigned char* Baked(const NavMeshTileInfo& t) const
    {
        const unsigned char* bytes = nullptr;
        size_t count = 0;
        return manager->FindBakedTile(1, t.x, t.y, &bytes, &count) ? bytes : nullptr;
    }
    /// Prepares, runs and applies one batch.
    void Carve()
    {
        Carving().PrepareCarving();
        Carving().ScheduleCarving();
        Carving().ApplyCarving();
    }
};

TEST_F(NavMeshCarvingTest, WithNoObstacleAndNothingDirtyPreparationReturnsAtOnce)
{
    // The load marked its surface; with nothing to carve the mark stays for later obstacles.
    EXPECT_EQ(Carving().GetAddedSurfaces(), std::set<int32_t>{1});
    Carve();
    EXPECT_TRUE(Carving().GetJobs().empty());
    EXPECT_EQ(Carving().GetAddedSurfaces(), std::set<int32_t>{1});
    // Scheduling an empty job list does not count as a batch.
    EXPECT_EQ(Carving().GetScheduledBatchCount(), 0);
}

TEST_F(NavMeshCarvingTest, ANewObstacleRebuildsTheTilesItTouchesAndNothingOnceUnchanged)
{
    const NavMeshTileInfo& a = tiles[0];
    NavMeshObstacle& box = Box(Centre(a));
    Add(box);
    Carving().PrepareCarving();
    // The box is 0.4 wide and sits in the middle of its tile, so no neighbour is selected.
    EXPECT_EQ(JobCells(), Cells{Cell(a)});
    ASSERT_EQ(JobAt(a)->shapes.size(), 1u);
    EXPECT_EQ(JobAt(a)->shapes[0].centre, Centre(a));
    // With an obstacle present, preparation uses up the mark left by the load. The second
    // preparation below therefore finds neither a new surface nor a changed record.
    EXPECT_TRUE(Carving().GetAddedSurfaces().empty());
    Carving().ScheduleCarving();
    Carving().ApplyCarving();
    // The tile's bytes stay the baked ones in place: nothing was cut.
    EXPECT_EQ(InMesh(a), Baked(a));
    Carving().PrepareCarving();
    EXPECT_TRUE(Carving().GetJobs().empty());
}

TEST_F(NavMeshCarvingTest, ChangedObstaclesRebuildTheTilesOfTheirOldAndNewBounds)
{
    const NavMeshTileInfo& a = tiles[0];
    const NavMeshTileInfo& b = Far();
    struct Case
    {
        const char* name;
        // What changes after the first carve: 0 remove the first box, 1 move it to b,
        // 2 mark the surface added again.
        int change;
        Cells cells;
        size_t shapesAtA;
    } cases[] = {
        {"removed", 0, Cells{Cell(a)}, 1},           // the second box on a stays
        {"moved", 1, Cells{Cell(a), Cell(b)}, 1},    // left a and entered b
        {"surface added", 2, Cells{Cell(a)}, 2},     // nothing changed, every touched tile again
    };
    for (const Case& k : cases)
    {
        NavMeshObstacle& first = Box(Centre(tiles[0]));
        // Half a unit aside and still on the same tile, so it shows up as the shape that remains
        // when the first box leaves.
        NavMeshObstacle& second = Box(Centre(tiles[0]) + Vector3f(0.5f, 0, 0));
        int32_t handle = Add(first);
        int32_t other = Add(second);
        Carve();
        if (k.change == 0)
            Carving().RemoveObstacle(handle);
        else if (k.change == 1)
        {
            first.m_Center = Centre(b);
            // The record is edited in place, and the counter is raised with it as the sign of the
            // change.
            first.m_ChangeCounter++;
        }
        else
            Carving().MarkSurfaceAdded(1);
        // For the moved box the old bounds select a and the new ones b. Tile a keeps the second
        // box and b receives the first, so each job holds one shape.
        Carving().PrepareCarving();
        EXPECT_EQ(JobCells(), k.cells) << k.name;
        ASSERT_NE(JobAt(a), nullptr) << k.name;
        EXPECT_EQ(JobAt(a)->shapes.size(), k.shapesAtA) << k.name;
        if (k.change == 1)
            EXPECT_EQ(JobAt(b)->shapes.size(), 1u) << k.name;
        // Applied without ScheduleCarving, because this test checks the choice of jobs and not
        // their results.
        Carving().ApplyCarving();
        // RemoveObstacle turns the caller's handle negative, so only the removed case has a
        // negative one here.
        EXPECT_EQ(handle < 0, k.change == 0) << k.name;
        Carving().RemoveObstacle(handle);
        Carving().RemoveObstacle(other);
        // Works off the bounds left by the two removals; otherwise they would add jobs to the next
        // case.
        Carve();
    }
}

TEST_F(NavMeshCarvingTest, ATileLeftByItsLastShapeGetsItsBakedBytesBack)
{
    const NavMeshTileInfo& a = tiles[0];
    int32_t handle = Add(Box(Centre(a)));
    Carve();
    manager->RemoveTile(1, a.x, a.y); // as a carved tile would have replaced it
    Carving().RemoveObstacle(handle);
    // A removed obstacle leaves its bounds behind, and the next preparation turns them into jobs
    // and clears them.
    EXPECT_EQ(Carving().GetDirtyBounds().size(), 1u);
    Carving().PrepareCarving();
    ASSERT_NE(JobAt(a), nullptr);
    // A job without shapes is still needed: it is what brings the baked tile back.
    EXPECT_TRUE(JobAt(a)->shapes.empty());
    EXPECT_TRUE(Carving().GetDirtyBounds().empty());
    Carving().ScheduleCarving();
    Carving().ApplyCarving();
    EXPECT_EQ(InMesh(a), Baked(a));
}

TEST_F(NavMeshCarvingTest, TilesReachUpByTheAgentHeightButNotDown)
{
    const NavMeshTileInfo& a = tiles[0];
    const float h = manager->GetWalkableHeight();
    const Vector3f c = Centre(a);
    struct Case
    {
        const char* name;
        float y; // of a box 0.2 high
        bool selected;
    } cases[] = {
        {"just below the bottom", a.boundsMin[1] - 0.15f, false},
        {"within the agent height above the top", a.boundsMax[1] + h - 0.05f, true},
        {"beyond it", a.boundsMax[1] + h + 0.15f, false},
    };
    for (const Case& k : cases)
    {
        NavMeshObstacle& box = Box(Vector3f(c.x, k.y, c.z), Vector3f(0.2f, 0.1f, 0.2f));
        int32_t handle = Add(box);
        Carving().PrepareCarving();
        EXPECT_EQ(JobAt(a) != nullptr, k.selected) << k.name;
        Carving().ApplyCarving();
        // The bounds left by this removal select the tile again. Unless the batch after it
        // consumes them, the last case would find a job where it expects none.
        Carving().RemoveObstacle(handle);
        Carve(); // the removal's own rebuild
    }
}

TEST_F(NavMeshCarvingTest, ShapesReachTheCarverInTheSameOrderFromAnySlots)
{
    ASSERT_EQ(GetJobQueue(), nullptr); // the batch then runs within ScheduleCarving
    const Vector3f c = Centre(tiles[0]);
    NavMeshObstacle& p = Box(c);
    NavMeshObstacle& q = Box(c + Vector3f(0.3f, 0, -0.3f), Vector3f(0.1f, 0.3f, 0.2f));
    NavMeshObstacle& r = Box(c + Vector3f(0.3f, 0, -0.3f), Vector3f(0.2f, 0.3f, 0.2f)); // same centre, larger
    auto run = [&](std::vector<NavMeshObstacle*> order) {
        std::vector<int32_t> handles;
        for (NavMeshObstacle* o : order)
            handles.push_back(Add(*o));
        Carving().PrepareCarving();
        Carving().ScheduleCarving();
        const CarveJob* job = JobAt(tiles[0]);
        std::vector<unsigned char> bytes;
        // The shapes are copied out as raw bytes before ApplyCarving empties the job list, so the
        // runs are compared bit for bit.
        if (job)
            bytes.assign(reinterpret_cast<const unsigned char*>(job->shapes.data()),
                         reinterpret_cast<const unsigned char*>(job->shapes.data() + job->shapes.size()));
        Carving().ApplyCarving();
        // Taken by reference because RemoveObstacle writes to the handle.
        for (int32_t& h : handles)
            Carving().RemoveObstacle(h);
        Carve();
        return bytes;
    };
    const std::vector<unsigned char> first = run({&p, &q, &r});
    ASSERT_EQ(first.size(), 3 * sizeof(CarveShape));
    EXPECT_EQ(run({&r, &p, &q}), first);
    EXPECT_EQ(run({&q, &r, &p}), first);
    const CarveShape* sorted = reinterpret_cast<const CarveShape*>(first.data());
    EXPECT_EQ(sorted[0].centre, c);
    // Two shapes share a centre, so their extents decide: the one 0.2 wide in x comes before the
    // one 0.1 wide.
    EXPECT_EQ(sorted[1].extents.x, 0.2f);
}

TEST_F(NavMeshCarvingTest, ResultsReachPathQueriesOnlyAtTheNextNavigationUpdate)
{
    const NavMeshTileInfo& a = tiles[0];
    int32_t handle = Add(Box(Centre(a)));
    Carve();
    manager->RemoveTile(1, a.x, a.y);
    Carving().RemoveObstacle(handle);
    // LateUpdate prepares and schedules the batch but leaves the mesh alone, so the removed tile
    // is still absent. The following Update applies it.
    manager->LateUpdate();
    EXPECT_EQ(InMesh(a), nullptr);
    EXPECT_EQ(Carving().GetJobs().size(), 1u);
    manager->Update();
    EXPECT_EQ(InMesh(a), Baked(a));
    EXPECT_TRUE(Carving().GetJobs().empty());
}

TEST_F(NavMeshCarvingTest, OutsidePlayModeABatchIsAppliedAtOnce)
{
    const NavMeshTileInfo& a = tiles[0];
    int32_t handle = Add(Box(Centre(a)));
    Carve();
    manager->RemoveTile(1, a.x, a.y);
    Carving().RemoveObstacle(handle);
    // One call with false takes the batch all the way into the mesh, with no Update in between.
    manager->UpdateCarving(false);
    EXPECT_EQ(InMesh(a), Baked(a));
    EXPECT_TRUE(Carving().GetJobs().empty());
}

TEST_F(NavMeshCarvingTest, ACarvedTileTheMeshRefusesIsFreedAndThePlaceStaysEmpty)
{
    const NavMeshTileInfo& a = tiles[0];
    const NavMeshTileInfo& b = Far();
    SetNavAllocatorHooks(nullptr, &RecordingFree, nullptr, nullptr, nullptr);
    // The second round reports a built tile with null bytes and size 0, which must end with the
    // same empty place.
    for (bool withBytes : {true, false})
    {
        Freed().clear();
        int32_t handle = Add(Box(Centre(a)));
        Carving().PrepareCarving();
        ASSERT_EQ(Carving().GetJobs().size(), 1u);
        // A tile for b's occupied cell: the mesh refuses it.
        unsigned char* bytes = nullptr;
        size_t size = 0;
        if (withBytes)
        {
            const unsigned char* baked = nullptr;
            ASSERT_TRUE(manager->FindBakedTile(1, b.x, b.y, &baked, &size));
            bytes = static_cast<unsigned char*>(NavAlloc(size));
            std::memcpy(bytes, baked, size);
        }
        // The result slot exists once the batch is prepared. It is filled by hand and
        // ScheduleCarving is left out, so no job overwrites it.
        Carving().GetResults()[0] = CarveJobResult{bytes, uint32_t(size), kCarveTileBuilt};
        Carving().ApplyCarving();
        // The old tile is gone although the new one was refused, while the tile already occupying
        // b keeps its baked bytes.
        EXPECT_EQ(InMesh(a), nullptr) << withBytes;
        EXPECT_EQ(InMesh(b), Baked(b)) << withBytes;
        // Exactly once: 0 would mean a leak and 2 a double free.
        if (withBytes)
            EXPECT_EQ(std::count(Freed().begin(), Freed().end(), bytes), 1);
        Carving().RemoveObstacle(handle);
        Carve();
        EXPECT_EQ(InMesh(a), Baked(a)) << withBytes;
    }
    // The hooks are global, so they are cleared before other tests allocate or free.
    SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(NavMeshCarvingTest, RemovingTheSurfaceWhileABatchRunsWaitsForIt)
{
    // With worker threads the batch can still be running when the surface is unloaded.
    CreateJobSystem(2);
    // One box in the middle of every tile, so that each tile gets a job.
    for (const NavMeshTileInfo& t : tiles)
        Add(Box(Centre(t), Vector3f(1, 0.5f, 1)));
    Carving().PrepareCarving();
    Carving().ScheduleCarving();
    EXPECT_EQ(Carving().GetJobs().size(), tiles.size());
    manager->UnloadData(*data);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    EXPECT_TRUE(Carving().GetJobs().empty());
    // Loading another surface changes the map the jobs read: the batch is applied first.
    ASSERT_EQ(manager->LoadData(*data), 1);
    Carving().PrepareCarving();
    Carving().ScheduleCarving();
    ASSERT_FALSE(Carving().GetJobs().empty());
    NavMeshData& other = Make<NavMeshData>();
    other.SetNavMeshParams(data->GetNavMeshParams());
    other.GetNavMeshTiles() = data->GetNavMeshTiles();
    EXPECT_EQ(manager->LoadData(other), 2);
    EXPECT_TRUE(Carving().GetJobs().empty());
    // A batch left in flight when the manager goes is waited for too.
    Carving().PrepareCarving();
    Carving().ScheduleCarving();
    EXPECT_FALSE(Carving().GetJobs().empty());
    // The manager goes before the job system, since its batch still needs the workers to finish.
    manager.reset();
    DestroyJobSystem();
}
} // namespace

TEST_F(NavMeshCarvingTest, ABoxBetweenChaserAndTargetIsWalkedAroundUntilItGoes)
{
    // Both points have x = -60, so the direct way runs along z. The box below covers x -61 to -59
    // and z -6.5 to -4.5 and lies right across it.
    const float chaser[3] = {-60, 0, -9}, target[3] = {-60, 0, -2};
    const Vector3f boxCentre(-60, 1, -5.5f);
    const NavMeshTileInfo* carvedTile = nullptr;
    for (const NavMeshTileInfo& t : tiles)
        if (t.boundsMin[0] <= boxCentre.x && boxCentre.x <= t.boundsMax[0] && t.boundsMin[2] <= boxCentre.z &&
            boxCentre.z <= t.boundsMax[2])
            carvedTile = &t;
    ASSERT_NE(carvedTile, nullptr);
    // The path's corners: start, the turns, the end.
    auto corners = [&]() {
        dtNavMeshQuery& q = *manager->GetNavMeshQuery();
        const dtQueryFilter filter;
        const float extents[3] = {1, 2, 1};
        float a[3], b[3];
        NavPolyRef from = 0, to = 0;
        q.findNearestPoly(chaser, extents, filter, &from, a);
        q.findNearestPoly(target, extents, filter, &to, b);
        EXPECT_NE(from, 0u);
        EXPECT_NE(to, 0u);
        std::vector<NavPolyRef> path(256);
        int count = 0;
        q.beginPathSearch(from, to, a, b, filter);
        // The iteration budget is large enough for the search to end in this single call.
        q.continuePathSearch(1 << 20, nullptr);
        q.finishPathSearch(&count);
        EXPECT_TRUE(NavStatusSucceeded(q.copyPath(path.data(), &count, int(path.size()))));
        std::vector<float> points(3 * 32);
        std::vector<uint8_t> flags(32);
        std::vector<NavPolyRef> refs(32);
        int n = 0;
        q.findPathCorners(a, b, path.data(), count, points.data(), flags.data(), refs.data(), &n, 32);
        points.resize(size_t(n) * 3);
        return points;
    };
    // The largest sideways distance of a corner from the line x = -60; 0 means a straight run.
    auto widest = [](const std::vector<float>& points) {
        float d = 0;
        for (size_t i = 0; i < points.size(); i += 3)
            d = std::max(d, std::abs(points[i] + 60));
        return d;
    };
    EXPECT_LT(widest(corners()), 0.01f) << "a straight run before the box";

    int32_t handle = Add(Box(boxCentre, Vector3f(1, 1, 1)));
    manager->LateUpdate();
    manager->Update();
    const unsigned char* carved = InMesh(*carvedTile);
    ASSERT_NE(carved, nullptr);
    // A different address from the baked one shows that a newly built tile took the place.
    EXPECT_NE(carved, Baked(*carvedTile));
    const dtMeshTile* tile = manager->GetNavMesh()->findTile(1, carvedTile->x, carvedTile->y);
    // Links with a side lead across the tile's border. Without them the rebuilt tile would be cut
    // off from its neighbours and no path could pass through it.
    int crossLinks = 0;
    for (int i = 0; i < tile->header->polyCount; i++)
        for (const NavMeshLink* l = manager->GetNavMesh()->linkAt(tile->polyLinks[i]); l;
             l = manager->GetNavMesh()->linkAt(l->next))
            crossLinks += l->side != kNavLinkNoSide;
    EXPECT_GT(crossLinks, 0);
    // The box reaches 1 unit to either side of the line, so a path around it has to swing out
    // farther than that.
    EXPECT_GT(widest(corners()), 1.0f) << "the path goes around the box";

    Carving().RemoveObstacle(handle);
    manager->LateUpdate();
    manager->Update();
    EXPECT_EQ(InMesh(*carvedTile), Baked(*carvedTile));
    EXPECT_LT(widest(corners()), 0.01f);
}
