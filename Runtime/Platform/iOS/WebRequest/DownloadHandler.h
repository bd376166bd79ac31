#pragma once
// The response body of a web transfer. Counted like UploadHandler.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;
    virtual ~DownloadHandler();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();

    /// Answers the length taken.
    virtual uint32_t ReceiveData(const void* bytes, uint32_t length) = 0;
    virtual void ReceiveContentLength(uint32_t length) = 0;
    virtual void CompleteContent() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetExpectedLength() const = 0;
    virtual uint64_t GetSize() const = 0;
    virtual float GetProgress() const = 0;

    bool IsComplete() const { return m_Complete; }
    uint64_t GetReceived() const { return m_Received; }
    void SetManagedHandle(ScriptingGCHandle handle) { m_ManagedHandle = handle; }

protected:
    ScriptingGCHandle m_ManagedHandle = 0;
    bool m_Complete = false;
    std::atomic<int32_t> m_RefCount{1};
    uint64_t m_Received = 0;
};

/// Collects the body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    DownloadHandlerBuffer() : m_Data(kMemWebRequest) {}

    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    void ReceiveContentLength(uint32_t length) override
    {
        m_LengthAnnounced |= length != 0;
        m_Data.reserve(length);
    }
    void CompleteContent() override { m_Complete = true; }
    const uint8_t* GetData() const override { return m_Data.data(); }
    uint64_t GetExpectedLength() const override { return m_Data.capacity(); }
    uint64_t GetSize() const override { return m_Data.size(); }
    /// 1 when complete; size / capacity once a length was announced; 0.5 before.
    float GetProgress() const override;

private:
    dynamic_array<uint8_t> m_Data;
    // The capacity also grows for bodies of unknown length, where it says nothing of the
    // progress.
    bool m_LengthAnnounced = false;
};
