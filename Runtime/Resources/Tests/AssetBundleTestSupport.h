#pragma once
// Asset bundles for the tests: the loading world with the AssetBundle class, wrappers made
// from the real engine API assembly's classes, and bundle archives written by our own
// serialized-file and archive writers.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Resources/Tests/LoadingTestSupport.h"

namespace bundletest
{
/// MeshFilter (33) and Mesh (43) as the sample bundle's prefab names them; their stored
/// fields are skipped.
class TestMeshFilter : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestMeshFilter, Component, ClassID(MeshFilter), false)
    TestMeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};
class TestMesh : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestMesh, NamedObject, ClassID(Mesh), false)
    TestMesh(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// The engine API class of that name ("Object", "Material", ...).
ScriptingClassPtr EngineClass(const char* name);

/// One serialized file packed into an archive node.
struct ArchiveNodeFile
{
    std::string path;
    std::vector<uint8_t> bytes;
    uint32_t flags = 4;
};

/// Writes the nodes as one archive (LZ4 blocks, or stored); the CRC-32 of its data.
uint32_t WriteBundleArchive(const std::string& path, const std::vector<ArchiveNodeFile>& nodes, bool lz4,
                            uint32_t chunkSize = 4096);

class AssetBundleWorldTest : public loadtest::LoadingWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    AssetBundle* MakeBundle(const char* name = "");
    static std::vector<std::string> Names(const std::vector<Object*>& objects);
};
} // namespace bundletest
