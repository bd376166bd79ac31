#include "Runtime/Platform/iOS/WebRequest/iPhoneWWW.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/PlatformTime.h"

// ---- the handlers -------------------------------------------------------------------------

void iPhoneWWWUploadHandler::OnBytesSent(uint32_t totalWritten)
{
    m_Request->m_UploadProgress = float(totalWritten) / float(GetLength());
}

uint32_t iPhoneWWWDownloadBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    m_Request->m_DownloadStarted = true;
    {
        std::lock_guard<std::mutex> lock(m_Request->m_PartialDataMutex);
        DownloadHandlerBuffer::ReceiveData(bytes, length);
    }
    m_Request->m_ETA = CalculateEta(int32_t(GetSize()), int32_t(m_ExpectedLength), m_Request->m_StartTime);
    m_Request->FeedStreamedBundle(false);
    return length;
}

void iPhoneWWWDownloadBuffer::ReceiveContentLength(uint32_t length)
{
    // Without an announced length the bundle header's total size stands in; nothing reads
    // one yet, so it is 0.
    m_ExpectedLength = length;
    std::lock_guard<std::mutex> lock(m_Request->m_PartialDataMutex);
    DownloadHandlerBuffer::ReceiveContentLength(length);
}

void iPhoneWWWDownloadBuffer::CompleteContent()
{
    m_Request->FeedStreamedBundle(true);
    DownloadHandlerBuffer::CompleteContent();
}

// ---- the request --------------------------------------------------------------------------

iPhoneWWW::iPhoneWWW(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool useCache,
                     const Hash128& hash, uint32_t crc)
    : WWW(useCache, hash, crc), m_Target{&m_Status, &m_ResponseHeaders}, m_URL(url ? url : "")
{
    m_StartTime = GetSecondsSinceStartup();
    if (body && length > 0)
        m_Upload = ORVEX_NEW(iPhoneWWWUploadHandler, kMemWebRequest)(body, uint64_t(length), this);
    // Names equal but for letter case: the first in byte order stays.
    ResponseHeaderMap requestHeaders;
    for (const auto& entry : headers)
        if (!requestHeaders.Find(entry.first))
            requestHeaders.Set(entry.first, entry.second);
    m_Download = ORVEX_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest)(this);
    m_Started = m_Connection.Begin(m_URL, kWebRequestCompleteAtEnd, m_Upload ? kWebRequestPost : kWebRequestGet,
                                   std::string(), &requestHeaders, m_Upload, m_Download, &m_Target, false) == 0;
}

iPhoneWWW::~iPhoneWWW()
{
    // An aborted transfer is cancelled with its connection below; waiting for its next data
    // callback could take until the time-out.
    if (!m_Connection.IsAborted())
        BlockUntilDone();
    if (m_Upload)
        m_Upload->Release();
    m_Download->Release();
}

double iPhoneWWW::GetETA()
{
    return m_Download->IsComplete() ? 0.0 : m_ETA;
}

float iPhoneWWW::GetProgress() const
{
    return m_Download->GetProgress();
}

float iPhoneWWW::GetUploadProgress() const
{
    return m_DownloadStarted ? 1.0f : float(m_UploadProgress);
}

const char* iPhoneWWW::GetError()
{
    const std::string& text = m_Connection.GetErrorText();
    return text.empty() ? nullptr : text.c_str();
}

bool iPhoneWWW::IsDownloadComplete()
{
    return m_Download->IsComplete();
}

void iPhoneWWW::BlockUntilDone()
{
    m_Connection.Wait();
}

void iPhoneWWW::SettleEndedTransfer()
{
    if (m_Started && !m_Download->IsComplete() && m_Connection.IsTransferEnded())
        m_Download->CompleteContent();
}

bool iPhoneWWW::IsTransferDone()
{
    if (m_Connection.IsAborted())
        return true;
    SettleEndedTransfer();
    return m_Started && m_Connection.IsTransferEnded() && m_Download->IsComplete();
}

void iPhoneWWW::FeedStreamedBundle(bool)
{
    // Bodies are not examined for an asset-bundle signature yet: every body is a plain
    // download, and the streamed bundle download stays null.
}
