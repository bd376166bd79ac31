#pragma once
// The request body of a web transfer. Counted: every holder releases its reference, and the
// last release frees the handler under the WebRequest label.
#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

class UploadHandler
{
public:
    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;
    virtual ~UploadHandler();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();

    virtual void Rewind() = 0;
    /// Copies up to elementSize * elementCount bytes; 4294967295 when there are no data, 0
    /// once everything was read.
    virtual uint64_t Read(void* destination, size_t elementSize, size_t elementCount) = 0;
    virtual uint64_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual float GetProgress() const = 0;
    /// totalWritten: the body bytes sent so far.
    virtual void OnBytesSent(uint32_t totalWritten) {}

    /// The managed wrapper's handle, freed with the handler.
    void SetManagedHandle(ScriptingGCHandle handle) { m_ManagedHandle = handle; }
    int GetRefCount() const { return m_RefCount.load(); }

private:
    std::atomic<int32_t> m_RefCount{1};
    ScriptingGCHandle m_ManagedHandle = 0;
    std::string m_Text;
};

/// A private copy of the body bytes.
class UploadHandlerRaw : public UploadHandler
{
public:
    UploadHandlerRaw(const void* bytes, uint64_t length);
    ~UploadHandlerRaw() override;

    void Rewind() override { m_Position = 0; }
    uint64_t Read(void* destination, size_t elementSize, size_t elementCount) override;
    uint64_t GetRemaining() const override { return m_Position < m_Length ? m_Length - m_Position : 0; }
    const uint8_t* GetData() const override { return m_Data; }
    uint64_t GetPosition() const override { return m_Position; }
    float GetProgress() const override { return m_Length == 0 ? 1.0f : float(m_Position) / float(m_Length); }
    uint64_t GetLength() const { return m_Length; }

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};
