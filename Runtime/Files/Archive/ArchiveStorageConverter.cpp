/*
 * Drives a conversion in steps as input arrives. Write stores bytes in the ring, then runs
 * ProcessStep itself or wakes the worker to do so. A step opens the reader once enough has
 * arrived, reports the nodes, and passes on what it can through CopyStep or ReencodeStep,
 * releasing the consumed input. SetOutput chooses between those two and must have succeeded by the
 * time OnReaderOpened returns, because the same step goes straight on to the data. Finish joins
 * the worker before it runs the last step and completes the output on the calling thread.
 */
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"

#include <algorithm>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileSystem/IFileAdapter.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFile.h"
#include "Runtime/Files/MemoryFileSystem/MemoryFileData.h"

namespace
{
constexpr uint32_t kDefaultPieceSize = 131072;
constexpr uint64_t kMinHeaderBytes = 12;

bool IsStoredBlock(const ArchiveBlockInfo& block)
{
    // Equal sizes count as stored whatever kind is recorded, so ReadableLength lets such a block
    // be read in part.
    return block.GetCompressionKind() == kCompressionNone || block.compressedSize == block.uncompressedSize;
}
}

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Input(nullptr), m_InputFile(nullptr), m_Received(0), m_ReleasedUpTo(0),
      m_Reader(nullptr), m_BytesNeeded(0), m_DataOffset(0), m_UncompressedStarts(kMemFile),
      m_CompressedStarts(kMemFile), m_Processed(0), m_End(0), m_ReaderOpen(false), m_NodesReported(false),
      m_CopyOutput(nullptr), m_IsCopying(false), m_Writer(nullptr), m_WorkBuffer(kMemFile), m_PieceSize(kDefaultPieceSize),
      m_Semaphore(nullptr), m_WorkerStarted(false), m_InputFinished(false), m_Stop(false), m_Threaded(threaded),
      m_Failed(false)
{
    m_Input = ORVEX_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, kInputBlockSize);
    // The reader sees the ring as an ordinary file: the entry leads to the adapter, the adapter to
    // this file, and the file to the ring.
    m_InputFile = ORVEX_NEW(MemoryFile, kMemFile)(kMemFile, m_Input, kFileOpenRead);
    IFileAdapter* adapter = ORVEX_NEW(IFileAdapter, kMemFile)(m_InputFile, kMemFile);
    adapter->AttachTo(m_InputEntry, "");
    PlatformSemaphore::Create(m_Semaphore);
    m_Worker.SetName("ArchiveConvert");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    // Set before StopWorker signals: a worker that woke with m_Stop still false could go back to
    // sleep while Join waits for it. The worker must be gone before the objects it uses are
    // deleted.
    m_Stop = true;
    m_InputFinished = true;
    StopWorker();
    if (m_CopyOutput)
    {
        m_CopyOutput->Close();
        ORVEX_DELETE(m_CopyOutput, kMemFile);
    }
    ORVEX_DELETE(m_Writer, kMemFile);
    if (m_Reader)
        m_Reader->Release(kMemFile);
    m_Input->Release(kMemFile); // the input file keeps its own reference until the entry goes
    PlatformSemaphore::Destroy(m_Semaphore);
}

void ArchiveStorageConverter::StopWorker()
{
    // True for an unthreaded converter, before the first Write, and in the destructor after Finish
    // has already joined the worker.
    if (!m_WorkerStarted)
        return;
    // A producer never waits on a worker that is leaving.
    m_Input->SetBlocking(false);
    PlatformSemaphore::Signal(m_Semaphore);
    // From here on only the calling thread touches the reader and the output, which is what lets
    // Finish run ProcessStep itself.
    m_Worker.Join(true);
    m_WorkerStarted = false;
}

int ArchiveStorageConverter::Write(const void* data, uint64_t length)
{
    if (m_Failed)
        return kFailed;
    const uint64_t at = m_Received.load();
    if (length > 0 && m_Input->Write(at, length, data) != length)
    {
        m_Failed = true;
        return kFailed;
    }
    // Advanced only after the bytes are in the ring, since the processing side takes this count as
    // the limit of what it may read.
    m_Received = at + length;
    if (!m_Threaded)
    {
        // kNeedsData is the normal answer while the archive is incomplete; only kFailed is
        // remembered and refuses later writes.
        int result = ProcessStep();
        if (result == kFailed)
            m_Failed = true;
        return result;
    }
    if (!m_WorkerStarted)
    {
        m_WorkerStarted = true;
        m_Worker.Start(WorkerMain, this);
    }
    if (!m_Stop)
        PlatformSemaphore::Signal(m_Semaphore);
    // Means buffered, not converted: an error on the worker shows up in a later Write, in
    // HasFailed or in Finish.
    return kAccepted;
}

void* ArchiveStorageConverter::WorkerMain(void* self)
{
    static_cast<ArchiveStorageConverter*>(self)->WorkerLoop();
    return nullptr;
}

void ArchiveStorageConverter::WorkerLoop()
{
    while (!m_Worker.IsQuitSignaled())
    {
        const int result = ProcessStep();
        if (result == kFailed)
        {
            m_Failed = true;
            // The producer may be waiting for room that this worker will never free.
            m_Input->SetBlocking(false);
            return;
        }
        // ProcessStep also returns kAccepted when nothing is left to do, so the counters tell a
        // finished conversion apart.
        const bool complete = result == kAccepted && m_ReaderOpen && m_Processed.load() >= m_End.load();
        if (result == kNeedsData || complete)
        {
            // Done with what has arrived: sleep until more comes (a finished conversion
            // would otherwise spin until Finish).
            if (m_Stop)
                return;
            // The semaphore keeps a signal sent between the step above and this wait, so data
            // arriving in that gap still wakes the worker.
            PlatformSemaphore::Wait(m_Semaphore);
        }
    }
}

int ArchiveStorageConverter::ProcessStep()
{
    if (!m_ReaderOpen)
    {
        int result = OpenReader();
        if (result != kAccepted)
            return result;
    }
    if (!ReportNodes())
        return kFailed;
    // Stays kFailed when no output has been set by now, so a listener that skips SetOutput, or
    // ignores its failure, ends the conversion here.
    int result = kFailed;
    if (m_CopyOutput)
        result = CopyStep();
    else if (m_Writer)
        result = ReencodeStep();
    // A legacy node list is parsed from the data just read: tell the listener in this
    // step, which may be the last one.
    if (result != kFailed && !ReportNodes())
        return kFailed;
    return result;
}

bool ArchiveStorageConverter::ReportNodes()
{
    if (m_NodesReported || !m_Reader->AreNodesLoaded())
        return true;
    // Set before the call so that the listener is asked once, even if it refuses the list.
    m_NodesReported = true;
    return !m_Listener || m_Listener->OnNodesRead(*this);
}

int ArchiveStorageConverter::OpenReader()
{
    // The header is parsed again on each call until it yields the directory's end; after that
    // m_BytesNeeded is kept and calls only compare byte counts.
    if (m_BytesNeeded == 0)
    {
        if (m_Received.load() <= kMinHeaderBytes)
            return kNeedsData;
        FileAccessor in;
        if (!in.Open(m_InputEntry, kFileOpenRead, 0))
            return kFailed;
        ArchiveStorageHeader header;
        ArchiveBlocksInfo blocks;
        // Read results other than kArchiveReadOk are returned as they are, so their values have to
        // agree with Result: a header that is still incomplete must come out as kNeedsData, not
        // kFailed.
        int result = ReadSignature(in, header);
        if (result == kArchiveReadOk)
            result = header.IsLegacy() ? ReadLegacyHeader(in, header, blocks) : ReadHeader(in, header);
        if (result != kArchiveReadOk)
            return result;
        m_BytesNeeded = GetDirectoryEnd(header);
        // A directory at the end of a stream that records no total size can never be found:
        // fail now rather than wait for an end that tells nothing more.
        if (m_BytesNeeded == 0)
            return kFailed;
    }
    if (m_Received.load() < m_BytesNeeded)
        return kNeedsData;

    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile)();
    int result = reader->Open(m_InputEntry);
    if (result != kArchiveReadOk)
    {
        reader->Release(kMemFile);
        return result;
    }
    m_Reader = reader;
    // Only noted, with no ReleaseConsumed call: a copy starts at byte 0 and still needs the header
    // and directory bytes that the reader has just gone through.
    m_ReleasedUpTo = m_InputFile->GetPosition();
    m_DataOffset = GetDataOffset(reader->GetHeader());
    const ArchiveBlocksInfo& info = reader->GetBlocksInfo();
    const size_t count = info.blocks.size();
    // Running sums with one extra entry for the total: blocks of 100 and 50 uncompressed bytes
    // give 0, 100, 150. Block i then covers the range from entry i up to, but not including, entry
    // i + 1.
    m_UncompressedStarts.resize_initialized(count + 1, 0);
    m_CompressedStarts.resize_initialized(count + 1, 0);
    uint64_t largestWholeBlock = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ArchiveBlockInfo& block = info.blocks[i];
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + block.uncompressedSize;
        m_CompressedStarts[i + 1] = m_CompressedStarts[i] + block.compressedSize;
        // Stored blocks can be read in part and streamed ones are decoded in windows, so only the
        // remaining blocks need to be in the ring all at once.
        if (!IsStoredBlock(block) && !block.IsStreamed())
            largestWholeBlock = std::max<uint64_t>(largestWholeBlock, block.compressedSize);
    }
    m_Processed = 0;
    m_End = m_UncompressedStarts[count];
    // The ring makes the producer wait while it holds too much. A block that is decoded
    // whole must fit in it, or the worker would wait for bytes the producer cannot hand
    // over; without a worker, waiting would stop the only thread there is.
    const uint64_t ringBytes = (RingBufferMemoryFileData::kMaxHeldBlocks - 1) * kInputBlockSize;
    if (m_Threaded && largestWholeBlock <= ringBytes)
        m_Input->SetBlocking(true);
    // Publishes m_Reader and the tables above to other threads, whose getters load this flag with
    // acquire. It also has to precede OnReaderOpened, because SetOutput refuses to work while it
    // is false.
    m_ReaderOpen.store(true, std::memory_order_release);
    if (m_Listener && !m_Listener->OnReaderOpened(*this))
        return kFailed;
    return kAccepted;
}

bool ArchiveStorageConverter::NeedsReencoding(uint32_t kind) const
{
    // A legacy layout is never kept: what the converter writes is always the current one.
    if (m_Reader->GetHeader().IsLegacy())
        return true;
    for (const ArchiveBlockInfo& block : m_Reader->GetBlocksInfo().blocks)
    {
        const uint32_t blockKind = block.GetCompressionKind();
        // A compressed streamed block forces re-encoding even when its kind matches the target.
        if (blockKind != kCompressionNone && block.IsStreamed())
            return true;
        if (kind == kCompressionLz4)
        {
            // An LZ4 target accepts stored, LZ4 and LZ4HC blocks as they are. Any other target
            // needs an exact match, so a single stored block in an otherwise LZMA archive causes
            // re-encoding.
            if (blockKind == kCompressionLzma || blockKind > kCompressionLz4HC)
                return true;
        }
        else if (blockKind != kind)
        {
            return true;
        }
    }
    return false;
}

bool ArchiveStorageConverter::SetOutput(const char* path, uint32_t kind, uint32_t chunkSize)
{
    if (m_CopyOutput || m_Writer || !m_ReaderOpen)
        return false;
    if (NeedsReencoding(kind))
    {
        // The amount read per pass while re-encoding; it limits the work buffer, not the layout of
        // the output.
        m_PieceSize = chunkSize ? chunkSize : kDefaultPieceSize;
        ArchiveStorageWriter* writer = ORVEX_NEW(ArchiveStorageWriter, kMemFile)();
        bool ok = writer->Begin(path, false, false);
        if (ok)
            ok = kind == kCompressionNone ? writer->BeginStreamedBlock(kCompressionNone, 1)
                                          : writer->BeginBlock(kind, 1, chunkSize);
        if (!ok)
        {
            ORVEX_DELETE(writer, kMemFile);
            return false;
        }
        m_Writer = writer;
        return true;
    }
    FileAccessor* output = ORVEX_NEW(FileAccessor, kMemFile)();
    if (!output->Open(path, kFileOpenWrite, 0))
    {
        ErrorString(FormatString("Unable to open archive file for writing: '%s'", path).c_str());
        output->Close();
        ORVEX_DELETE(output, kMemFile);
        return false;
    }
    m_CopyOutput = output;
    m_IsCopying.store(true, std::memory_order_release);
    // A copy counts raw file bytes, header and directory included, so the end changes from the
    // uncompressed total set by OpenReader to the size of the whole archive. Re-encoding keeps the
    // uncompressed total.
    m_End = m_Reader->GetHeader().m_TotalSize;
    return true;
}

int ArchiveStorageConverter::CopyStep()
{
    while (m_Processed.load() < m_End.load())
    {
        const uint64_t processed = m_Processed.load();
        // An archive of 70000 bytes goes through as 32768, 32768 and 4464 when all of it has
        // arrived.
        const uint64_t wanted = std::min<uint64_t>(m_End.load() - processed, kCopyPieceSize);
        m_WorkBuffer.resize_uninitialized(size_t(wanted));
        uint64_t got = 0;
        if (!m_InputFile->ReadAt(processed, wanted, m_WorkBuffer.data(), &got))
            return kFailed;
        // Nothing has arrived beyond this position yet; m_Processed stays put, and the next step
        // resumes from it.
        if (got == 0)
            return kNeedsData;
        uint64_t written = 0;
        if (!m_CopyOutput->Write(got, m_WorkBuffer.data(), &written) || written != got)
            return kFailed;
        m_Processed = processed + got;
        // Input is given up only after it has been written, which also makes room for a producer
        // waiting on a full ring.
        m_ReleasedUpTo = processed + got;
        m_Input->ReleaseConsumed(m_ReleasedUpTo);
    }
    return kAccepted;
}

uint64_t ArchiveStorageConverter::ReadableLength(uint64_t position, uint64_t wanted) const
{
    const ArchiveBlocksInfo& info = m_Reader->GetBlocksInfo();
    const size_t count = info.blocks.size();
    if (count == 0 || position >= m_UncompressedStarts[count])
        return 0;
    // Finds the last start not above position. With starts 0, 100, 150, position 120 finds 150 at
    // index 2 and so gives block 1. Among equal starts it takes the last one, which passes over
    // empty blocks.
    const size_t block =
        size_t(std::upper_bound(m_UncompressedStarts.begin(), m_UncompressedStarts.end(), position) -
               m_UncompressedStarts.begin()) - 1;
    const ArchiveBlockInfo& b = info.blocks[block];
    // One block per read: a read that ran on into a block not yet here would fail.
    wanted = std::min(wanted, m_UncompressedStarts[block + 1] - position);
    if (b.IsStreamed() && !IsStoredBlock(b))
        return wanted; // decoded window by window from what has arrived
    const uint64_t received = m_Received.load();
    const uint64_t blockStart = m_DataOffset + m_CompressedStarts[block];
    if (IsStoredBlock(b))
    {
        // Stored bytes map one to one. For a block at file offset 1000 whose uncompressed start is
        // 100, position 120 lies at 1020; with 1050 bytes received, at most 30 can be read.
        const uint64_t at = blockStart + (position - m_UncompressedStarts[block]);
        return received > at ? std::min(wanted, received - at) : 0;
    }
    // All or nothing: a block decoded as a whole yields no bytes until its last compressed byte is
    // in.
    return received >= blockStart + b.compressedSize ? wanted : 0;
}

int ArchiveStorageConverter::ReencodeStep()
{
    while (m_Processed.load() < m_End.load())
    {
        const uint64_t processed = m_Processed.load();
        const uint64_t wanted = ReadableLength(processed, std::min<uint64_t>(m_End.load() - processed, m_PieceSize));
        if (wanted == 0)
            return kNeedsData;
        m_WorkBuffer.resize_uninitialized(size_t(wanted));
        uint64_t got = 0;
        if (!m_Reader->Read(processed, wanted, m_WorkBuffer.data(), &got))
            return kFailed;
        // Possible for a streamed block, where ReadableLength does not check what has been
        // received.
        if (got == 0)
            return kNeedsData;
        if (!m_Writer->Write(m_WorkBuffer.data(), got))
            return kFailed;
        m_Processed = processed + got;
        // m_Processed counts uncompressed bytes here, so the point up to which input can be
        // dropped is taken from the input file's cursor, which the reader has moved.
        m_ReleasedUpTo = m_InputFile->GetPosition();
        m_Input->ReleaseConsumed(m_ReleasedUpTo);
    }
    return kAccepted;
}

bool ArchiveStorageConverter::Finish(uint32_t* crc)
{
    m_InputFinished = true;
    m_Stop = true;
    StopWorker();
    if (m_Failed)
        return false;
    // Handles whatever the worker left undone. No more input can come, so kNeedsData now means a
    // truncated archive and counts as failure, as does a Finish without any data written.
    if (ProcessStep() != kAccepted)
    {
        m_Failed = true;
        return false;
    }
    if (m_CopyOutput)
    {
        const bool closed = m_CopyOutput->Close();
        ORVEX_DELETE(m_CopyOutput, kMemFile);
        m_CopyOutput = nullptr;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        if (crc)
            *crc = 0;
        return true;
    }
    if (m_Writer)
    {
        if (!m_Reader->AreNodesLoaded())
            return false;
        bool ok = true;
        // Offsets carry over unchanged because they refer to the uncompressed data, which
        // ReencodeStep passes on in full and in order from position 0.
        for (const ArchiveNode& node : m_Reader->GetNodes())
            ok = ok && m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size);
        ok = ok && m_Writer->Finalize(crc);
        ORVEX_DELETE(m_Writer, kMemFile);
        m_Writer = nullptr;
        return ok;
    }
    return true;
}

const ArchiveNodes* ArchiveStorageConverter::GetNodes() const
{
    // The flag is tested first because m_Reader is null until the reader has opened.
    if (!m_ReaderOpen.load(std::memory_order_acquire) || !m_Reader->AreNodesLoaded())
        return nullptr;
    return &m_Reader->GetNodes();
}

uint64_t ArchiveStorageConverter::GetArchiveSize() const
{
    return m_ReaderOpen.load(std::memory_order_acquire) ? m_Reader->GetHeader().m_TotalSize : 0;
}

uint64_t ArchiveStorageConverter::GetOutputSizeEstimate() const
{
    if (!m_ReaderOpen.load(std::memory_order_acquire))
        return 0;
    return m_End.load() + GetHeaderSize(m_Reader->GetHeader()) + GetBlocksInfoSize(m_Reader->GetBlocksInfo()) +
           GetNodesSize(m_Reader->GetNodes());
}

float ArchiveStorageConverter::GetProgress() const
{
    const uint64_t end = m_End.load();
    if (!m_ReaderOpen.load(std::memory_order_acquire) || end == 0)
        return 0.0f;
    // Both counters share a unit, file bytes for a copy and uncompressed bytes for re-encoding, so
    // the ratio holds in either mode. Dividing as double keeps large byte counts exact where float
    // would round them.
    return float(double(m_Processed.load()) / double(end));
}

void ArchiveStorageConverter::SetPriority(ThreadPriority priority)
{
    m_Worker.SetPriority(priority);
}
