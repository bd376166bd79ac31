#pragma once
// Connects a web request whose body is an asset bundle to the load operation that converts
// the bytes as they arrive. Records sit in one process-wide list that the player loop walks
// each frame to mark them done; one recursive mutex guards the list and every record's count.
//
// The list holds a reference of its own while a record is linked: the walk that unlinks a
// record, or the engine's clean-up, drops it, and the request's destructor drops the
// request's. Each reference is released exactly once, whichever comes first.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadFromStreamOperation.h"

class StreamedBundleDownload
{
public:
    /// A new record in the list (the list's reference); the caller takes its own with Retain.
    static StreamedBundleDownload* Create(const char* url, const Hash128& hash, uint32_t crc, bool useCache);

    void Retain();
    /// The last release frees the record and both references of its operation.
    void Release();

    /// Passes bytes on; complete finishes the stream.
    void Feed(const uint8_t* bytes, int32_t length, bool complete);

    /// At once when the stream was rejected; else once all data arrived and a frame has
    /// integrated the operation (the bundle is then registered), even before the next walk.
    bool IsDone() const { return m_Failed || (m_AllDataReceived && (m_Done || m_Operation->IsDone())); }
    bool IsFailed() const { return m_Failed; }
    bool IsCached() const { return m_Cached; }
    bool IsAllDataReceived() const { return m_AllDataReceived; }
    const std::string& GetError() const { return m_Error; }
    int32_t GetBytesPassed() const { return m_BytesPassed; }
    /// The total size in the bundle's header; 0 until it arrived.
    uint64_t GetExpectedSize() const;
    void SetPriority(int priority);
    AssetBundleLoadFromStreamAsyncOperation* GetOperation() const { return m_Operation; }
    int32_t GetRefCount() const { return m_RefCount; }
    bool IsLinked() const { return m_Previous != nullptr; }

    /// Once per frame (the player's updateStreamedDownloads service).
    static void UpdateAll();
    static void Update(StreamedBundleDownload& record);
    /// Until all data arrived or transferEnded answers true, then Update. On the main thread
    /// it turns the main run loop, where the transfer's callbacks run, instead of sleeping.
    static void WaitUntilDone(StreamedBundleDownload& record, const std::function<bool()>& transferEnded);
    /// Records in the list.
    static int GetListCount();

    /// The engine's start and clean-up steps for the list.
    static void InitializeList(void*);
    static void CleanupList(void*);

private:
    StreamedBundleDownload() = default;
    ~StreamedBundleDownload();
    void Unlink();
    void MarkFailed();

    StreamedBundleDownload* m_Previous = nullptr;
    StreamedBundleDownload* m_Next = nullptr;
    int32_t m_RefCount = 0;
    bool m_Done = false;
    bool m_AllDataReceived = false;
    bool m_Failed = false;
    bool m_Cached = false;
    std::string m_Error;
    AssetBundleLoadFromStreamAsyncOperation* m_Operation = nullptr;
    int32_t m_BytesPassed = 0;
};

/// Whether bytes up to the first zero byte (or the end) are exactly a bundle signature.
bool IsStreamedBundleSignature(const uint8_t* bytes, size_t length);
