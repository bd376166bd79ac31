// orvex-archive: packs files into an archive storage file of the current layout, and
// lists or extracts any archive through the engine's reader.
//   orvex-archive [--directory-at-end] [--web] [--stored] [--chunk N] OUT NODE=FILE...
//   orvex-archive list FILE
//   orvex-archive extract FILE DIR
// Each NODE=FILE adds FILE's bytes as the node NODE (flag 4 unless the node has an
// extension other than "assets"). Used for the player data archive and the fuzz seeds.
// Writing always names a NODE=FILE, so "list" and "extract" are never archive names here.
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
#include "Tools/ArchiveWriter/ArchiveInspect.h"

namespace
{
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

int Usage()
{
    std::fprintf(stderr, "usage: orvex-archive [--directory-at-end] [--web] [--stored] [--chunk N] OUT NODE=FILE...\n"
                         "       orvex-archive list FILE\n"
                         "       orvex-archive extract FILE DIR\n");
    return 2;
}

bool HasEquals(const char* arg)
{
    return std::strchr(arg, '=') != nullptr;
}

int Run(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "list") && !HasEquals(argv[2]))
        return ListArchive(argv[2], stdout, stderr);
    if (argc == 4 && !std::strcmp(argv[1], "extract") && !HasEquals(argv[2]) && !HasEquals(argv[3]))
        return ExtractArchive(argv[2], argv[3], stdout, stderr);
    bool atEnd = false, web = false, stored = false;
    unsigned long chunk = 131072;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i)
    {
        if (!std::strcmp(argv[i], "--directory-at-end"))
            atEnd = true;
        else if (!std::strcmp(argv[i], "--web"))
            web = true;
        else if (!std::strcmp(argv[i], "--stored"))
            stored = true;
        else if (!std::strcmp(argv[i], "--chunk") && i + 1 < argc)
            chunk = std::strtoul(argv[++i], nullptr, 10);
        else
            return Usage();
    }
    if (i + 1 >= argc || chunk == 0 || chunk > 0xFFFFFFFFul)
        return Usage();
    const char* out = argv[i++];
    ArchiveStorageWriter writer;
    if (!writer.Begin(out, !atEnd, web))
        return 1;
    if (!(stored ? writer.BeginStreamedBlock(kCompressionNone, 1)
                 : writer.BeginBlock(kCompressionLz4, 5, uint32_t(chunk))))
        return 1;
    uint64_t offset = 0;
    for (; i < argc; ++i)
    {
        const char* equals = std::strchr(argv[i], '=');
        if (!equals)
            return Usage();
        std::string node(argv[i], size_t(equals - argv[i]));
        std::vector<unsigned char> bytes;
        if (!ReadWhole(equals + 1, bytes))
        {
            std::fprintf(stderr, "cannot read %s\n", equals + 1);
            return 1;
        }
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
