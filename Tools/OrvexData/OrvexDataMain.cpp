// orvex-data: the data-folder inspector and sample writer.
//   orvex-data dump FILE     prints a serialized file's header, types, trees and objects
//   orvex-data sample FILE   writes a small sample file with the serialized-file writer
//   orvex-data seeds DIR     writes the fuzz seeds: the sample in every written layout
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/OrvexData/SerializedFileDump.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
struct SampleGameObject
{
    EngineString m_Name = "Crate";
    int32_t m_Layer = 8;
    bool m_IsActive = true;

    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_IsActive, "m_IsActive");
        transfer.Align();
    }
};

struct SampleTransform
{
    Vector3f m_LocalPosition = Vector3f(1.0f, 2.5f, -3.0f);
    Vector3f m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    dynamic_array<float> m_Weights;

    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_LocalPosition, "m_LocalPosition");
        transfer.Transfer(m_LocalScale, "m_LocalScale");
        transfer.Transfer(m_Weights, "m_Weights");
    }
};

int WriteSample(const char* path, const SerializedFileWriterOptions& options = SerializedFileWriterOptions())
{
    SerializedFileWriter writer(options);
    SampleGameObject gameObject;
    SampleTransform transform;
    transform.m_Weights.push_back(0.25f);
    transform.m_Weights.push_back(0.75f);
    writer.AddStruct(gameObject, 1, 1, "GameObject");
    writer.AddStruct(transform, 2, 4, "Transform");
    writer.AddExternal("library/orvex default resources");
    if (!writer.WriteFile(path))
    {
        std::fprintf(stderr, "orvex-data: cannot write %s\n", path);
        return 1;
    }
    std::printf("wrote %s\n", path);
    return 0;
}

int WriteSeeds(const char* folder)
{
    int status = 0;
    for (uint32_t version : {8u, 9u, 10u, 11u, 13u, 14u, 15u})
        for (bool big : {false, true})
            for (bool trees : {true, false})
            {
                SerializedFileWriterOptions options;
                options.version = version;
                options.bigEndian = big;
                options.typeTrees = trees;
                char path[512];
                std::snprintf(path, sizeof(path), "%s/v%u-%s-%s.assets", folder, version, big ? "be" : "le",
                              trees ? "trees" : "plain");
                status |= WriteSample(path, options);
            }
    return status;
}

int Dump(const char* path)
{
    SerializedFile* file = SerializedFile::Create();
    const int result = file->InitializeRead(path, ResourceImageInfo(), 7168, 0);
    if (result != kSerializedFileOK)
        std::fprintf(stderr, "orvex-data: %s: %s\n", path,
                     result == kSerializedFileVersionTooNew ? "format version too new" : "not a valid serialized file");
    else
        DumpSerializedFile(*file, stdout);
    file->Release();
    return result == kSerializedFileOK ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "sample") != 0 &&
                      std::strcmp(argv[1], "seeds") != 0))
    {
        std::fprintf(stderr, "usage: orvex-data dump FILE | sample FILE | seeds DIR\n");
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    const bool ownsFileSystem = !FileSystemExists();
    if (ownsFileSystem)
        CreateFileSystem();
    CreateAsyncReadManager();
    const int status = std::strcmp(argv[1], "dump") == 0     ? Dump(argv[2])
                       : std::strcmp(argv[1], "sample") == 0 ? WriteSample(argv[2])
                                                             : WriteSeeds(argv[2]);
    DestroyAsyncReadManager();
    if (ownsFileSystem)
        DestroyFileSystem();
    ExecuteCleanupCallbacks();
    GetMemoryManager().PerFrameUpdate(1);
    return status;
}
