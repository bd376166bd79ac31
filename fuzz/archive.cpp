// libFuzzer target over the archive storage header parser, the reader and the stream
// converter. Seeds in fuzz/corpus/archive/ come from Tools/ArchiveWriter.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveReadFile.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"

namespace
{
// At full pieces, the limit below allows 1048576 / 65536 = 16 reads per node; short reads allow
// more.
constexpr uint64_t kReadPiece = 65536;
constexpr uint64_t kMaxReadPerNode = 1 << 20; // enough to reach every block of a small input

int Silence(int, const char*, va_list)
{
    return 0;
}

// Built once, as a static in the entry point, and kept for all inputs. The steps depend on their
// order: the memory manager comes up before the callbacks, and the factory is set before the file
// system that uses it is created.
struct Runtime
{
    Runtime()
    {
        // Every damaged header logs its error: printing them costs more than the parsing.
        SetConsolePrintHook(&Silence);
        SetCurrentThreadAsMainThread();
        GetMemoryManager().AttachThread(0);
        ExecuteInitCallbacks();
        // Named here so that the memory handler's file is linked into this program.
        SetMemoryFileSystemFactory(CreateMemoryFileSystem);
        CreateFileSystem();
        GetFileSystem().AcquireMemoryFileSystem(); // the converter writes under "mem:/"
    }
};

// Callers keep the vector alive and unresized for as long as the entry is in use, since the entry
// is made from its raw pointer and size.
FileEntryData EntryOver(std::vector<uint8_t>& bytes)
{
    return CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, bytes.data(), bytes.size(), false);
}

// Calls the parse functions directly, without a reader. An input takes one of three paths by its
// signature; results are mostly dropped, because what matters is that the parsers survive the
// input.
void ParseHeaders(std::vector<uint8_t>& bytes)
{
    {
        // The check gets its own entry and accessor, so the position it leaves behind cannot
        // affect the parse that follows.
        FileEntryData entry = EntryOver(bytes);
        FileAccessor file;
        file.Open(entry, kFileOpenRead, 0);
        IsArchiveStorage(file);
    }
    FileEntryData entry = EntryOver(bytes);
    FileAccessor file;
    file.Open(entry, kFileOpenRead, 0);
    ArchiveStorageHeader header;
    ArchiveBlocksInfo blocks;
    ArchiveNodes nodes;
    if (ReadSignature(file, header) != kArchiveReadOk)
        return;
    if (header.IsOlder() || header.IsSignature(kArchiveSignatureRaw))
    {
        ReadOlderDirectory(file, header, blocks, nodes);
        return;
    }
    if (header.IsLegacy())
    {
        ReadLegacyHeader(file, header, blocks);
        return;
    }
    if (ReadHeader(file, header) != kArchiveReadOk)
        return;
    // These compute from header fields that the input controls; they are called for their
    // arithmetic on extreme values, and the results are not needed.
    GetHeaderSize(header);
    GetDataOffset(header);
    GetDirectoryEnd(header);
    // A negative offset is turned away before the seek, and the nodes are read only once the
    // blocks info has been accepted.
    const int64_t directory = GetDirectoryOffset(header);
    if (directory >= 0 && file.Seek(directory, kSeekBegin) && ReadBlocksInfo(file, header, blocks) == kArchiveReadOk)
        ReadNodes(file, header, nodes);
}

// Reads through the same classes the engine uses: first the whole stream, then each node as a
// file. The files live inside the loop, so they are gone before the reader is released.
void ReadEverything(std::vector<uint8_t>& bytes)
{
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    FileEntryData entry = EntryOver(bytes);
    if (reader->Open(entry) == kArchiveReadOk)
    {
        std::vector<uint8_t> buffer(kReadPiece);
        uint64_t read = 0;
        // The stream from its start first: a legacy reader finds its nodes there.
        for (uint64_t at = 0; at < kMaxReadPerNode && reader->Read(at, kReadPiece, buffer.data(), &read) && read;)
            at += read;
        reader->HasStreamedCompressedBlocks();
        const ArchiveNodes nodes = reader->GetNodes(); // a copy: the list may still be replaced
        for (const ArchiveNode& node : nodes)
        {
            ArchiveReadFile file(reader, node);
            // Stops at the limit, on a failed read or on a read of zero bytes; without the last
            // test an empty read would leave the position unchanged and loop forever.
            for (uint64_t at = 0; at < kMaxReadPerNode && file.ReadAt(at, kReadPiece, buffer.data(), &read) && read;)
                at += read;
            // From one byte before the end a full piece is requested, so the read has to be cut at
            // the node's end. For an empty node the seek itself aims before the start.
            file.Seek(-1, kSeekEnd);
            file.Read(kReadPiece, buffer.data(), &read);
        }
    }
    reader->Release(kMemFile);
}

// The converter calls back while it is being fed: the output is set once the reader has opened,
// and conversion goes on only if a node list exists.
struct Listener : IArchiveStorageConverterListener
{
    bool OnReaderOpened(ArchiveStorageConverter& converter) override
    {
        return converter.SetOutput("mem:/fuzz.orvex3d", kCompressionLz4, 131072);
    }
    bool OnNodesRead(ArchiveStorageConverter& converter) override { return converter.GetNodes() != nullptr; }
};

void Convert(const uint8_t* data, size_t size)
{
    Listener listener;
    {
        ArchiveStorageConverter converter(&listener, false);
        // Splits the input into at most three pieces, so that headers can straddle two writes: 10
        // bytes give 4, 4 and 2. The added 1 keeps the step above zero for inputs under three
        // bytes.
        const size_t piece = size / 3 + 1;
        for (size_t at = 0; at < size; at += piece)
        {
            if (converter.Write(data + at, size - at < piece ? size - at : piece) < 0)
                break;
        }
        // Finish runs even when a write has failed, so the path that ends a broken conversion is
        // covered too.
        uint32_t crc = 0;
        converter.Finish(&crc);
    }
    // Done after the converter's scope has closed; removing the output keeps one input's result
    // from reaching the next.
    GetFileSystem().Delete("mem:/fuzz.orvex3d", false);
}
}

// The parsers get a copy because EntryOver needs writable memory, while libFuzzer's buffer is
// const. Convert just reads, so it takes the original.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime runtime;
    std::vector<uint8_t> bytes(data, data + size);
    ParseHeaders(bytes);
    ReadEverything(bytes);
    Convert(data, size);
    return 0;
}
