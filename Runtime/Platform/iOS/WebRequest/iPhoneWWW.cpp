/*
 * Carries one web request from its start to its end. The constructor collects the headers, makes
 * the handlers and begins the connection; the handlers then turn each callback into progress, an
 * estimate of the time left and bytes for a streamed bundle, all kept in the request. A body that
 * starts with the bundle signature also goes, piece by piece, to a StreamedBundleDownload. Callers
 * poll IsTransferDone or block, and both paths complete a body that the transfer left open. The
 * received bytes are shared under m_PartialDataMutex.
 */
#include "Runtime/Platform/iOS/WebRequest/iPhoneWWW.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/PlatformTime.h"

// ---- the handlers -------------------------------------------------------------------------

void iPhoneWWWUploadHandler::OnBytesSent(uint32_t totalWritten)
{
    // The divisor is above 0, because the constructor makes this handler only for a positive
    // length. 512 of 2048 bytes sent gives 0.25.
    m_Request->m_UploadProgress = float(totalWritten) / float(GetLength());
}

uint32_t iPhoneWWWDownloadBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    m_Request->m_DownloadStarted = true;
    {
        // The lock ends with this block because FeedStreamedBundle takes the same mutex, which is
        // not recursive: holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(m_Request->m_PartialDataMutex);
        DownloadHandlerBuffer::ReceiveData(bytes, length);
    }
    m_Request->FeedStreamedBundle(false);
    // Follows the feeding, which may have just created the bundle download that GetExpectedLength
    // falls back on.
    m_Request->m_ETA = CalculateEta(int32_t(GetSize()), int32_t(GetExpectedLength()), m_Request->m_StartTime);
    return length;
}

void iPhoneWWWDownloadBuffer::ReceiveContentLength(uint32_t length)
{
    // Kept apart from the base class so that 0 goes on meaning "not announced", which
    // GetExpectedLength and GetProgress both test.
    m_ExpectedLength = length;
    std::lock_guard<std::mutex> lock(m_Request->m_PartialDataMutex);
    DownloadHandlerBuffer::ReceiveContentLength(length);
}

uint64_t iPhoneWWWDownloadBuffer::GetExpectedLength() const
{
    // Without an announced length the bundle header's total size stands in.
    if (m_ExpectedLength == 0 && m_Request->m_StreamedDownload)
        return m_Request->m_StreamedDownload->GetExpectedSize();
    return m_ExpectedLength;
}

float iPhoneWWWDownloadBuffer::GetProgress() const
{
    const uint64_t expected = GetExpectedLength();
    if (IsComplete() || m_ExpectedLength != 0 || expected == 0)
        return DownloadHandlerBuffer::GetProgress();
    // 300 bytes of an expected 1200 give 0.25. The cap holds the result at 1 if more arrives than
    // the bundle header announced.
    return std::min(1.0f, float(GetSize()) / float(expected));
}

void iPhoneWWWDownloadBuffer::CompleteContent()
{
    // The stream gets its last bytes and the end flag before the base class completes the body.
    // With no bytes left the call still matters, since it delivers the flag.
    m_Request->FeedStreamedBundle(true);
    DownloadHandlerBuffer::CompleteContent();
}

// ---- the request --------------------------------------------------------------------------

iPhoneWWW::iPhoneWWW(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool useCache,
                     const Hash128& hash, uint32_t crc)
    : WWW(useCache, hash, crc), m_Target{&m_Status, &m_ResponseHeaders}, m_URL(url ? url : "")
{
    // Set before Begin, because ReceiveData measures its estimate from this time.
    m_StartTime = GetSecondsSinceStartup();
    if (body && length > 0)
        m_Upload = ORVEX_NEW(iPhoneWWWUploadHandler, kMemWebRequest)(body, uint64_t(length), this);
    // Names equal but for letter case: the first in byte order stays.
    ResponseHeaderMap requestHeaders;
    for (const auto& entry : headers)
        if (!requestHeaders.Find(entry.first))
            requestHeaders.Set(entry.first, entry.second);
    // Made for every request, with or without a body, so the other methods use m_Download without
    // a null test.
    m_Download = ORVEX_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest)(this);
    m_Started = m_Connection.Begin(m_URL, kWebRequestCompleteAtEnd, m_Upload ? kWebRequestPost : kWebRequestGet,
                                   std::string(), &requestHeaders, m_Upload, m_Download, &m_Target, false) == 0;
}

iPhoneWWW::~iPhoneWWW()
{
    // An aborted transfer is cancelled with its connection below; waiting for its next data
    // callback could take until the time-out.
    if (!m_Connection.IsAborted())
        m_Connection.Wait();
    // The list keeps a record it still links until the frame's walk or the engine's clean-up.
    if (m_StreamedDownload)
        m_StreamedDownload->Release();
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
    if (!m_StreamedDownload)
        return;
    // A transfer that ended without its body completes the stream here (as a failure).
    IsTransferDone();
    // The connection is finished by now, but the bundle may still be working on the bytes it was
    // fed, so this second wait is for the bundle.
    StreamedBundleDownload::WaitUntilDone(*m_StreamedDownload, [this] { return IsTransferDone(); });
}

void iPhoneWWW::SetPriority(int32_t priority)
{
    WWW::SetPriority(priority);
    // A bundle download that does not exist yet gets m_Priority when FeedStreamedBundle creates
    // it.
    if (m_StreamedDownload)
        m_StreamedDownload->SetPriority(priority);
}

void iPhoneWWW::SettleEndedTransfer()
{
    // The IsComplete test keeps repeated polling from completing the body, and so ending the
    // stream, twice.
    if (m_Started && !m_Download->IsComplete() && m_Connection.IsTransferEnded())
        m_Download->CompleteContent();
}

bool iPhoneWWW::IsTransferDone()
{
    // An abort counts as done although the body stays incomplete.
    if (m_Connection.IsAborted())
        return true;
    SettleEndedTransfer();
    return m_Started && m_Connection.IsTransferEnded() && m_Download->IsComplete();
}

void iPhoneWWW::FeedStreamedBundle(bool downloadComplete)
{
    // The signature is tested once, on the first chunk, or at completion when no chunk came. Later
    // calls keep that answer.
    if (!m_BundleChecked)
    {
        bool isBundle = false;
        {
            std::lock_guard<std::mutex> lock(m_PartialDataMutex);
            isBundle = IsStreamedBundleSignature(GetPartialData(), GetPartialSize());
        }
        if (isBundle)
        {
            m_StreamedDownload = StreamedBundleDownload::Create(m_URL.c_str(), m_Hash, m_CRC, m_UseCache);
            m_StreamedDownload->SetPriority(m_Priority);
            // The request's own reference, which the destructor releases.
            m_StreamedDownload->Retain();
        }
        m_BundleChecked = true;
    }
    if (!m_StreamedDownload)
        return;
    std::lock_guard<std::mutex> lock(m_PartialDataMutex);
    const int32_t size = int32_t(GetPartialSize());
    // Passes on just the new bytes: with 4096 already fed and 10240 received, it hands over 6144
    // starting at offset 4096. The lock keeps the buffer from growing meanwhile.
    m_StreamedDownload->Feed(GetPartialData() + m_BytesFed, size - m_BytesFed, downloadComplete);
    m_BytesFed = size;
}
