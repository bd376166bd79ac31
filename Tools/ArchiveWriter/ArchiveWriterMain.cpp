// orvex-archive: packs files into an archive storage file of the current layout, and
// lists or extracts any archive through the engine's reader (usage below). Each NODE=FILE
// adds FILE's bytes as the node NODE (flag 4 unless the node has an extension other than
// "assets"). Used for the player data archive and the fuzz seeds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileSystem.h"
#include "Tools/ArchiveWriter/ArchiveContents.h"
#include "Tools/ToolCommandLine.h"

namespace
{
// Appends to out without clearing it, so the caller passes a new vector for each file. An empty
// file gives true and no bytes.
bool ReadWhole(const char* path, std::vector<unsigned char>& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// The default named for --chunk repeats the number in Run; change both together.
const char kUsage[] =
    "usage: orvex-archive [--directory-at-end] [--web] [--stored] [--chunk N] [--force] -o OUT NODE=FILE...\n"
    "       orvex-archive list FILE\n"
    "       orvex-archive extract FILE -o DIR [--force]\n"
    "  (pack)              writes OUT holding each FILE as the node NODE\n"
    "  list                prints the header, directory, blocks and nodes of an archive\n"
    "  extract             writes every node of an archive below DIR\n"
    "  -o PATH             pack, extract: where to write\n"
    "  --force             pack, extract: replaces files that are already there\n"
    "  --directory-at-end  pack: the directory follows the data\n"
    "  --web               pack: the web layout's header\n"
    "  --stored            pack: one uncompressed streamed block instead of LZ4 blocks\n"
    "  --chunk N           pack: bytes per LZ4 block (default 131072)\n"
    "  --help              prints this and exits\n";

// Sorts out the command, then checks every option and node name before the writer is started. Each
// branch returns the process's exit code.
int Run(int argc, char** argv)
{
    // The first list holds the options that stand alone, the second those that take a value.
    const ToolCommandLine line(argc, argv, {"--directory-at-end", "--web", "--stored", "--force"},
                               {"--chunk", "-o"});
    // A result of 0 or more means the command line has been dealt with and is the exit code; a
    // negative one means go on.
    if (const int answered = line.AnswerHelpOrRefusal("orvex-archive", kUsage); answered >= 0)
        return answered;
    const std::vector<std::string>& operands = line.GetOperands();
    const char* output = line.GetValue("-o");
    const bool force = line.Has("--force");
    // The whole first operand is compared, so "list=a.bin" still packs a node called list. No
    // operands at all counts as packing too, and ends at the packing message below.
    const bool packing = operands.empty() || (operands[0] != "list" && operands[0] != "extract");
    const bool packOptions = line.Has("--directory-at-end") || line.Has("--web") || line.Has("--stored") ||
                             line.GetValue("--chunk");
    if (!packing && packOptions)
        return RefuseCommandLine("orvex-archive", "the layout options are for packing", kUsage);
    if (!operands.empty() && operands[0] == "list")
    {
        if (operands.size() != 2 || output || force)
            return RefuseCommandLine("orvex-archive", "list takes one FILE and writes nothing", kUsage);
        return ListArchive(operands[1].c_str(), stdout, stderr);
    }
    if (!operands.empty() && operands[0] == "extract")
    {
        if (operands.size() != 2 || !output)
            return RefuseCommandLine("orvex-archive", "extract takes one FILE and writes below -o DIR",
                                     kUsage);
        return ExtractArchive(operands[1].c_str(), output, force, stdout, stderr);
    }
    if (!output || operands.empty())
        return RefuseCommandLine("orvex-archive", "packing writes -o OUT from one NODE=FILE or more", kUsage);
    unsigned long chunk = 131072;
    if (const char* text = line.GetValue("--chunk"))
    {
        char* end = nullptr;
        chunk = std::strtoul(text, &end, 10);
        // strtoul accepts a minus sign and wraps the number round, hence the test of the first
        // character. The end test catches "12k", the zero test also catches an empty value, and
        // the upper bound keeps the cast to uint32_t below from cutting the number.
        if (*text == '-' || *end != '\0' || chunk == 0 || chunk > 0xFFFFFFFFul)
            return RefuseCommandLine("orvex-archive", std::string("bad --chunk value '") + text + "'",
                                     kUsage);
    }
    // A name the extraction would refuse is refused here too, before anything is written.
    for (const std::string& operand : operands)
    {
        // The first '=' divides the operand, here and in the packing loop, so a file name may
        // contain one: "a=b=c" packs file "b=c" as node "a". An operand that starts with '=' has
        // an empty node name and is refused below.
        const size_t equals = operand.find('=');
        if (equals == std::string::npos)
            return RefuseCommandLine("orvex-archive", "'" + operand + "' is not NODE=FILE", kUsage);
        const std::string node = operand.substr(0, equals);
        if (!IsSafeNodePath(node.c_str()))
        {
            std::fprintf(stderr,
                         "orvex-archive: node name \"%s\" cannot be extracted (a node is a relative path "
                         "below its folder, without \"..\"): refused\n",
                         node.c_str());
            return 1;
        }
    }
    // Asked after all operands have passed and before Begin, so a mistyped command does not touch
    // an existing output.
    if (!MayWriteOutput("orvex-archive", output, force))
        return 1;
    const bool atEnd = line.Has("--directory-at-end");
    const bool stored = line.Has("--stored");
    const char* out = output;
    ArchiveStorageWriter writer;
    // The second argument says that the directory goes in front, the reverse of the option.
    if (!writer.Begin(out, !atEnd, line.Has("--web")))
        return 1;
    // Begun once for all the files: their bytes form one stream that is cut into blocks regardless
    // of where a node ends. --chunk has no effect together with --stored.
    if (!(stored ? writer.BeginStreamedBlock(kCompressionNone, 1)
                 : writer.BeginBlock(kCompressionLz4, 5, uint32_t(chunk))))
        return 1;
    // Position in the uncompressed stream, without padding between nodes: files of 100 and 50
    // bytes get offsets 0 and 100, and 150 is the total printed at the end.
    uint64_t offset = 0;
    for (const std::string& operand : operands)
    {
        const size_t equals = operand.find('=');
        const std::string node = operand.substr(0, equals);
        const std::string file = operand.substr(equals + 1);
        // New in each round, so only one input file's bytes are held here at a time.
        std::vector<unsigned char> bytes;
        if (!ReadWhole(file.c_str(), bytes))
        {
            std::fprintf(stderr, "orvex-archive: cannot read %s\n", file.c_str());
            return 1;
        }
        // The node must be given the offset from before this write, so offset moves on only after
        // both calls.
        if (!writer.Write(bytes.data(), bytes.size()) ||
            !writer.AddNode(node.c_str(), GetLegacyNodeFlags(node.c_str()), offset, bytes.size()))
            return 1;
        offset += bytes.size();
    }
    uint32_t crc = 0;
    if (!writer.Finalize(&crc))
        return 1;
    std::printf("%s: %llu bytes of data, crc %08x\n", out, (unsigned long long)offset, crc);
    return 0;
}
}

// The set-up order matters: the thread and memory manager come first, then the init callbacks,
// then the file system that Run works with. The last two are undone in reverse. Run is a function
// of its own so that its writer is destroyed before the file system goes.
int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    CreateFileSystem();
    int result = Run(argc, argv);
    DestroyFileSystem();
    ExecuteCleanupCallbacks();
    return result;
}
