/*
 * Streams texture data from files to the graphics device without blocking the caller. QueueRequest
 * hands out a fence, StartReads reserves ring space and issues the file read, PollReads picks up
 * finished reads and runs any conversion, and UploadReady sends the result to the device and
 * completes the request. Each of these stages takes requests in the order they were queued,
 * because the ring can release space only in the order it was reserved. Requests and queue nodes
 * are recycled through lock-free pools, so queuing may happen on other threads, but the ring, slot
 * indices and started and finished counts are plain state that one thread at a time must drive
 * through ProcessUploads or SyncUpload.
 */
#include "Runtime/Graphics/AsyncUploadManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/PlatformTime.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Null before CreateAsyncUploadManager and after DestroyAsyncUploadManager; the device hooks test
// it before use.
AsyncUploadManager* g_Manager = nullptr;

// Larger reservations cannot be held by a 32-bit ring: they fail instead of waiting for a
// ring that can never be made.
constexpr uint64_t kMaxReservation = uint64_t(1) << 31;
// A buffer size of 0 or less would make no ring, and with no ring no request ever starts.
constexpr int kMinBufferSizeMB = 1;

// The request pool links requests through their poolLink member, and this turns the link back into
// its request. The cast adds no offset, so poolLink must stay at the very start of
// AsyncUploadRequest.
AsyncUploadRequest* RequestFromNode(LockFreeNode* node)
{
    return reinterpret_cast<AsyncUploadRequest*>(node);
}

// Rounds up by doubling from 1: 5 gives 8, 8 stays 8 and 0 gives 1. The result stops at 2^31,
// since one more shift would overflow to 0 and the loop would not end.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result < (1u << 31))
        result <<= 1;
    return result;
}

void ProcessUploadsHook(GfxDevice& device, int timeSliceMS, int bufferSizeMB)
{
    if (g_Manager)
        g_Manager->ProcessUploads(device, timeSliceMS, bufferSizeMB);
}

void SyncUploadHook(GfxDevice& device, void* request, uint32_t fence, int bufferSizeMB)
{
    if (g_Manager && request)
        g_Manager->SyncUpload(device, static_cast<AsyncUploadRequest*>(request), fence, bufferSizeMB);
}

void CreateAsyncUploadManager(void*)
{
    if (g_Manager)
        return;
    // The manager is built before the hooks are set, so a device that finds a hook also finds a
    // manager behind it.
    g_Manager = ORVEX_NEW(AsyncUploadManager, kMemDefault)();
    GetGfxDeviceResourceHooks().processAsyncUploads = &ProcessUploadsHook;
    GetGfxDeviceResourceHooks().syncAsyncUpload = &SyncUploadHook;
}

void DestroyAsyncUploadManager(void*)
{
    // The hooks go first, so that the device has no way left into the manager while it is being
    // deleted.
    GetGfxDeviceResourceHooks().processAsyncUploads = nullptr;
    GetGfxDeviceResourceHooks().syncAsyncUpload = nullptr;
    ORVEX_DELETE(g_Manager, kMemDefault);
    g_Manager = nullptr;
}

InitCleanupRegistrar s_AsyncUploadRegistrar(&CreateAsyncUploadManager, &DestroyAsyncUploadManager, 0);

GfxTextureSamplingParams SamplingParams(const AsyncUploadRequest& request)
{
    using namespace AsyncUploadSettings;
    GfxTextureSamplingParams params;
    params.filterMode = int(FilterMode(request.settings));
    params.wrapMode = int(WrapMode(request.settings));
    params.anisoLevel = int(Aniso(request.settings));
    params.mipBias = request.mipBias;
    params.hasMipMap = HasMipMap(request.settings);
    params.colorSpace = int(ColorSpace(request.settings));
    return params;
}

/// A copy description over bytes it does not own.
SharedTextureData* WrapImage(const AsyncUploadImage& image, uint8_t* data, int mipCount)
{
    auto* wrapped = ORVEX_NEW(SharedTextureData, kMemTexture)(kMemTexture, int(image.width), int(image.height),
                                                              TextureFormat(image.format), int(image.imageSize),
                                                              int(image.imageCount), mipCount, 0u);
    // The wrapper only points at the bytes, which belong to the ring. Releasing the wrapper
    // therefore leaves the pixels in place for the upload.
    wrapped->GetData().assign_external(data, data + image.imageSize * image.imageCount);
    return wrapped;
}
} // namespace

// ---- settings word and sizes ---------------------------------------------------------------------

uint32_t AsyncUploadSettings::Pack(int mipCount, int aniso, int dimension, int usageMode, int filterMode,
                                   int wrapMode, int colorSpace, bool conversion, bool padded, bool mipMap)
{
    // Bits from low to high: mip count 0-7, aniso 8-13, dimension 14-17, usage mode 18-21, filter
    // 22-24, wrap 25-26, colour space 27-28, then one bit each for conversion, padded and mip map.
    // Mip count 10, aniso 1 and dimension 2 with all else 0 give 10 + 256 + 32768 = 33034. The
    // masks cut off what does not fit, so a mip count of 256 would be stored as 0.
    return (uint32_t(mipCount) & 0xFF) | (uint32_t(aniso) & 0x3F) << 8 | (uint32_t(dimension) & 0xF) << 14 |
           (uint32_t(usageMode) & 0xF) << 18 | (uint32_t(filterMode) & 0x7) << 22 | (uint32_t(wrapMode) & 0x3) << 25 |
           (uint32_t(colorSpace) & 0x3) << 27 | uint32_t(conversion) << 29 | uint32_t(padded) << 30 |
           uint32_t(mipMap) << 31;
}

// Spare bytes that follow an image's data in the ring: one pixel's worth for uncompressed formats,
// none for the compressed ranges. A negative pixel size counts as 0.
uint32_t GetAsyncUploadPadding(int format)
{
    const bool compressed = (format >= 10 && format <= 12) || (format >= 28 && format <= 36) ||
                            (format >= 41 && format <= 59);
    return compressed ? 0u : uint32_t(std::max(GetBytesPerPixel(format), 0));
}

uint64_t AsyncUploadImage::TotalBytes() const
{
    return imageSize * imageCount + GetAsyncUploadPadding(int(format));
}

// Must add up the same parts that StartReads lays out: the source images and their padding, then,
// when converting, the main and padded images with theirs. The sum is rounded up to a multiple of
// 4, so 1000 image bytes plus 3 of padding reserve 1004, which also keeps the start of every
// reservation on a multiple of 4.
uint64_t AsyncUploadRequest::ReservationSize() const
{
    uint64_t total = imageSize * uint64_t(std::max(imageCount, 0)) + GetAsyncUploadPadding(int(format));
    if (AsyncUploadSettings::NeedsConversion(settings))
        total += main.TotalBytes() + padded.TotalBytes();
    return (total + 3) & ~uint64_t(3);
}

// Compares the paths after realpath has resolved links and ".." parts, so a path that leaves the
// folder through either is refused. realpath needs the file to exist; a missing file gives false,
// and so does the folder itself.
bool IsInsideDataFolder(const char* absolutePath)
{
    const EngineString folder = GetFileSystem().GetCurrentDirectory();
    char resolvedFolder[PATH_MAX], resolvedPath[PATH_MAX];
    if (folder.empty() || !realpath(folder.c_str(), resolvedFolder) || !realpath(absolutePath, resolvedPath))
        return false;
    const size_t length = std::strlen(resolvedFolder);
    // The character after the prefix must be a separator, otherwise "/data/application" would
    // count as inside "/data/app". The root folder already ends in its separator, hence the
    // separate case for length 1.
    return std::strncmp(resolvedPath, resolvedFolder, length) == 0 &&
           (resolvedPath[length] == '/' || (length == 1 && resolvedFolder[0] == '/'));
}

// A missing path, a directory and an empty file all give 0, so callers cannot tell them apart.
uint64_t GetFileSizeOrZero(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
}

// ---- ring --------------------------------------------------------------------------------------------

AsyncUploadRing::AsyncUploadRing(uint32_t size)
    : m_Data(static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, size, 16))), m_Size(size)
{
}

AsyncUploadRing::~AsyncUploadRing()
{
    ORVEX_FREE(kMemGfxDevice, m_Data);
}

// Hands out n contiguous bytes, or null when they do not fit now. A reservation is never split
// over the end of the ring: if the tail is too short and the front is large enough, it starts
// again at 0 and the rest of the tail goes unused for this round.
uint8_t* AsyncUploadRing::Reserve(uint32_t n)
{
    const uint32_t r = m_Read.load(), w = m_Write.load(), s = m_Size;
    uint32_t place = w, available = 0;
    // Once wrapped, the writer runs behind the reader and stays one byte short of it: with read at
    // 10 and write at 4, 5 bytes are available.
    if (m_Wrapped.load() == 1)
        available = r > w ? r - w - 1 : 0;
    else if (r <= w)
    {
        const uint32_t tail = s - w;
        // With size 16, read 6, write 12 and n = 6, the tail of 4 is too short but the front of 6
        // fits, so the block goes to 0. When read equals write nothing is held, and the whole ring
        // counts as front.
        const uint32_t front = r < w ? r : s;
        if (tail >= n || front < n)
            available = tail;
        else
        {
            place = 0;
            available = front;
        }
    }
    if (available < n)
        return nullptr;
    if (place == 0 && w != 0)
    {
        // WrapEnd records where valid data stops before the skipped tail; Release needs it to know
        // when the reader must jump to 0. The wrapped flag also separates full from empty when
        // write lands exactly on read.
        m_WrapEnd.store(w);
        m_Write.store(0);
        m_Wrapped.fetch_add(1);
    }
    m_Write.fetch_add(n);
    return m_Data + place;
}

// Frees the oldest n bytes without being told which block they are, so calls must come in
// reservation order with the sizes that were reserved. The advance is clamped to the data actually
// held, and n = 0 is harmless.
void AsyncUploadRing::Release(uint32_t n)
{
    // The reader moves to 0 only when the next release arrives, not when it reaches WrapEnd. With
    // size 16 and read and write both at 12, reserving 8 wraps to 0 with WrapEnd 12; releasing
    // those 8 first moves read from 12 to 0, then to 8, and meets write again.
    if (m_Wrapped.load() == 1 && m_Read.load() == m_WrapEnd.load() && m_Write.load() > 0)
    {
        m_Read.store(0);
        m_Wrapped.fetch_sub(1);
    }
    const uint32_t r = m_Read.load();
    const uint32_t limit = m_Wrapped.load() == 1 ? m_WrapEnd.load() : m_Write.load();
    m_Read.fetch_add(std::min(n, limit > r ? limit - r : 0u));
}

// ---- manager ------------------------------------------------------------------------------------------

AsyncUploadManager::AsyncUploadManager()
{
    // The pools are only a warm stock: AcquireRequest and TakeNode allocate when theirs runs dry,
    // and what they allocate joins the pool after use.
    for (int i = 0; i < kPoolSize; ++i)
    {
        m_IncomingNodes.Push(reinterpret_cast<LockFreeNode*>(LockFreeQueue::AllocateNode()));
        m_ReadyNodes.Push(reinterpret_cast<LockFreeNode*>(LockFreeQueue::AllocateNode()));
        m_Requests.Push(&(ORVEX_NEW(AsyncUploadRequest, kMemGfxDevice)())->poolLink);
    }
    // NotStarted marks a slot as free; StartReads refuses to fill a slot in any other state.
    for (AsyncReadCommand& slot : m_Slots)
        slot.status.store(kAsyncReadNotStarted);
}

AsyncUploadManager::~AsyncUploadManager()
{
    while (LockFreeNode* node = m_Requests.Pop())
        ORVEX_DELETE(RequestFromNode(node), kMemGfxDevice);
    for (LockFreeStack* pool : {&m_IncomingNodes, &m_ReadyNodes})
        while (LockFreeNode* node = pool->Pop())
            LockFreeQueue::FreeNode(reinterpret_cast<LockFreeQueueNode*>(node));
    while (LockFreeQueueNode* node = m_Incoming.Dequeue())
        LockFreeQueue::FreeNode(node);
    while (LockFreeQueueNode* node = m_Ready.Dequeue())
        LockFreeQueue::FreeNode(node);
    if (m_Ring)
        ORVEX_DELETE(m_Ring, kMemGfxDevice);
}

// Returns a request with default fields, whether it is new or reused. The caller fills it in
// before passing it to QueueRequest.
AsyncUploadRequest* AsyncUploadManager::AcquireRequest()
{
    LockFreeNode* node = m_Requests.Pop();
    AsyncUploadRequest* request =
        node ? RequestFromNode(node) : ORVEX_NEW(AsyncUploadRequest, kMemGfxDevice)();
    // Saved before the destructor and placement new below reset every field, the counter included.
    const uint32_t counter = request->completionCounter.load();
    request->~AsyncUploadRequest();
    new (request) AsyncUploadRequest();
    // The counter keeps advancing across uses so that an old fence never matches a new use.
    request->completionCounter.store(counter);
    return request;
}

LockFreeQueueNode* AsyncUploadManager::TakeNode(LockFreeStack& pool)
{
    LockFreeNode* node = pool.Pop();
    LockFreeQueueNode* queueNode = node ? reinterpret_cast<LockFreeQueueNode*>(node) : LockFreeQueue::AllocateNode();
    // Clears any link left from the node's previous use, so it is not mistaken for a successor in
    // the queue.
    queueNode->next = nullptr;
    return queueNode;
}

uint32_t AsyncUploadManager::QueueRequest(AsyncUploadRequest* request)
{
    // Read before the request is enqueued. After that the uploading side may complete it at any
    // moment, and a fence read then would already hold the advanced counter and make IsRequestDone
    // report a finished request as pending.
    const uint32_t fence = request->completionCounter.load();
    LockFreeQueueNode* node = TakeNode(m_IncomingNodes);
    node->SetPayload(0, reinterpret_cast<uintptr_t>(request));
    m_Incoming.Enqueue(node);
    // Resize compares this total with the started count to learn whether work is still to come.
    m_Queued.fetch_add(1);
    return fence;
}

// Done means that the counter has moved on since the fence was taken, so it stays true when the
// request is later reused. Failed requests count as done too. The acquire load pairs with the
// release increment in Complete.
bool AsyncUploadManager::IsRequestDone(const AsyncUploadRequest* request, uint32_t fence)
{
    return request->completionCounter.load(std::memory_order_acquire) != fence;
}

void AsyncUploadManager::ReleaseRequest(AsyncUploadRequest* request)
{
    m_Requests.Push(&request->poolLink);
}

// Ends the life of a request, whether uploaded or failed. A request that failed before getting
// ring space has reservedBytes 0 and so releases nothing.
void AsyncUploadManager::Complete(AsyncUploadRequest& request)
{
    if (m_Ring)
        m_Ring->Release(request.reservedBytes);
    request.reservedBytes = 0;
    ++m_Finished;
    // Must come before ReleaseRequest: once in the pool, the request can be taken by another
    // thread, which copies the counter into the new use. The request must not be touched after
    // that.
    request.completionCounter.fetch_add(1, std::memory_order_release);
    ReleaseRequest(&request);
}

// Builds the main and padded images from the source bytes, all inside the request's own ring
// reservation. PollReads runs it on a worker thread, or directly when there are none.
void AsyncUploadManager::ConvertJob(void* userData)
{
    AsyncUploadRequest& request = *static_cast<AsyncUploadRequest*>(userData);
    if (request.width == 0 || request.height == 0)
        return;
    const TextureFormat format = TextureFormat(request.format);
    const int mips = int(AsyncUploadSettings::MipCount(request.settings));
    AsyncUploadImage source;
    source.width = request.width;
    source.height = request.height;
    source.format = request.format;
    source.imageSize = request.imageSize;
    source.imageCount = uint32_t(std::max(request.imageCount, 0));
    // The source holds the levels its image size allows, at most the whole chain.
    int sourceMips = 0;
    // Adds up level sizes until the next no longer fits. A 4x4 image at 4 bytes per pixel with an
    // image size of 80 holds levels of 64 and 16 bytes, so it has 2 source levels; the 1x1 level
    // would need 84 bytes.
    uint64_t chain = 0;
    const int fullChain = CalculateMipMapCount3D(int(source.width), int(source.height), 1);
    while (sourceMips < (AsyncUploadSettings::HasMipMap(request.settings) ? fullChain : 1))
    {
        const uint64_t level = uint64_t(CalculateImageSize(std::max(int(source.width) >> sourceMips, 1),
                                                           std::max(int(source.height) >> sourceMips, 1), format));
        if (chain + level > source.imageSize)
            break;
        chain += level;
        ++sourceMips;
    }
    if (sourceMips == 0)
        return;
    SharedTextureData* from = WrapImage(source, request.sourceData, sourceMips);
    SharedTextureData* padded = WrapImage(request.padded, request.padded.data, mips);
    // Usage mode 6 has no main image; Upload then sends the padded one to the main texture id.
    SharedTextureData* main =
        AsyncUploadSettings::UsageMode(request.settings) == 6 ? nullptr : WrapImage(request.main, request.main.data, mips);
    FillTextureUploadCopies(*from, main, *padded);
    for (SharedTextureData* data : {from, padded, main})
        if (data)
            data->Release(kMemTexture);
}

// Walks the slots in the order StartReads filled them and stops at the first one that is still
// reading, still converting or free. A later read that finished early waits behind it, which keeps
// the ready queue in reservation order.
void AsyncUploadManager::PollReads()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        AsyncReadCommand& slot = m_Slots[m_PollIndex];
        const int status = slot.status.load(std::memory_order_acquire);
        AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(slot.userData);
        if (status == kAsyncReadDone)
        {
            if (AsyncUploadSettings::NeedsConversion(request->settings))
            {
                // The slot keeps its Done status while the job runs, so later polls come back
                // here; the flag stops them from scheduling the conversion twice.
                if (!request->jobScheduled)
                {
                    request->jobScheduled = true;
                    if (GetJobQueue() && GetWorkerJobQueueThreadCount() > 0)
                        ScheduleJob(request->conversionJob, &ConvertJob, request);
                    else
                        ConvertJob(request);
                }
                if (!IsJobGroupDone(request->conversionJob))
                    break;
            }
            LockFreeQueueNode* node = TakeNode(m_ReadyNodes);
            node->SetPayload(0, reinterpret_cast<uintptr_t>(request));
            m_Ready.Enqueue(node);
        }
        else if (status == kAsyncReadFailed)
        {
            if (request->jobScheduled)
                WaitForJobGroup(request->conversionJob);
            PrintConsole("async texture load: failed to load %s from %s\n", request->textureName.c_str(),
                           request->filePath.c_str());
            // Ring space goes back in reservation order: behind requests still waiting to
            // upload, the failed one waits its turn in the ready queue.
            if (m_Ready.IsEmpty())
                Complete(*request);
            else
            {
                // Tells UploadReady to skip the upload and just complete the request.
                request->readable = false;
                LockFreeQueueNode* node = TakeNode(m_ReadyNodes);
                node->SetPayload(0, reinterpret_cast<uintptr_t>(request));
                m_Ready.Enqueue(node);
            }
        }
        else
            break;
        // Frees the slot for StartReads. From here on the request is tracked by the ready queue,
        // or is already complete.
        slot.status.store(kAsyncReadNotStarted);
        slot.buffer = nullptr;
        slot.size = 0;
        slot.userData = nullptr;
        m_PollIndex = (m_PollIndex + 1) % kSlotCount;
    }
}

// Chooses the image for each texture id. Without conversion, both ids get the source bytes; with
// it, the main id gets the main image and the unscaled id the padded one. Cube maps are sent
// straight from the source bytes.
void AsyncUploadManager::Upload(GfxDevice& device, AsyncUploadRequest& request)
{
    using namespace AsyncUploadSettings;
    const uint32_t s = request.settings;
    const int mips = int(MipCount(s));
    const int usage = int(UsageMode(s));
    const int colorSpace = int(ColorSpace(s));
    const int limit = Texture::GetMasterTextureLimit();
    const GfxTextureSamplingParams params = SamplingParams(request);
    auto upload2D = [&](TextureID id, const uint8_t* data, uint64_t size, uint32_t width, uint32_t height,
                        uint32_t format) {
        const bool ok = UploadTexture2DData(id, data, uint32_t(size), int(width), int(height), mips,
                                            TextureFormat(format), request.uploadFlags, usage, colorSpace, limit,
                                            &device);
        device.SetTextureParams(id, kTexDim2D, params);
        return ok;
    };
    bool ok = false;
    if (Dimension(s) == kTexDim2D && !NeedsConversion(s))
    {
        const uint64_t bytes = request.imageSize * uint64_t(std::max(request.imageCount, 0));
        ok = upload2D(request.textureID, request.sourceData, bytes, request.width, request.height, request.format);
        if (UploadsPadded(s))
            ok = upload2D(request.unscaledTextureID, request.sourceData, bytes, request.width, request.height,
                          request.format);
    }
    else if (Dimension(s) == kTexDim2D && usage == 6)
        ok = upload2D(request.textureID, request.padded.data, request.padded.imageSize * request.padded.imageCount,
                      request.padded.width, request.padded.height, request.padded.format);
    else if (Dimension(s) == kTexDim2D)
    {
        ok = upload2D(request.textureID, request.main.data, request.main.imageSize * request.main.imageCount,
                      request.main.width, request.main.height, request.main.format);
        if (UploadsPadded(s))
            ok = upload2D(request.unscaledTextureID, request.padded.data,
                          request.padded.imageSize * request.padded.imageCount, request.padded.width,
                          request.padded.height, request.padded.format);
    }
    else if (Dimension(s) == kTexDimCUBE)
    {
        ok = UploadTextureCubeData(request.textureID, request.sourceData, uint32_t(request.imageSize),
                                   request.faceSize, int(request.width), int(request.height), mips,
                                   TextureFormat(request.format), request.uploadFlags, colorSpace, &device);
        device.SetTextureParams(request.textureID, kTexDimCUBE, params);
    }
    // A failure is only logged; the caller still completes the request, so its ring space returns
    // and waiters are let go.
    if (!ok)
        ErrorString("AsyncResourceUpload failed.");
    if (!request.textureName.empty())
        device.SetTextureName(request.textureID, request.textureName.c_str());
}

// The budget is tested before each request, not during it, so one large upload can overrun the
// slice. A budget of 0 uploads nothing.
void AsyncUploadManager::UploadReady(GfxDevice& device, double budget, double start)
{
    while (GetSecondsSinceStartup() - start < budget)
    {
        LockFreeQueueNode* node = m_Ready.Dequeue();
        if (!node)
            break;
        AsyncUploadRequest* request = reinterpret_cast<AsyncUploadRequest*>(node->GetPayload(0));
        m_ReadyNodes.Push(reinterpret_cast<LockFreeNode*>(node));
        if (request->readable)
        {
            if (request->jobScheduled)
                WaitForJobGroup(request->conversionJob);
            Upload(device, *request);
        }
        Complete(*request);
    }
}

// Replaces or frees the ring, which is possible only while no started request is unfinished, since
// buffers handed to reads and uploads point into it.
void AsyncUploadManager::Resize(int bufferSizeMB)
{
    if (m_Started != m_Finished)
        return;
    uint32_t expected = m_Started;
    // When everything queued has also finished, the ring is freed and the counts restart at 0. The
    // exchange succeeds only if no request was counted in the meantime; otherwise the new one
    // would be lost from the total.
    if (m_Queued.compare_exchange_strong(expected, 0))
    {
        if (m_Ring)
            ORVEX_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = nullptr;
        m_BufferSize = m_RequiredSize = 0;
        m_Started = m_Finished = 0;
        return;
    }
    const uint64_t configured = uint64_t(std::max(bufferSizeMB, kMinBufferSizeMB)) * 1048576u;
    // Takes the larger of the configured size and what a waiting request asked for. With 4 MB
    // configured and a request of 5000000 bytes, the ring becomes 8388608 bytes while m_BufferSize
    // keeps 5000000.
    m_RequiredSize = uint32_t(std::min<uint64_t>(std::max<uint64_t>(m_RequiredSize, configured), kMaxReservation));
    if (m_RequiredSize <= m_BufferSize)
        return;
    if (m_Ring)
        ORVEX_DELETE(m_Ring, kMemGfxDevice);
    m_Ring = ORVEX_NEW(AsyncUploadRing, kMemGfxDevice)(NextPowerOfTwo(m_RequiredSize));
    m_BufferSize = m_RequiredSize;
    m_LargestSize = std::max(m_LargestSize, m_BufferSize);
}

// Issues reads until the queue is empty, the next slot is busy or the ring is full. In the last
// two cases the request is parked in m_Waiting and tried first next time, so no later request
// overtakes it. A parked request is not counted as started, which lets Resize run once the others
// finish.
void AsyncUploadManager::StartReads()
{
    if (!m_Ring)
        return;
    for (;;)
    {
        AsyncUploadRequest* request = m_Waiting;
        m_Waiting = nullptr;
        if (!request)
        {
            LockFreeQueueNode* node = m_Incoming.Dequeue();
            if (!node)
                return;
            request = reinterpret_cast<AsyncUploadRequest*>(node->GetPayload(0));
            m_IncomingNodes.Push(reinterpret_cast<LockFreeNode*>(node));
        }
        AsyncReadCommand& slot = m_Slots[m_IssueIndex];
        if (slot.status.load(std::memory_order_acquire) != kAsyncReadNotStarted)
        {
            m_Waiting = request;
            return;
        }
        const uint64_t total = request->ReservationSize();
        uint8_t* data = nullptr;
        if (request->readable && total >= kMaxReservation)
            ErrorString(FormatString("AsyncResourceUpload: %llu bytes of \"%s\" do not fit the largest ring of %llu bytes.",
                                     static_cast<unsigned long long>(total), request->textureName.c_str(),
                                     static_cast<unsigned long long>(kMaxReservation))
                            .c_str());
        else if (request->readable)
        {
            // Asks for a larger ring, which Resize makes once nothing is in flight. The
            // reservation is still tried, because rounding to a power of two may already have left
            // enough room.
            if (total >= m_BufferSize)
                m_RequiredSize = uint32_t(total);
            data = m_Ring->Reserve(uint32_t(total));
            if (!data)
            {
                m_Waiting = request;
                return;
            }
            request->reservedBytes = uint32_t(total);
        }
        request->sourceData = data;
        const uint64_t sourceBytes = request->imageSize * uint64_t(std::max(request->imageCount, 0));
        if (data && AsyncUploadSettings::NeedsConversion(request->settings))
        {
            // The three images follow each other in the one reservation: with 1000 source bytes, 3
            // of padding and a main image of 2052 bytes in total, main starts at 1003 and padded
            // at 3055. This must match ReservationSize.
            request->main.data = data + sourceBytes + GetAsyncUploadPadding(int(request->format));
            request->padded.data = request->main.data + request->main.TotalBytes();
        }
        slot.path = request->filePath;
        slot.buffer = data;
        slot.size = sourceBytes;
        slot.offset = request->fileOffset;
        slot.kind = kAsyncReadCommandRead;
        // PollReads finds the request through userData, so every slot field is set before the read
        // is issued.
        slot.userData = request;
        if (data)
            AsyncReadRequest(slot);
        else
            // A path outside the data folder, a range outside the file or a request no ring
            // can hold: the read fails without touching the file.
            slot.status.store(kAsyncReadFailed, std::memory_order_release);
        // Failed requests count as started as well, because they pass through Complete and raise
        // m_Finished; the two must balance before Resize can act.
        ++m_Started;
        m_IssueIndex = (m_IssueIndex + 1) % kSlotCount;
    }
}

// The order lets one step make the most progress: finished reads feed the uploads, uploads return
// ring space, an idle ring can then be resized, and new reads use the room. The time slice limits
// only the uploads, though time spent polling counts against it.
void AsyncUploadManager::ProcessUploads(GfxDevice& device, int timeSliceMS, int bufferSizeMB)
{
    const double budget = double(timeSliceMS) / 1000.0;
    const double start = GetSecondsSinceStartup();
    PollReads();
    UploadReady(device, budget, start);
    Resize(bufferSizeMB);
    StartReads();
}

// Blocks by running the normal steps until the fence is passed, so requests queued earlier are
// uploaded on the way. It loops without sleeping while a read is in flight.
void AsyncUploadManager::SyncUpload(GfxDevice& device, AsyncUploadRequest* request, uint32_t fence,
                                    int bufferSizeMB)
{
    while (!IsRequestDone(request, fence))
    {
        const uint32_t started = m_Started, finished = m_Finished, bufferSize = m_BufferSize;
        ProcessUploads(device, 2, bufferSizeMB);
        // With no read in flight, a step that started, finished and resized nothing leaves
        // the next step nothing to do either: waiting on would never end.
        if (!IsRequestDone(request, fence) && m_Started == m_Finished && m_Started == started &&
            m_Finished == finished && m_BufferSize == bufferSize)
        {
            ErrorString(FormatString("AsyncResourceUpload: \"%s\" cannot be started; the texture is not uploaded.",
                                     request->textureName.c_str())
                            .c_str());
            // Returns with the fence still pending, so a return from here does not prove that the
            // texture was uploaded.
            return;
        }
    }
}

// Null outside the manager's lifetime, unlike GetAsyncUploadManager, which dereferences the
// pointer and so may be called only while the manager exists.
AsyncUploadManager* GetAsyncUploadManagerPtr()
{
    return g_Manager;
}

AsyncUploadManager& GetAsyncUploadManager()
{
    return *g_Manager;
}

// Gives the pending request and fence of a Texture2D or a class derived from it. For null or any
// other object it returns null with fence 0, so callers must check the pointer before using the
// fence.
AsyncUploadRequest* GetAsyncUploadFence(const Object* object, uint32_t& fence)
{
    fence = 0;
    if (!object || !object->IsDerivedFrom(ClassID(Texture2D)))
        return nullptr;
    return static_cast<const Texture2D*>(object)->GetUploadFence(fence);
}
