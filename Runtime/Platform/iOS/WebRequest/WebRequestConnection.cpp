/*
 * Runs one web transfer between the engine's handlers and the shell's connection delegate. Begin
 * stores the handlers, creates the delegate, gathers the upload body into one buffer and starts
 * the transfer. The shell then calls the OrvexWWW functions, which cast their first argument back
 * to the connection and route status and headers to the target, bytes to the download handler and
 * upload progress to the upload handler. The handler and target pointers are kept without taking a
 * reference, so they have to outlive the callbacks that use them.
 */
#include "Runtime/Platform/iOS/WebRequest/WebRequestConnection.h"

#include "Platform/Host/HostURL.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/WebRequest/DownloadHandler.h"
#include "Runtime/Platform/iOS/WebRequest/ResponseHeaderMap.h"
#include "Runtime/Platform/iOS/WebRequest/StatusHelper.h"
#include "Runtime/Platform/iOS/WebRequest/UploadHandler.h"

std::string WebRequestMethodName(int64_t method, const std::string& customMethod)
{
    switch (method)
    {
    case kWebRequestGet: return "GET";
    case kWebRequestPost: return "POST";
    case kWebRequestPut: return "PUT";
    case kWebRequestHead: return "HEAD";
    case kWebRequestCustom: return customMethod;
    default: return "unknown";
    }
}

WebRequestConnection::~WebRequestConnection()
{
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    if (m_Delegate && shell.wwwDestroyConnection)
        shell.wwwDestroyConnection(m_Delegate);
}

int WebRequestConnection::Begin(const std::string& url, int64_t completionMode, int64_t method,
                                const std::string& customMethod, const ResponseHeaderMap* headers, UploadHandler* upload,
                                DownloadHandler* download, WebResponseTarget* target, bool wait)
{
    // Abort is final: m_Aborted is not reset, so an aborted connection cannot begin again.
    if (m_Aborted)
        return kWebRequestBeginFailed;
    const std::string methodName = WebRequestMethodName(method, customMethod);
    HostHeaderFields fields;
    if (headers)
    {
        fields.reserve(headers->size());
        for (const auto& entry : headers->GetMap())
            fields.emplace_back(entry.first, entry.second);
    }
    // Stored before the start, since the callbacks read these members.
    m_Upload = upload;
    m_Download = download;
    m_Target = target;
    // A null download switches completion off here, which lets OrvexWWWFinished use m_Download
    // without a test.
    m_CompleteAtEnd = completionMode == kWebRequestCompleteAtEnd && download != nullptr;

    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    if (!shell.wwwCreateConnection || !shell.wwwStartConnection)
        return kWebRequestBeginFailed;
    // A second Begin drops the earlier delegate before its pointer is overwritten below.
    if (m_Delegate && shell.wwwDestroyConnection)
        shell.wwwDestroyConnection(m_Delegate);
    m_Delegate = shell.wwwCreateConnection(this, methodName.c_str(), headers ? &fields : nullptr, url.c_str());

    dynamic_array<uint8_t> body(kMemTempAlloc);
    if (upload)
    {
        const uint64_t n = upload->GetRemaining();
        body.reserve(size_t(n));
        uint64_t collected = 0;
        // Bytes go into reserved storage while the size is still 0; the size is set after the loop
        // to the count that arrived, which is smaller than n if Read ends early.
        while (collected < n)
        {
            const uint64_t got = upload->Read(body.data() + collected, 1, size_t(n - collected));
            // Tested before the addition, as this value means no data and would otherwise count as
            // bytes.
            if (got == 4294967295u)
                return kWebRequestBeginFailed;
            if (got == 0)
                break;
            collected += got;
        }
        body.resize_uninitialized(size_t(collected));
    }
    shell.wwwStartConnection(m_Delegate, body.data(), uint32_t(body.size()), wait);
    return 0;
}

void WebRequestConnection::Abort()
{
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    if (!m_Delegate)
        return;
    if (shell.wwwAbort)
        shell.wwwAbort(m_Delegate);
    m_Aborted = true;
}

void WebRequestConnection::Wait()
{
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    if (m_Delegate && shell.wwwWait)
        shell.wwwWait(m_Delegate);
}

bool WebRequestConnection::IsTransferEnded() const
{
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    // No delegate, or no shell function to ask, counts as ended, so code waiting on the answer is
    // not held up.
    return !m_Delegate || !shell.wwwRequestGone || shell.wwwRequestGone(m_Delegate);
}

namespace
{
WebRequestConnection& Of(void* connection)
{
    return *static_cast<WebRequestConnection*>(connection);
}
} // namespace

extern "C" {
void OrvexWWWSetResponse(void* connection, int64_t status, const char* errorText)
{
    WebRequestConnection& c = Of(connection);
    if (c.m_Target && c.m_Target->status)
        c.m_Target->status->SetStatus(status);
    if (errorText)
        c.m_ErrorText = errorText;
}

void OrvexWWWSetResponseHeaders(void* connection, int64_t status, uint64_t expectedLength, const char* headerText)
{
    WebRequestConnection& c = Of(connection);
    if (c.m_Target)
    {
        if (c.m_Target->status)
            c.m_Target->status->SetStatus(status);
        if (headerText && c.m_Target->headers)
            c.m_Target->headers->Parse(headerText);
    }
    if (uint32_t(expectedLength) != 0 && c.m_Download)
        c.m_Download->ReceiveContentLength(uint32_t(expectedLength));
}

void OrvexWWWAppendData(void* connection, const void* bytes, uint64_t length, uint32_t expectedLength)
{
    WebRequestConnection& c = Of(connection);
    if (c.m_Aborted)
        return;
    const int64_t status = c.m_Target && c.m_Target->status ? c.m_Target->status->GetStatus() : -1;
    // The same values as StatusHelper::IsRedirect: a redirect's own body must not reach the
    // download handler. Without a status object the value is -1, so the data pass.
    if (status == 300 || status == 301 || status == 302 || status == 303 || status == 305 || status == 307)
        return;
    if (c.m_Download)
    {
        c.m_Download->ReceiveContentLength(expectedLength);
        c.m_Download->ReceiveData(bytes, uint32_t(length));
    }
}

void OrvexWWWFinished(void* connection)
{
    WebRequestConnection& c = Of(connection);
    if (c.m_CompleteAtEnd)
    {
        // Cleared before the call, so a repeated or nested finish does not complete the content
        // twice.
        c.m_CompleteAtEnd = false;
        c.m_Download->CompleteContent();
    }
    // Data or lengths reported after the end are dropped.
    c.m_Download = nullptr;
}

void OrvexWWWSentBodyData(void* connection, uint32_t totalWritten)
{
    WebRequestConnection& c = Of(connection);
    if (c.m_Upload)
        c.m_Upload->OnBytesSent(totalWritten);
}
}
