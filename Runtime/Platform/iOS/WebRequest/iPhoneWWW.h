#pragma once
// The web request over the shell's connection delegate: an upload handler with the body, a
// download buffer that collects the response, the status and response headers, and one
// WebRequestConnection that starts the transfer. The shell's callbacks arrive on the main
// thread and reach the request through the connection and the two handlers.
//
// A transfer that failed or stopped at a redirect ends without completing the body: the
// request completes its download buffer when it finds the transfer gone, so it reports done,
// progress 1 and, for a failure, the error text.
#include <mutex>
#include <string>

#include "Runtime/Platform/iOS/WebRequest/DownloadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/ResponseHeaderMap.h"
#include "Runtime/Platform/iOS/WebRequest/StatusHelper.h"
#include "Runtime/Platform/iOS/WebRequest/UploadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/WWW.h"
#include "Runtime/Platform/iOS/WebRequest/WebRequestConnection.h"

class iPhoneWWW;

/// The body; reports the bytes sent as the request's upload progress.
class iPhoneWWWUploadHandler : public UploadHandlerRaw
{
public:
    iPhoneWWWUploadHandler(const void* bytes, uint64_t length, iPhoneWWW* request)
        : UploadHandlerRaw(bytes, length), m_Request(request)
    {
    }
    void OnBytesSent(uint32_t totalWritten) override;

private:
    iPhoneWWW* m_Request;
};

/// The response body; keeps the request's ETA, expected length and bundle feeding current.
class iPhoneWWWDownloadBuffer : public DownloadHandlerBuffer
{
public:
    explicit iPhoneWWWDownloadBuffer(iPhoneWWW* request) : m_Request(request) {}
    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    /// 0: the size the streamed bundle's header announces, 0 until there is one.
    void ReceiveContentLength(uint32_t length) override;
    void CompleteContent() override;
    uint64_t GetExpectedLength() const override;
    /// Without an announced length, from the streamed bundle header's size once there is one.
    float GetProgress() const override;

private:
    iPhoneWWW* m_Request;
    uint64_t m_ExpectedLength = 0;
};

class iPhoneWWW : public WWW
{
public:
    /// Starts the transfer: POST with a body, GET without. Through WWW::Create.
    iPhoneWWW(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool useCache,
              const Hash128& hash, uint32_t crc);

    const uint8_t* GetData() const override { return m_Download->GetData(); }
    const uint8_t* GetPartialData() const override { return m_Download->GetData(); }
    size_t GetSize() const override { return size_t(m_Download->GetSize()); }
    size_t GetPartialSize() const override { return size_t(m_Download->GetSize()); }
    /// 0 once the body is complete.
    double GetETA() override;
    /// The sound streaming from a request reads its bytes on the audio kit's thread while the
    /// main thread appends: both sides take this lock.
    void LockPartialData() override { m_PartialDataMutex.lock(); }
    void UnlockPartialData() override { m_PartialDataMutex.unlock(); }
    void Cancel() override { m_Connection.Abort(); }
    float GetProgress() const override;
    /// 1 once the first response chunk arrived.
    float GetUploadProgress() const override;
    /// The connection's error text; null when it has none.
    const char* GetError() override;
    const char* GetUrl() const override { return m_URL.c_str(); }
    /// Every header as name, ": ", value and CR LF.
    std::string GetResponseHeaders() override { return m_ResponseHeaders.GetText(); }
    bool IsDownloadComplete() override;
    void BlockUntilDone() override;
    bool ReservedQueryB() override { return true; }
    bool IsTransferDone() override;
    /// Reaches the streamed bundle's conversion thread too.
    void SetPriority(int32_t priority) override;

    /// Hands the bytes received since the last call to the streamed bundle download.
    virtual void FeedStreamedBundle(bool downloadComplete);
    virtual uint64_t GetExpectedLength() const { return m_Download->GetExpectedLength(); }

    int64_t GetStatus() const { return m_Status.GetStatus(); }
    const ResponseHeaderMap& GetResponseHeaderMap() const { return m_ResponseHeaders; }

protected:
    ~iPhoneWWW() override;

private:
    friend class iPhoneWWWUploadHandler;
    friend class iPhoneWWWDownloadBuffer;

    /// A transfer that ended without the body completing it (a failure, a redirect) completes
    /// it now.
    void SettleEndedTransfer();

    iPhoneWWWUploadHandler* m_Upload = nullptr;
    iPhoneWWWDownloadBuffer* m_Download = nullptr;
    WebResponseTarget m_Target;
    std::string m_URL;
    StatusHelper m_Status;
    ResponseHeaderMap m_ResponseHeaders;
    WebRequestConnection m_Connection;
    double m_StartTime = 0;
    double m_ETA = 0;
    double m_UploadProgress = 0;
    bool m_DownloadStarted = false;
    bool m_Started = false; ///< the connection began; a request that could not start never ends
    std::mutex m_PartialDataMutex;
};
