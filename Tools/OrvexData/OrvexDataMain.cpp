// orvex-data: the data-folder inspector and sample writer (usage below).
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Tools/OrvexData/BuildRecordFile.h"
#include "Tools/OrvexData/SampleFile.h"
#include "Tools/OrvexData/SerializedFileDump.h"
#include "Tools/ToolCommandLine.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
// Printed for --help and handed to RefuseCommandLine with each refusal, so it has to stay in step
// with the operand and option checks in main.
const char kUsage[] = "usage: orvex-data dump [--json] FILE\n"
                      "       orvex-data sample -o FILE [--force]\n"
                      "       orvex-data seeds -o DIR [--force]\n"
                      "       orvex-data build-record FILE\n"
                      "       orvex-data build-record --write OUT [--force]\n"
                      "  dump      prints all a serialized file holds, as the player reads it\n"
                      "  sample    writes a small sample serialized file with the serialized-file writer\n"
                      "  seeds     writes the fuzz seeds into DIR: the sample in every written layout\n"
                      "  build-record  prints a saved build's record as the game reads it (count, then\n"
                      "            \"i name (position) (angles) parent\" per entry, \"-\" for no name); with\n"
                      "            --write, writes the golden record (\"Root\" and two connectors) to OUT\n"
                      "  --json    dump: prints JSON instead of text\n"
                      "  -o PATH   sample, seeds: where to write\n"
                      "  --force   sample, seeds, build-record --write: replaces files that are already there\n"
                      "  --help    prints this and exits\n";

// Returns the exit status, 0 or 1. The overwrite check comes first, so a refusal returns before a
// writer is even built. The default options serve the sample mode, while WriteSeeds passes a set
// of its own for each file.
int WriteSample(const char* path, bool force,
                const SerializedFileWriterOptions& options = SerializedFileWriterOptions())
{
    if (!MayWriteOutput("orvex-data", path, force))
        return 1;
    // The layout options are fixed at construction, and the objects have to be added before
    // WriteFile puts them out.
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

// A null output selects reading: file is printed to stdout. Otherwise the golden record is written
// and file is not looked at. main's operand count makes sure that file is not null when output is.
int BuildRecordMode(const char* file, const char* output, bool force)
{
    StartBuildRecordRuntime();
    if (!output)
        return PrintBuildRecordFile(file, stdout, stderr);
    if (!MayWriteOutput("orvex-data", output, force))
        return 1;
    if (!WriteBuildRecordFile(MakeGoldenBuildRecord(), output, stderr))
        return 1;
    std::printf("wrote %s\n", output);
    return 0;
}

// Writes 7 versions x 2 byte orders x 2 tree settings, 28 files in all. Version 8, little-endian,
// with trees becomes "v8-le-trees.assets" in folder, so each combination has a name of its own.
int WriteSeeds(const char* folder, bool force)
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
                // One refused or failed file does not stop the rest. Each call gives 0 or 1, so
                // the OR ends at 1 if at least one of them failed.
                status |= WriteSample(path, force, options);
            }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // The first list holds plain switches, the second the options that take a value.
    const ToolCommandLine line(argc, argv, {"--json", "--force"}, {"-o", "--write"});
    // A negative answer means there was nothing to answer and the run goes on; 0 or above is the
    // exit status.
    if (const int answered = line.AnswerHelpOrRefusal("orvex-data", kUsage); answered >= 0)
        return answered;
    const std::vector<std::string>& operands = line.GetOperands();
    const std::string command = operands.empty() ? std::string() : operands[0];
    const char* output = line.GetValue("-o");
    std::string problem;
    if (command == "dump")
    {
        // Operand counts include the mode word itself, so "dump FILE" has 2.
        if (operands.size() != 2 || output || line.Has("--force"))
            problem = "dump takes one FILE to read and writes nothing";
    }
    else if (command == "build-record")
    {
        // With --write only the mode word may stand (1 operand); without it the mode word and FILE
        // are needed (2). --force is accepted only together with --write.
        if (line.Has("--json") || output)
            problem = "build-record prints text and writes only with --write OUT";
        else if (line.Has("--write") ? operands.size() != 1 : operands.size() != 2)
            problem = line.Has("--write") ? "build-record --write OUT reads no file"
                                          : "build-record takes one FILE to read";
        else if (!line.Has("--write") && line.Has("--force"))
            problem = "build-record FILE writes nothing";
    }
    else if (command == "sample" || command == "seeds")
    {
        if (line.Has("--json"))
            problem = command + " prints no JSON";
        else if (!output || operands.size() != 1)
            problem = command + " writes its output with -o " + (command == "sample" ? "FILE" : "DIR") +
                      " and reads no file";
    }
    else
        problem = command.empty() ? "no mode given" : "unknown mode '" + command + "'";
    // Checked only while no problem is set, so a mode's own complaint is the one reported.
    if (problem.empty() && command != "build-record" && line.Has("--write"))
        problem = "--write belongs to build-record";
    if (!problem.empty())
        return RefuseCommandLine("orvex-data", problem, kUsage);
    const bool json = line.Has("--json");
    const bool force = line.Has("--force");
    // For sample and seeds the checks above have made sure output is set. build-record does not
    // use this value; it takes its paths from the command line again below.
    const char* operand = command == "dump" ? operands[1].c_str() : output;
    // Engine start-up begins only once the command line has been accepted. The thread and its
    // memory manager are set up before the init callbacks run.
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    if (command == "build-record")
    {
        // This mode runs without the file system and the async read manager created below, and so
        // has its own shorter shutdown.
        const int status =
            BuildRecordMode(operands.size() > 1 ? operands[1].c_str() : nullptr, line.GetValue("--write"), force);
        ExecuteCleanupCallbacks();
        GetMemoryManager().PerFrameUpdate(1);
        return status;
    }
    // Remembered so that only a file system created here is destroyed at the end; one that already
    // exists after the init callbacks is left alone.
    const bool ownsFileSystem = !FileSystemExists();
    if (ownsFileSystem)
        CreateFileSystem();
    CreateAsyncReadManager();
    if (command == "dump")
    {
        // Objects of files without type trees are laid out by their classes.
        RunClassRegistrationList();
        // sample and seeds skip both registration calls: they write plain structs whose class
        // numbers and names AddSampleObjects passes in.
        RegisterAllClasses();
    }
    DumpOptions options;
    options.json = json;
    const int status = command == "dump"     ? DumpSerializedFile(operand, options, stdout, stderr)
                       : command == "sample" ? WriteSample(operand, force)
                                             : WriteSeeds(operand, force);
    // Shutdown mirrors start-up: the read manager goes before the file system, and the cleanup
    // callbacks follow once both are dealt with.
    DestroyAsyncReadManager();
    if (ownsFileSystem)
        DestroyFileSystem();
    ExecuteCleanupCallbacks();
    GetMemoryManager().PerFrameUpdate(1);
    return status;
}
