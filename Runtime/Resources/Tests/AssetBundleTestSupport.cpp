/*
 * Starts the scripting runtime and the loading world for bundle tests, and packs byte buffers into
 * an archive file. SetUp hands over the assembly image, lets the base fixture build its world,
 * then registers the bundle and mesh classes and installs the class lookup; TearDown removes the
 * lookup and the image around the base's own teardown. The runtime is started once and shared by
 * the later tests of the process.
 */
#include "Runtime/Resources/Tests/AssetBundleTestSupport.h"

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace bundletest
{
namespace
{
void StartRuntimeOnce()
{
    // The initializer of a function-local static runs on the first call only, so later SetUps pass
    // straight through and a failed EXPECT in here shows up in the first test alone.
    static const bool s_Started = []
    {
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        EXPECT_EQ(quarn_check_declarations(), 0);
        EXPECT_TRUE(LoadDeclaredMetadata());
        return true;
    }();
    (void)s_Started;
}

// The player's class map names each native class's engine API class; the stand-ins of the
// loading world carry the native names, so the same lookup by name serves them.
ScriptingClassPtr ClassForClassID(int32_t classID)
{
    // An ID without a name gives a null class instead of a lookup with a null string.
    const char* name = Object::ClassIDToString(classID);
    return name ? EngineClass(name) : nullptr;
}
} // namespace

ScriptingClassPtr EngineClass(const char* name)
{
    return FindScriptingClass("OrvexEngine.dll", "OrvexEngine", name);
}

uint32_t WriteBundleArchive(const std::string& path, const std::vector<ArchiveNodeFile>& nodes, bool lz4,
                            uint32_t chunkSize)
{
    ArchiveStorageWriter writer;
    EXPECT_TRUE(writer.Begin(path.c_str(), false, false));
    EXPECT_TRUE(writer.BeginBlock(lz4 ? kCompressionLz4 : kCompressionNone, 5, chunkSize));
    // Nodes lie back to back in the uncompressed data, so each offset is the sum of the sizes
    // before it: nodes of 10 and 20 bytes get offsets 0 and 10.
    uint64_t offset = 0;
    for (const ArchiveNodeFile& node : nodes)
    {
        EXPECT_TRUE(writer.Write(node.bytes.data(), node.bytes.size()));
        EXPECT_TRUE(writer.AddNode(node.path.c_str(), node.flags, offset, node.bytes.size()));
        offset += node.bytes.size();
    }
    uint32_t crc = 0;
    EXPECT_TRUE(writer.Finalize(&crc));
    return crc;
}

void AssetBundleWorldTest::SetUp()
{
    StartRuntimeOnce();
    SetScriptingAssemblyImages({GetOrvexEngineImage()});
    LoadingWorldTest::SetUp();
    RegisterClass_AssetBundle();
    Object::RegisterClass(ClassID(MeshFilter), ClassID(Component), "MeshFilter", int(sizeof(TestMeshFilter)),
                          &ProduceObjectOfClass<TestMeshFilter>, false);
    Object::RegisterClass(ClassID(Mesh), ClassID(NamedObject), "Mesh", int(sizeof(TestMesh)),
                          &ProduceObjectOfClass<TestMesh>, false);
    Object::BuildDerivationTable();
    SetScriptingClassForClassIDFunction(&ClassForClassID);
}

void AssetBundleWorldTest::TearDown()
{
    // Undone in the reverse order of SetUp: the lookup first, the images last.
    SetScriptingClassForClassIDFunction(nullptr);
    LoadingWorldTest::TearDown();
    SetScriptingAssemblyImages({});
}

AssetBundle* AssetBundleWorldTest::MakeBundle(const char* name)
{
    AssetBundle* bundle = Make<AssetBundle>(name);
    bundle->m_AssetBundleName.Assign(name, kMemString);
    return bundle;
}

std::vector<std::string> AssetBundleWorldTest::Names(const std::vector<Object*>& objects)
{
    std::vector<std::string> names;
    for (Object* object : objects)
        names.push_back(object ? object->GetName() : "<null>");
    return names;
}
} // namespace bundletest
