#pragma once
// AsyncUploadManager: streamed texture pixels read from their resource file into a ring
// buffer of its own, converted on a worker job when the texture needs a resized or
// decompressed copy, and uploaded to the device in time slices, once a frame. Producers
// (the loading thread) only acquire and queue requests; every other step runs in
// ProcessUploads on the thread that owns the device.
//
// Index: AsyncUploadRequest and its settings word; AsyncUploadRing; AsyncUploadManager;
// the device entry points.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class Texture2D;

/// Bits of AsyncUploadRequest::settings.
namespace AsyncUploadSettings
{
inline uint32_t MipCount(uint32_t s) { return s & 0xFF; }
inline uint32_t Aniso(uint32_t s) { return (s >> 8) & 0x3F; }
inline uint32_t Dimension(uint32_t s) { return (s >> 14) & 0xF; }
inline uint32_t UsageMode(uint32_t s) { return (s >> 18) & 0xF; }
inline uint32_t FilterMode(uint32_t s) { return (s >> 22) & 0x7; }
inline uint32_t WrapMode(uint32_t s) { return (s >> 25) & 0x3; }
inline uint32_t ColorSpace(uint32_t s) { return (s >> 27) & 0x3; }
inline bool NeedsConversion(uint32_t s) { return (s >> 29) & 1; }
inline bool UploadsPadded(uint32_t s) { return (s >> 30) & 1; }
inline bool HasMipMap(uint32_t s) { return (s >> 31) & 1; }
uint32_t Pack(int mipCount, int aniso, int dimension, int usageMode, int filterMode, int wrapMode, int colorSpace,
              bool conversion, bool padded, bool mipMap);
constexpr uint32_t kWrapMask = 3u << 25;
constexpr uint32_t kConversionBits = 3u << 29;
} // namespace AsyncUploadSettings

/// One image set a request reads or builds: image i at i × image size.
struct AsyncUploadImage
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t imageCount = 0;
    uint32_t format = 0;

    /// Bytes of all images plus the format's padding.
    uint64_t TotalBytes() const;
};

struct AsyncUploadRequest
{
    LockFreeNode poolLink; ///< the request pool's link; first so that a node is the request
    TextureID textureID;
    TextureID unscaledTextureID;
    uint64_t imageSize = 0;  ///< one source image with all its mips
    uint32_t faceSize = 0;   ///< cube requests: one face
    int32_t imageCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    uint32_t format = 0;
    uint32_t settings = 0;
    uint8_t* sourceData = nullptr;
    AsyncUploadImage padded;
    AsyncUploadImage main;
    Texture2D* texture = nullptr;
    uint32_t fileOffset = 0;
    std::atomic<uint32_t> completionCounter{1};
    uint32_t reservedBytes = 0;
    JobGroupHandle conversionJob;
    EngineString filePath;
    EngineString textureName;
    bool jobScheduled = false;
    /// False when the path left the data folder or the range the file: the read fails.
    bool readable = true;

    /// The source bytes with their padding and, with conversion, both copies; a multiple of 4.
    uint64_t ReservationSize() const;
};

/// The power-of-two byte ring that reads land in; reservations are released in order.
class AsyncUploadRing
{
public:
    explicit AsyncUploadRing(uint32_t size);
    ~AsyncUploadRing();
    AsyncUploadRing(const AsyncUploadRing&) = delete;
    AsyncUploadRing& operator=(const AsyncUploadRing&) = delete;

    /// Null when n bytes do not fit.
    uint8_t* Reserve(uint32_t n);
    /// Gives back the oldest n reserved bytes.
    void Release(uint32_t n);
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetReadPosition() const { return m_Read.load(); }
    uint32_t GetWritePosition() const { return m_Write.load(); }
    uint32_t GetWrapped() const { return m_Wrapped.load(); }
    bool IsEmpty() const { return m_Read.load() == m_Write.load() && m_Wrapped.load() == 0; }
    uint8_t* GetData() const { return m_Data; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_Wrapped{0};
    std::atomic<uint32_t> m_WrapEnd{0};
};

class AsyncUploadManager
{
public:
    static constexpr int kSlotCount = 32;
    static constexpr int kPoolSize = 32;

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    /// A cleared request from the pool; any thread.
    AsyncUploadRequest* AcquireRequest();
    /// Queues the request; the returned fence is satisfied when this use completes. Any thread.
    uint32_t QueueRequest(AsyncUploadRequest* request);
    static bool IsRequestDone(const AsyncUploadRequest* request, uint32_t fence);

    /// One step: poll the reads, upload ready requests within the slice, resize, start reads.
    void ProcessUploads(GfxDevice& device, int timeSliceMS, int bufferSizeMB);
    /// Steps with 2 ms slices until the request's fence is satisfied.
    void SyncUpload(GfxDevice& device, AsyncUploadRequest* request, uint32_t fence, int bufferSizeMB);

    uint32_t GetStarted() const { return m_Started; }
    uint32_t GetFinished() const { return m_Finished; }
    uint32_t GetQueued() const { return m_Queued.load(); }
    uint32_t GetBufferSize() const { return m_BufferSize; }
    uint32_t GetLargestSize() const { return m_LargestSize; }
    const AsyncUploadRing* GetRing() const { return m_Ring; }
    const AsyncReadCommand& GetSlot(int index) const { return m_Slots[index]; }
    bool HasWaitingRequest() const { return m_Waiting != nullptr; }

private:
    void PollReads();
    void UploadReady(GfxDevice& device, double budget, double start);
    void Resize(int bufferSizeMB);
    void StartReads();
    void Upload(GfxDevice& device, AsyncUploadRequest& request);
    void Complete(AsyncUploadRequest& request);
    void ReleaseRequest(AsyncUploadRequest* request);
    LockFreeQueueNode* TakeNode(LockFreeStack& pool);
    static void ConvertJob(void* request);

    uint32_t m_Started = 0;
    uint32_t m_Finished = 0;
    std::atomic<uint32_t> m_Queued{0};
    uint32_t m_BufferSize = 0;
    uint32_t m_RequiredSize = 0;
    uint32_t m_PollIndex = 0;
    uint32_t m_IssueIndex = 0;
    uint32_t m_LargestSize = 0;
    LockFreeQueue m_Incoming;
    LockFreeQueue m_Ready;
    AsyncUploadRequest* m_Waiting = nullptr;
    AsyncReadCommand m_Slots[kSlotCount];
    AsyncUploadRing* m_Ring = nullptr;
    LockFreeStack m_IncomingNodes;
    LockFreeStack m_ReadyNodes;
    LockFreeStack m_Requests;
};

/// Null before the start-up callback and after clean-up.
AsyncUploadManager* GetAsyncUploadManagerPtr();
AsyncUploadManager& GetAsyncUploadManager();
/// The pending upload of a Texture2D or a class derived from it, else null and 0.
AsyncUploadRequest* GetAsyncUploadFence(const class Object* object, uint32_t& fence);

/// Bytes of padding a format's reads and copies carry: 0 for block-compressed formats, one pixel otherwise.
uint32_t GetAsyncUploadPadding(int format);
/// True when the absolute path, with its links and dot segments resolved, names a file
/// below the data folder (the file system's current directory).
bool IsInsideDataFolder(const char* absolutePath);
/// 0 when the file does not exist.
uint64_t GetFileSizeOrZero(const char* path);
