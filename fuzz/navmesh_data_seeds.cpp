// Writes the seed corpus of fuzz/navmesh_data: the sample's chase arena baked with its height
// mesh, as a streamed NavMeshData in both byte orders, and a two-tile level with a step.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

namespace
{
// The base takes the derived class as its parameter, so Transfer methods see SwappedWriter itself
// and overloads can be chosen for it.
class SwappedWriter : public StreamedBinaryWriterBase<SwappedWriter, true>
{
public:
    using StreamedBinaryWriterBase::StreamedBinaryWriterBase;
};
// Has to stay in the namespace of SwappedWriter, where argument-dependent lookup on the writer
// finds it from templates defined earlier.
void TransferPPtr(int& instanceID, SwappedWriter& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

template <class Writer>
bool Save(const std::string& path, NavMeshData& data)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter sink(bytes);
    Writer writer;
    writer.GetCachedWriter().Attach(&sink);
    data.Transfer(writer);
    // Finish comes before the bytes are used, since the cached writer may still hold data that has
    // not reached the sink.
    writer.GetCachedWriter().Finish();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed first, whatever fwrite returned, and a failure to flush on closing makes
    // the save fail as well.
    return std::fclose(f) == 0 && ok;
}

// On failure the baker's message is printed and data keeps what it held before.
bool Bake(const NavMeshBakeGeometry& geometry, const NavMeshBakeSettings& settings, NavMeshData& data)
{
    NavMeshBakeResult result;
    std::string error;
    if (!BakeNavMesh(geometry, settings, false, &result, &error))
    {
        std::fprintf(stderr, "navmesh_data_seeds: %s\n", error.c_str());
        return false;
    }
    StoreBakeInNavMeshData(result, data);
    return true;
}

/// Both byte orders: the big-endian file holds its tiles in that order too.
bool SaveBoth(const std::string& name, NavMeshData& data)
{
    // The native file has to be written first, because the loop below swaps the tiles in place.
    // Afterwards data holds foreign tiles, so it must be baked again before another call.
    bool ok = Save<StreamedBinaryWriter>(name + "-le", data);
    // The sections are swapped while the header is still native, then the header itself. With ok
    // tested last, a failed tile does not stop the ones after it from being swapped.
    for (NavMeshTileData& tile : data.GetNavMeshTiles())
        ok = nav::dtNavMeshDataSwapEndian(tile.m_MeshData.data(), tile.m_MeshData.size()) &&
             nav::dtNavMeshHeaderSwapEndian(tile.m_MeshData.data()) && ok;
    return Save<SwappedWriter>(name + "-be", data) && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    // The init callbacks, the class registration and the derivation table all come before Produce,
    // which creates the object by its class ID.
    ExecuteInitCallbacks();
    RegisterClass_NavMeshData();
    Object::BuildDerivationTable();
    NavMeshData* data =
        static_cast<NavMeshData*>(Object::Produce(ClassID(NavMeshData), 0, kMemBaseObject, kCreateObjectDefault));

    NavMeshBakeGeometry arena;
    AddChaseArenaGeometry(arena);
    NavMeshBakeSettings settings;
    settings.heightMesh = true;
    bool ok = Bake(arena, settings, *data) && SaveBoth(out + "/chase-arena", *data);

    // Two tiles of 3.2 m side by side, with a step between them.
    NavMeshBakeGeometry level;
    // The floor runs in x from 0.1 to 6.3, across the tile border at 3.2, while its z stays within
    // one tile. The step, 0.3 high, lies wholly beyond that border.
    const float floorMin[3] = {0.1f, -0.2f, 0.1f}, floorMax[3] = {6.3f, 0, 3.1f};
    const float stepMin[3] = {3.6f, 0, 0.8f}, stepMax[3] = {4.6f, 0.3f, 1.8f};
    level.AddBox(floorMin, floorMax);
    level.AddBox(stepMin, stepMax);
    // The settings are reused, so this level is baked with a height mesh too.
    settings.tileSize = 32;
    // With ok tested last, this level is baked and written even if the arena failed, and the exit
    // code still reports that failure.
    ok = Bake(level, settings, *data) && data->GetNavMeshTiles().size() == 2 && SaveBoth(out + "/two-tiles", *data) &&
         ok;
    if (!ok)
        std::fprintf(stderr, "navmesh_data_seeds: writing the seeds failed\n");
    return ok ? 0 : 1;
}
