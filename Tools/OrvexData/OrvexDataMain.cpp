// orvex-data: the data-folder inspector and sample writer.
//   orvex-data dump [--json] FILE   prints all a serialized file holds, as the player reads it
//   orvex-data sample FILE   writes a small sample file with the serialized-file writer
//   orvex-data seeds DIR     writes the fuzz seeds: the sample in every written layout
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "Tools/OrvexData/SampleFile.h"
#include "Tools/OrvexData/SerializedFileDump.h"

namespace
{
int WriteSample(const char* path, const SerializedFileWriterOptions& options = SerializedFileWriterOptions())
{
    SerializedFileWriter writer(options);
    AddSampleObjects(writer);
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

} // namespace

int main(int argc, char** argv)
{
    const bool json = argc == 4 && std::strcmp(argv[1], "dump") == 0 && std::strcmp(argv[2], "--json") == 0;
    const char* command = argc >= 2 ? argv[1] : "";
    if (!(json || (argc == 3 && (std::strcmp(command, "dump") == 0 || std::strcmp(command, "sample") == 0 ||
                                 std::strcmp(command, "seeds") == 0))))
    {
        std::fprintf(stderr, "usage: orvex-data dump [--json] FILE | sample FILE | seeds DIR\n");
        return 2;
    }
    const char* operand = argv[argc - 1];
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    const bool ownsFileSystem = !FileSystemExists();
    if (ownsFileSystem)
        CreateFileSystem();
    CreateAsyncReadManager();
    if (std::strcmp(command, "dump") == 0)
    {
        // Objects of files without type trees are laid out by their classes.
        RunClassRegistrationList();
        RegisterAllClasses();
    }
    DumpOptions options;
    options.json = json;
    const int status = std::strcmp(command, "dump") == 0     ? DumpSerializedFile(operand, options, stdout, stderr)
                       : std::strcmp(command, "sample") == 0 ? WriteSample(operand)
                                                             : WriteSeeds(operand);
    DestroyAsyncReadManager();
    if (ownsFileSystem)
        DestroyFileSystem();
    ExecuteCleanupCallbacks();
    GetMemoryManager().PerFrameUpdate(1);
    return status;
}
