#pragma once
// Turns an archive that arrives as a byte stream (a download) into a local archive file:
// the bytes are buffered in a ring, a reader opens on them as soon as the header and the
// directory are in, and the data is then either copied unchanged or decoded and re-encoded
// into the current layout (directory at the end), optionally on a worker thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/FileEntryData.h"

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveStorageWriter;
class FileAccessor;
class MemoryFile;
class RingBufferMemoryFileData;

/// Told of the conversion's progress; a false answer fails the conversion. In a threaded
/// converter both calls come from the worker thread.
class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() {}
    /// Once, when the reader has opened on the input; the place to call SetOutput.
    virtual bool OnReaderOpened(ArchiveStorageConverter& converter) = 0;
    /// Once, when the reader's node list is known.
    virtual bool OnNodesRead(ArchiveStorageConverter& converter) = 0;
};

class ArchiveStorageConverter
{
public:
    static constexpr uint64_t kInputBlockSize = 65536;
    static constexpr uint64_t kCopyPieceSize = 32768;

    enum Result : int
    {
        kAccepted = 0,
        kNeedsData = 1,
        kFailed = -1,
    };

    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    /// 0 accepted, 1 waiting for more data (unthreaded), -1 failed.
    int Write(const void* data, uint64_t length);
    /// Once, after the reader is open: copy when the blocks already suit kind, else re-encode
    /// into chunks of chunkSize (kind 0: one stored streamed block).
    bool SetOutput(const char* path, uint32_t kind, uint32_t chunkSize);
    /// The input has ended: completes the output. crc: of the re-encoded data stream, 0 for a copy.
    bool Finish(uint32_t* crc);

    /// Null until the reader's node list is known.
    const ArchiveNodes* GetNodes() const;
    uint64_t GetArchiveSize() const;
    uint64_t GetOutputSizeEstimate() const;
    float GetProgress() const;
    void SetPriority(ThreadPriority priority);

    bool IsCopying() const { return m_IsCopying.load(std::memory_order_acquire); }
    /// The input was refused (set by the worker thread when threaded).
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool IsReencoding() const { return m_Writer != nullptr; }

private:
    static void* WorkerMain(void* self);
    void WorkerLoop();
    void StopWorker();
    int ProcessStep();
    int OpenReader();
    /// False when the listener refuses the node list.
    bool ReportNodes();
    int CopyStep();
    int ReencodeStep();
    /// How much of [position, position + wanted) can be decoded from the bytes received.
    uint64_t ReadableLength(uint64_t position, uint64_t wanted) const;
    bool NeedsReencoding(uint32_t kind) const;

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_Input;
    MemoryFile* m_InputFile; ///< owned by the adapter behind m_InputEntry
    FileEntryData m_InputEntry;
    std::atomic<uint64_t> m_Received;
    uint64_t m_ReleasedUpTo;
    ArchiveStorageReader* m_Reader;
    uint64_t m_BytesNeeded;
    uint64_t m_DataOffset;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_CompressedStarts;
    std::atomic<uint64_t> m_Processed;
    std::atomic<uint64_t> m_End;
    std::atomic<bool> m_ReaderOpen;
    bool m_NodesReported;
    FileAccessor* m_CopyOutput;
    std::atomic<bool> m_IsCopying; ///< m_CopyOutput is set; read from other threads
    ArchiveStorageWriter* m_Writer;
    dynamic_array<uint8_t> m_WorkBuffer;
    uint32_t m_PieceSize;
    Thread m_Worker;
    PlatformSemaphoreHandle m_Semaphore;
    bool m_WorkerStarted;
    std::atomic<bool> m_InputFinished;
    std::atomic<bool> m_Stop;
    bool m_Threaded;
    std::atomic<bool> m_Failed;
};
