/*
 * Drives NavMeshManager through loading, unloading, failed loads, crowd creation, agent
 * registration and tile carving. The fixture turns short lists of slots into baked assets, hands
 * them to a manager and reads the outcome from the surface count, the mesh's tile count and the
 * captured log. The mesh reads baked tiles straight out of the assets, so a manager has to go
 * before the assets it loaded. The allocation tests share two counters with their hook functions,
 * and because constructing or destroying a manager puts the default hooks in place, they install
 * their own hooks after the manager they mean to disturb exists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavMeshTestTiles.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ProducedObjectsTest.h"

using namespace navtest;

namespace navmanagertest
{
// Compared with the logged message as a whole, so a change of wording in the manager has to be
// repeated here.
const char* const kBakeSettingsText =
    "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.";
const char* const kWrongFormatText = "Loading NavMesh failed - wrong format. Please rebake the NavMesh.";
constexpr float kTileSize = 4;

// Makes the NavMeshData class known before an asset is produced. GoogleTest builds a new fixture
// for each test, so this constructor runs many times in one process, and the RTTI check keeps the
// class from being registered twice.
struct RegisteredNavMeshData
{
    RegisteredNavMeshData()
    {
        InitializeObjectStatics();
        if (!Object::GetClassRTTI(ClassID(NavMeshData)))
        {
            RegisterClass_NavMeshData();
            // Rebuilt after the registration so that the derivation data takes in the class just
            // added.
            Object::BuildDerivationTable();
        }
    }
};

/// One slot of an asset's tile list.
struct Slot
{
    enum Kind
    {
        kEmpty,
        kTile,
        kWrongVersion
    } kind = kTile;
    // With these defaults an empty pair of braces is a valid tile at cell (0, 0), which is why the
    // tests write {{}} for an asset with exactly one tile there.
    int x = 0, y = 0;
};

// Counts the calls that tell an agent to join or leave the crowd, without touching a crowd itself.
// A test can thus see which registered agents the manager notified.
struct CountingAgent : NavMeshManagerAgent
{
    int joined = 0, left = 0;
    void EnsureInCrowd() override { joined++; }
    void RemoveFromCrowdSystem() override { left++; }
    uint32_t UpdateTransformFromCrowd(Orvex::Transform*&, float, bool) override { return 0; }
};

class NavMeshManagerTest : public ProducedObjectsTest
{
    // Members are constructed in the order of their declaration, so the class is registered before
    // the manager below is made.
    RegisteredNavMeshData m_Classes;

protected:
    std::unique_ptr<NavMeshManager> manager = std::make_unique<NavMeshManager>();

    // The manager is destroyed first because its mesh points into the tile bytes of the assets,
    // which must still exist while the surfaces are taken down.
    void TearDown() override
    {
        manager.reset();
        ProducedObjectsTest::TearDown();
    }

    NavMeshData& Asset(const std::vector<Slot>& slots, const NavMeshParams& params = TestParams(kTileSize))
    {
        return Fill(Make<NavMeshData>(), slots, params);
    }
    // Fills an asset made elsewhere, so that a test can also pass one whose lifetime it controls
    // itself. Each slot becomes one tile entry, so the slot's position in the list is the tile
    // number that the manager's messages name. An empty slot still adds an entry, only without
    // bytes, which keeps the numbers of the later slots.
    static NavMeshData& Fill(NavMeshData& data, const std::vector<Slot>& slots, const NavMeshParams& params)
    {
        data.SetNavMeshParams(params);
        for (const Slot& slot : slots)
        {
            NavMeshTileData tile;
            if (slot.kind != Slot::kEmpty)
            {
                const TileBlock block = GridTile(slot.x, slot.y, kTileSize, 2).Build();
                tile.m_MeshData.assign(block.data.get(), block.data.get() + block.size);
                // The tile is built in the normal way and a single byte is changed afterwards, so
                // apart from that byte the data is that of a tile that loads.
                if (slot.kind == Slot::kWrongVersion)
                    tile.m_MeshData[4] = 15;
            }
            data.GetNavMeshTiles().push_back(tile);
        }
        return data;
    }

    // Gives 0 when there is no mesh, so tests can compare tile counts after an unload or a failed
    // load without a null check.
    int MeshTiles() const { return manager->GetNavMesh() ? manager->GetNavMesh()->tileCount() : 0; }
    // Checks that the mesh, both queries and the surfaces are gone together. The crowd manager is
    // left out on purpose, as it outlives an unload.
    bool Empty() const
    {
        return !manager->GetNavMesh() && !manager->GetNavMeshQuery() && !manager->GetHeightMeshQuery() &&
               manager->GetSurfaceCount() == 0;
    }
};

// Adds up n over the calls, since a box query may hand over its polygons in several batches.
struct PolyCounter : dtQueryCallback
{
    int count = 0;
    void visit(const dtMeshTile*, const NavMeshPoly* const*, const NavPolyRef*, int n) override { count += n; }
};

TEST_F(NavMeshManagerTest, ScenesNamingOneAssetLoadItOnceAndTheLastToLeaveUnloadsIt)
{
    NavMeshData& arena = Asset({{Slot::kTile, 0, 0}, {Slot::kTile, 1, 0}});
    manager->AddSceneData(1, &arena);
    manager->AddSceneData(2, &arena);
    // A scene without an asset leaves no reference: three scenes are added here, but only two are
    // counted below.
    manager->AddSceneData(3, nullptr);
    EXPECT_EQ(manager->GetSurfaceCount(), 1);
    EXPECT_EQ(MeshTiles(), 2);
    EXPECT_EQ(manager->GetSceneReferences().size(), 2u);
    // The argument is an index counted from 0, while the surface IDs handed out by LoadData start
    // at 1. An index past the last surface gives 0.
    EXPECT_EQ(manager->GetSurfaceDataInstanceID(0), arena.GetInstanceID());
    EXPECT_EQ(manager->GetSurfaceDataInstanceID(1), 0);

    manager->OnSceneUnloaded(1);
    EXPECT_EQ(manager->GetSurfaceCount(), 1);
    manager->OnSceneUnloaded(2);
    EXPECT_TRUE(Empty());
    EXPECT_TRUE(manager->GetSceneReferences().empty());

    // Numbering starts again once everything went.
    EXPECT_EQ(manager->LoadData(Asset({{Slot::kTile, 0, 0}})), 1);
    EXPECT_EQ(manager->LoadData(Asset({{Slot::kTile, 2, 0}})), 2);
}

// Runs each row on a new manager and checks the log, the surfaces and the tiles together, so a
// refused asset must both report its reason and leave nothing of itself in the mesh.
TEST_F(NavMeshManagerTest, LoadOutcomesFollowTheAssetsAndTheirTiles)
{
    NavMeshParams climb = TestParams(kTileSize), cell = TestParams(kTileSize);
    // The difference is only 0.00002, yet the first row expects a refusal, so the manager's
    // tolerance for the climb has to stay below that. The cell size is doubled and still accepted,
    // so it is no part of the comparison.
    climb.walkableClimb += 2e-5f;
    cell.cellSize *= 2;
    struct Case
    {
        const char* name;
        std::vector<Slot> first;
        std::vector<Slot> second; // none: a single asset
        NavMeshParams secondParams;
        std::string message;
        int surfaces, tiles;
    };
    // Also fills the column in rows without a second asset, where it is not read.
    const NavMeshParams same = TestParams(kTileSize);
    // In the row with the taken cell, slot 0 places its tile at (0, 0) and slot 1 then finds the
    // cell occupied. The message names slot 1, and the tile of slot 0 is taken out again, so 0
    // surfaces and 0 tiles remain. In the last row the failure belongs to the second asset alone,
    // and the first keeps its surface and its tile.
    const Case cases[] = {
        {"other climb refused", {{}}, {{Slot::kTile, 1, 0}}, climb, kBakeSettingsText, 1, 1},
        {"other cell size accepted", {{}}, {{Slot::kTile, 1, 0}}, cell, "", 2, 2},
        {"first asset without tiles", {}, {}, same, "", 0, 0},
        {"empty slot skipped", {{Slot::kEmpty}, {Slot::kTile, 1, 0}}, {}, same, "", 1, 1},
        {"taken cell in slot 1", {{Slot::kTile, 0, 0}, {Slot::kTile, 0, 0}}, {}, same,
         "Loading NavMesh tile #1 failed. Error code: 80000000", 0, 0},
        {"wrong version alone", {{Slot::kWrongVersion}}, {}, same, kWrongFormatText, 0, 0},
        {"wrong version beside another", {{}}, {{Slot::kWrongVersion, 1, 0}}, same, kWrongFormatText, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager = std::make_unique<NavMeshManager>();
        LogCapture log;
        manager->LoadData(Asset(c.first));
        if (!c.second.empty())
            manager->LoadData(Asset(c.second, c.secondParams));
        // A row without a message demands silence; a row with one demands exactly that message and
        // no second one.
        if (c.message.empty())
            EXPECT_EQ(log.Count(), 0u);
        else
            EXPECT_EQ(log.Get(), std::vector<std::string>{c.message});
        EXPECT_EQ(manager->GetSurfaceCount(), c.surfaces);
        EXPECT_EQ(MeshTiles(), c.tiles);
        // The mesh exists only while there is a surface, so a failed first load must not leave an
        // empty one.
        EXPECT_EQ(manager->GetNavMesh() != nullptr, c.surfaces > 0);
    }
}

// The first two slots of the second asset are placed before the third collides with cell (5, 0),
// so the manager has to undo tiles already added. The asset is then destroyed while the manager
// lives on, which would leave the mesh with dangling bytes if that undoing missed a tile.
TEST_F(NavMeshManagerTest, AFailedSecondAssetLeavesNoTileOfItsOwnBehind)
{
    NavMeshData& first = Asset({{Slot::kTile, 0, 0}, {Slot::kTile, 1, 0}});
    ASSERT_EQ(manager->LoadData(first), 1);
    // Destroyed by the test itself.
    NavMeshData& second = Fill(*static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject,
                                                                          kCreateObjectDefault)),
                               {{Slot::kTile, 5, 0}, {Slot::kTile, 6, 0}, {Slot::kTile, 5, 0}}, TestParams(kTileSize));
    {
        LogCapture log;
        EXPECT_EQ(manager->LoadData(second), 0);
        EXPECT_TRUE(log.Contains("Loading NavMesh tile #2 failed"));
    }
    EXPECT_EQ(manager->GetSurfaceCount(), 1);
    EXPECT_EQ(MeshTiles(), 2);

    // Gone with its asset: a tile left behind would be read after its bytes were freed.
    DeleteObject(&second);
    // The box covers x from 24 - 6 = 18 to 30, and so the cells 5 (20 to 24) and 6 (24 to 28) of
    // the failed asset. The first asset ends at x = 8 and cannot add to the count.
    const float centre[3] = {6 * kTileSize, 0, kTileSize / 2}, extents[3] = {kTileSize * 1.5f, 5, kTileSize};
    PolyCounter visited;
    manager->GetNavMesh()->visitPolysInBox(centre, extents, &visited);
    EXPECT_EQ(visited.count, 0);
    // The failed load used up ID 2, so the next surface gets 3.
    EXPECT_EQ(manager->LoadData(Asset({{Slot::kTile, 5, 0}})), 3);
}

// Area 33 does not fit a 32-bit mask, so the flag is taken from 33 & 31 = 1, which gives 1 << 1 =
// 2, while the stored area stays 33. A cost override of -1 leaves the cost to the area.
TEST_F(NavMeshManagerTest, BakedOffMeshLinksKeepTheirAreaAndFlyTheLowFiveBits)
{
    NavMeshData& data = Asset({{Slot::kTile, 0, 0}});
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 0, 1);
    link.m_End = Vector3f(3, 0, 3);
    link.m_Radius = 0.5f;
    link.m_Area = 33;
    link.m_LinkType = 1;
    data.GetOffMeshLinks().push_back(link);
    HeightMeshData height;
    data.GetHeightMeshes().push_back(height);

    const int32_t id = manager->LoadData(data);
    ASSERT_EQ(id, 1);
    const NavMeshManager::Surface& surface = manager->GetSurfaces().at(id);
    ASSERT_EQ(surface.offMeshLinks.size(), 1u);
    const NavMeshOffMeshLink* stored = manager->GetNavMesh()->offMeshLinkFromRef(surface.offMeshLinks[0]);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->flags, 2u);
    EXPECT_EQ(stored->area, 33);
    EXPECT_EQ(stored->costOverride, -1.0f);
    EXPECT_EQ(manager->GetHeightMeshQuery()->SurfaceCount(), 1);

    manager->RemoveSurface(id);
    EXPECT_TRUE(Empty());
}

// The crowd is made by the first load, sized from the walkable radius of the mesh: the agent
// radius it is built for is ten times that, and the query extents are 2 and 1.5 times the result.
TEST_F(NavMeshManagerTest, TheFirstLoadMakesTheCrowdAsConfigured)
{
    ASSERT_EQ(manager->LoadData(Asset({{}})), 1);
    const CrowdManager* crowd = manager->GetCrowdManager();
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(crowd->AgentCapacity(), NavMeshManager::kFirstCrowdAgents);
    const float radius = TestParams().walkableRadius * 10;
    EXPECT_FLOAT_EQ(crowd->QueryExtents()[0], 2 * radius);
    EXPECT_FLOAT_EQ(crowd->QueryExtents()[1], 1.5f * radius);
    const CrowdAvoidanceParams base = crowd->GetObstacleAvoidanceParams(0);
    // Each row holds divisions, rings and depth of one avoidance set. Set 0 serves as the base for
    // the weights, so row i - 1 belongs to set i.
    const int sampling[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 1; i <= 4; i++)
    {
        const CrowdAvoidanceParams set = crowd->GetObstacleAvoidanceParams(i);
        EXPECT_EQ(set.velocityBias, base.velocityBias);
        EXPECT_EQ(set.weightTimeOfImpact, base.weightTimeOfImpact);
        EXPECT_EQ((std::vector<int>{set.divisions, set.rings, set.depth}),
                  (std::vector<int>{sampling[i - 1][0], sampling[i - 1][1], sampling[i - 1][2]}))
            << "set " << i;
    }
    // Kept across an unload, and reused as it is by the next load.
    manager->UnloadAll();
    EXPECT_EQ(manager->GetCrowdManager(), crowd);
    ASSERT_EQ(manager->LoadData(Asset({{}})), 1);
    EXPECT_EQ(manager->GetCrowdManager(), crowd);
}

// Allocation number s_FailAt (from 0) of the navigation code fails.
int s_Allocations = 0, s_FailAt = -1;
// The counter goes up before the failure is decided, and it is shared with FailingRealloc, so
// s_FailAt numbers both kinds of request in one sequence. With s_FailAt at -1 none fails on
// purpose, because the count starts at 0.
void* FailingAlloc(size_t size)
{
    if (s_Allocations++ == s_FailAt)
        return nullptr;
    return MallocWithLabel(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
// On the chosen failure the old block is neither freed nor moved, as with the standard realloc, so
// the caller still owns ptr.
void* FailingRealloc(void* ptr, size_t size)
{
    if (s_Allocations++ == s_FailAt)
        return nullptr;
    return ReallocWithLabel(ptr, size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

// Repeats the same load with allocation 0 failing, then 1, and so on, until a load succeeds
// because s_FailAt lies past its last allocation. On the way, every failed load must log one
// message and leave the manager empty, and the reasons gathered must cover each stage of creation.
TEST_F(NavMeshManagerTest, EveryCreationFailureIsReportedOnceAndLeavesTheManagerEmpty)
{
    // With loadedBefore the crowd exists already and a later crowd failure must keep it.
    for (const bool loadedBefore : {false, true})
    {
        SCOPED_TRACE(loadedBefore);
        std::set<std::string> reasons;
        for (s_FailAt = 0;; s_FailAt++)
        {
            SCOPED_TRACE(s_FailAt);
            // Stops the otherwise endless loop if the load should never succeed.
            ASSERT_LT(s_FailAt, 10000);
            manager = std::make_unique<NavMeshManager>();
            NavMeshData& data = Asset({{}});
            if (loadedBefore)
            {
                ASSERT_EQ(manager->LoadData(data), 1);
                manager->UnloadAll();
            }
            const CrowdManager* crowd = manager->GetCrowdManager();
            // Has to follow the construction of the manager, which installs the default hooks, and
            // the load before it, which must not fail. The counter is cleared afterwards so that
            // number 0 is the first allocation of the load under test.
            SetNavAllocatorHooks(&FailingAlloc, nullptr, nullptr, nullptr, &FailingRealloc);
            s_Allocations = 0;
            LogCapture log;
            const int32_t id = manager->LoadData(data);
            if (id != 0)
            {
                EXPECT_EQ(log.Count(), 0u);
                break;
            }
            ASSERT_EQ(log.Count(), 1u);
            const std::string& message = log.Get()[0];
            // Failures outside the creation of the mesh, such as that of a tile, are logged with
            // other texts. They count as the one message but are not collected.
            if (message.rfind("Creating NavMesh failed: '", 0) == 0)
                reasons.insert(message);
            EXPECT_TRUE(Empty());
            if (loadedBefore)
            {
                EXPECT_EQ(manager->GetCrowdManager(), crowd);
            }
            else if (manager->GetCrowdManager())
            {
                EXPECT_GT(manager->GetCrowdManager()->AgentCapacity(), 0) << "a half-made crowd is not kept";
            }
            manager.reset();
        }
        s_FailAt = -1;
        // The sets are compared as a whole: each of these stages must have failed at least once,
        // and no unlisted reason may turn up.
        std::set<std::string> expected = {"Creating NavMesh failed: 'Out of memory'",
                                          "Creating NavMesh failed: 'Initialization'",
                                          "Creating NavMesh failed: 'Query allocation'",
                                          "Creating NavMesh failed: 'Height query allocation'",
                                          "Creating NavMesh failed: 'Crowd initialization'"};
        EXPECT_EQ(reasons, expected);
    }
}

TEST_F(NavMeshManagerTest, TheManagerInstallsTheDefaultHooksAndPutsThemBackWhenItGoes)
{
    // The fixture's manager goes first, since its destruction would itself replace the hooks
    // installed next.
    manager.reset();
    s_Allocations = 0;
    SetNavAllocatorHooks(&FailingAlloc, nullptr, nullptr, nullptr, &FailingRealloc);
    manager = std::make_unique<NavMeshManager>();
    NavFree(NavAlloc(16));
    EXPECT_EQ(s_Allocations, 0);
    // Installed a second time while the manager is alive, so that only its destructor can bring
    // the default hooks back. The count staying at 0 shows that NavAlloc no longer reaches
    // FailingAlloc.
    SetNavAllocatorHooks(&FailingAlloc, nullptr, nullptr, nullptr, &FailingRealloc);
    manager.reset();
    NavFree(NavAlloc(16));
    EXPECT_EQ(s_Allocations, 0);
}

// With three agents, removing index 0 puts agent 2 into place 0 and leaves agent 1 where it was.
// The manager writes the new index into the moved agent itself, so an index copied before the
// removal may be stale.
TEST_F(NavMeshManagerTest, UnregisteringMovesTheLastAgentIntoTheHole)
{
    CountingAgent agents[3];
    for (CountingAgent& agent : agents)
        manager->RegisterAgent(agent, agent.m_ManagerIndex);
    EXPECT_EQ(agents[2].m_ManagerIndex, 2);

    manager->UnregisterAgent(agents[0].m_ManagerIndex);
    EXPECT_EQ(agents[0].m_ManagerIndex, -1);
    EXPECT_EQ(agents[2].m_ManagerIndex, 0);
    ASSERT_EQ(manager->GetAgents().size(), 2u);
    EXPECT_EQ(manager->GetAgents()[0], &agents[2]);
    EXPECT_EQ(manager->GetAgents()[1], &agents[1]);

    // Agents registered while nothing is loaded join at the next load and leave at the unload.
    ASSERT_EQ(manager->LoadData(Asset({{}})), 1);
    EXPECT_EQ(agents[1].joined, 1);
    EXPECT_EQ(agents[0].joined, 0);
    // Only the difference made by the unload matters, so calls received earlier are taken off.
    const int left = agents[2].left;
    manager->UnloadAll();
    EXPECT_EQ(agents[2].left, left + 1);
    EXPECT_EQ(manager->GetAgents().size(), 2u);
    // The list holds pointers to these local agents, and the fixture's manager outlives them, so
    // they have to be unregistered before the test ends.
    manager->UnregisterAgent(agents[1].m_ManagerIndex);
    manager->UnregisterAgent(agents[2].m_ManagerIndex);
    EXPECT_TRUE(manager->GetAgents().empty());
}

TEST_F(NavMeshManagerTest, CarvingSwapsTilesOfASurfaceAndRestoresTheBakedOnes)
{
    // The empty slot shifts the numbers: the tile at (1, 0) is slot 2 of the asset but entry 1 of
    // the collected infos, which leave empty slots out.
    NavMeshData& data = Asset({{Slot::kEmpty}, {Slot::kTile, 0, 0}, {Slot::kTile, 1, 0}});
    ASSERT_EQ(manager->LoadData(data), 1);
    dynamic_array<NavMeshTileInfo> infos(kMemTempAlloc);
    manager->CollectTileInfos(infos);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].x, 1);
    EXPECT_EQ(infos[1].surfaceID, 1);
    EXPECT_FLOAT_EQ(infos[1].boundsMin[0], kTileSize);

    const unsigned char* baked = nullptr;
    size_t count = 0;
    ASSERT_TRUE(manager->FindBakedTile(1, 1, 0, &baked, &count));
    // The same address, not just equal bytes: a baked tile is used in place and not copied.
    EXPECT_EQ(baked, data.GetNavMeshTiles()[2].m_MeshData.data());
    // The failed lookup must leave baked as it was, because the pointer is compared once more at
    // the end of the test.
    EXPECT_FALSE(manager->FindBakedTile(2, 1, 0, &baked, &count));

    manager->RemoveTile(1, 1, 0);
    EXPECT_EQ(MeshTiles(), 1);
    manager->RestoreBakedTile(1, 1, 0);
    manager->RestoreBakedTile(1, 1, 0); // the same bytes already stand there
    EXPECT_EQ(MeshTiles(), 2);

    // A carved tile replaces the baked one and is freed by the mesh when the surface goes.
    const TileBlock carved = GridTile(1, 0, kTileSize, 1).Build();
    // The mesh will free a carved tile, so the bytes are copied into memory from NavAlloc; the
    // block of the builder keeps its own storage.
    unsigned char* owned = static_cast<unsigned char*>(NavAlloc(carved.size));
    std::memcpy(owned, carved.data.get(), carved.size);
    manager->RemoveTile(1, 1, 0);
    manager->AddCarvedTile(owned, carved.size, 1);
    EXPECT_EQ(manager->GetNavMesh()->findTile(1, 1, 0)->data, owned);
    unsigned char* refused = static_cast<unsigned char*>(NavAlloc(carved.size));
    std::memcpy(refused, carved.data.get(), carved.size);
    manager->AddCarvedTile(refused, carved.size, 1); // cell taken: freed, not leaked
    // The carved tile is still in place here, so the restore has to take it out before the baked
    // one can stand in its cell.
    manager->RestoreBakedTile(1, 1, 0);
    EXPECT_EQ(manager->GetNavMesh()->findTile(1, 1, 0)->data, baked);
    manager->UnloadData(data);
    EXPECT_TRUE(Empty());
}
} // namespace navmanagertest
