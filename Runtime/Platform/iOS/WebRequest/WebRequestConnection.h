#pragma once
// The engine's side of one web transfer: it builds the method and header fields, reads the
// whole body from the upload handler, and starts the shell's connection delegate through the
// shell's functions (OrvexShellFunctions). The shell reports back through the OrvexWWW…
// functions below, on the main thread, with the connection as its user data.
#include <cstdint>
#include <string>

class UploadHandler;
class DownloadHandler;
class StatusHelper;
class ResponseHeaderMap;

/// Where status and headers go; both owned by the request.
struct WebResponseTarget
{
    StatusHelper* status = nullptr;
    ResponseHeaderMap* headers = nullptr;
};

enum WebRequestMethod : int64_t
{
    kWebRequestGet = 0,
    kWebRequestPost = 1,
    kWebRequestPut = 2,
    kWebRequestHead = 3,
    kWebRequestCustom = 4,
};

/// Begin's answer for a connection already aborted or a body that cannot be read.
constexpr int kWebRequestBeginFailed = 17;
/// Completion mode: the connection completes the download handler when the transfer ends.
constexpr int64_t kWebRequestCompleteAtEnd = -1;

/// The method's name: "GET", "POST", "PUT", "HEAD", the custom text, or "unknown".
std::string WebRequestMethodName(int64_t method, const std::string& customMethod);

/// The shell's callbacks, main thread, with the connection as user data.
extern "C" {
void OrvexWWWSetResponse(void* connection, int64_t status, const char* errorText);
void OrvexWWWSetResponseHeaders(void* connection, int64_t status, uint64_t expectedLength, const char* headerText);
void OrvexWWWAppendData(void* connection, const void* bytes, uint64_t length, uint32_t expectedLength);
void OrvexWWWFinished(void* connection);
void OrvexWWWSentBodyData(void* connection, uint32_t totalWritten);
}

class WebRequestConnection
{
public:
    WebRequestConnection() = default;
    WebRequestConnection(const WebRequestConnection&) = delete;
    WebRequestConnection& operator=(const WebRequestConnection&) = delete;
    ~WebRequestConnection();

    /// 0, or kWebRequestBeginFailed with nothing started.
    int Begin(const std::string& url, int64_t completionMode, int64_t method, const std::string& customMethod,
              const ResponseHeaderMap* headers, UploadHandler* upload, DownloadHandler* download,
              WebResponseTarget* target, bool wait);
    /// Takes effect at the shell's next data callback; later data are dropped at once.
    void Abort();
    void Wait();
    bool IsTransferEnded() const;

    const std::string& GetErrorText() const { return m_ErrorText; }
    bool IsAborted() const { return m_Aborted; }
    void* GetShellDelegate() const { return m_Delegate; }

private:
    friend void OrvexWWWSetResponse(void*, int64_t, const char*);
    friend void OrvexWWWSetResponseHeaders(void*, int64_t, uint64_t, const char*);
    friend void OrvexWWWAppendData(void*, const void*, uint64_t, uint32_t);
    friend void OrvexWWWFinished(void*);
    friend void OrvexWWWSentBodyData(void*, uint32_t);
    UploadHandler* m_Upload = nullptr;
    DownloadHandler* m_Download = nullptr;
    WebResponseTarget* m_Target = nullptr;
    std::string m_ErrorText;
    void* m_Delegate = nullptr;
    bool m_Aborted = false;
    bool m_CompleteAtEnd = false;
};

