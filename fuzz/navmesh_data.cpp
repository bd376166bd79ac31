// Fuzz target over the NavMeshData readers and what loading one does with it. A serialized
// file is opened and each NavMeshData in it read through its stored tree and through the
// streamed reader of its byte order; any other input is read as a streamed NavMeshData in both
// byte orders. After each read every tile goes through the mesh's insertion checks, every
// height mesh through the height query's checks, and a few ground heights are asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "fuzz/StoredObjectReads.h"

namespace
{
int Silence(int, const char*, va_list)
{
    return 0;
}

NavMeshData* Start()
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterAllTypeConverters();
    SetConsolePrintHook(&Silence);
    RegisterClass_NavMeshData();
    Object::BuildDerivationTable();
    return static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));
}

void Exercise(NavMeshData& data)
{
    nav::dtNavMesh* mesh = nav::CreateNavMesh();
    if (mesh->init(data.GetNavMeshParams()) == nav::kNavSuccess)
    {
        for (NavMeshTileData& tile : data.GetNavMeshTiles())
            if (!tile.m_MeshData.empty())
                mesh->insertTile(tile.m_MeshData.data(), tile.m_MeshData.size(), 0, 1, nullptr);
        const float centre[3] = {0, 0, 0}, extents[3] = {50, 50, 50};
        float nearest[3];
        mesh->findNearestPoly(centre, extents, nearest);
    }
    nav::DestroyNavMesh(mesh);

    HeightMeshQuery query;
    query.Init(1.05f * data.GetNavMeshParams().walkableClimb, data.GetNavMeshParams().cellSize);
    query.AddSurface(1, &data.GetHeightmaps(), &data.GetHeightMeshes());
    for (const HeightMeshData& heightMesh : data.GetHeightMeshes())
    {
        Vector3f probes[3] = {heightMesh.m_Bounds.m_Center, Vector3f(0, 0, 0), Vector3f(1, 100, -1)};
        if (!heightMesh.m_Vertices.empty())
            probes[1] = heightMesh.m_Vertices[0];
        for (Vector3f& p : probes)
            query.GetGroundHeight(p);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NavMeshData* s_Data = Start();
    ReadStoredObjectsForFuzzing(data, size, ClassID(NavMeshData), "NavMeshData", *s_Data, &Exercise,
                                [](MemoryCacheReader&) {});
    return 0;
}
