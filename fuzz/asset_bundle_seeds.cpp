// Writes the seed corpus of fuzz/asset_bundle: serialized files holding one AssetBundle each,
// in the current layout (the rock bundle, little- and big-endian, and one whose preload runs
// leave the table) and the two older layouts, written by our serialized-file writer.
#include <cstdio>
#include <string>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Resources/Tests/AssetBundleStoredLayouts.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Stand-in instance IDs of the objects the bundle names, mapped to local IDs 2 to 5.
constexpr int kPrefab = 2002, kMesh = 2004, kMaterial = 2006, kScript = 2008;

// Each writer keeps its own mapping, so this runs on each one before an object that holds
// references is added. ID 1 is left free for the bundle itself.
void MapReferences(SerializedFileWriter& writer)
{
    writer.MapInstanceID(kPrefab, 0, 2);
    writer.MapInstanceID(kMesh, 0, 3);
    writer.MapInstanceID(kMaterial, 0, 4);
    writer.MapInstanceID(kScript, 0, 5);
}

// Does no range check on purpose: the caller also uses it to make runs that do not fit the table.
AssetInfo Info(int32_t index, int32_t size, int instanceID)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset.SetInstanceID(instanceID);
    return info;
}

bool Write(const SerializedFileWriter& writer, const std::string& path)
{
    if (writer.WriteFile(path.c_str()))
        return true;
    std::fprintf(stderr, "asset_bundle_seeds: cannot write %s\n", path.c_str());
    return false;
}

// Makes a bundle in the current layout, with either fitting or broken preload runs, and writes it.
// The bundle exists only for this call.
bool WriteCurrent(const std::string& path, bool bigEndian, bool brokenRanges)
{
    auto* bundle = static_cast<AssetBundle*>(
        Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault));
    bundle->SetName("rockbundle");
    bundle->m_AssetBundleName.Assign("rockbundle", kMemString);
    // The order fixes the table indices that the runs below refer to: script 0, mesh 1, material
    // 2.
    for (int id : {kScript, kMesh, kMaterial})
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id));
    // The fitting run covers the whole table, 0 + 3 = 3. The broken one ends at 2 + 2147483647 =
    // 2147483649, which no longer fits in 32 signed bits, so a check that adds in int would
    // overflow.
    bundle->AddEntry("assets/models/rock.prefab",
                     brokenRanges ? Info(2, 0x7FFFFFFF, kPrefab) : Info(0, 3, kPrefab));
    // The fitting run holds just the material, 2 + 1 = 3. The broken one ends at -1 + 2 = 1,
    // inside the table, so only a test of the start can catch it.
    bundle->AddEntry("assets/models/rock.mat", brokenRanges ? Info(-1, 2, kMaterial) : Info(2, 1, kMaterial));
    bundle->m_Dependencies.resize(1);
    bundle->m_Dependencies[0].Assign("shared", kMemString);
    SerializedFileWriterOptions options;
    options.bigEndian = bigEndian;
    SerializedFileWriter writer(options);
    MapReferences(writer);
    writer.AddObject(*bundle, 1);
    // The bundle goes before the file is written, so this order relies on AddObject having already
    // serialized it.
    DeleteObject(bundle);
    return Write(writer, path);
}
} // namespace

// The older layouts are prepared first, since they need no live bundle, and the files are then
// written in one chain that stops at the first failure. The exit code is 2 for wrong usage and 1
// for a failed write.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: asset_bundle_seeds FOLDER\n");
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    RegisterClass_AssetBundle();
    Object::BuildDerivationTable();
    const std::string folder = argv[1];

    // Here a container entry is a bare reference with no preload run, unlike the later layouts.
    bundletest::StoredVersion1 v1;
    v1.name = "old";
    v1.container.entries = {{"assets/rock.prefab", PPtr<Object>::FromInstanceID(kPrefab)}};
    v1.mainAsset.SetInstanceID(kPrefab);
    SerializedFileWriter writer1;
    MapReferences(writer1);
    // The plain struct is stored under the bundle's class ID and type name, so a reader that looks
    // for bundles picks it up and meets the older fields.
    writer1.AddStruct(v1, 1, ClassID(AssetBundle), "AssetBundle");

    // One table entry and one run that fits it exactly: 0 + 1 = 1.
    bundletest::StoredVersion2 v2;
    v2.preloadTable.push_back(PPtr<Object>::FromInstanceID(kScript));
    v2.container.entries = {{"assets/rock.prefab", Info(0, 1, kPrefab)}};
    SerializedFileWriter writer2;
    MapReferences(writer2);
    writer2.AddStruct(v2, 1, ClassID(AssetBundle), "AssetBundle");

    return WriteCurrent(folder + "/v3", false, false) &&
                   WriteCurrent(folder + "/v3-big-endian", true, false) &&
                   WriteCurrent(folder + "/v3-bad-preload", false, true) && Write(writer1, folder + "/v1") &&
                   Write(writer2, folder + "/v2")
               ? 0
               : 1;
}
