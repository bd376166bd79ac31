/*
 * Lets the audio kit open, read and seek a sound whose bytes are still arriving. Open needs at
 * least one received byte; it creates the cursor and reports a size estimated from the download's
 * progress. Read copies from the cursor's position and advances it, while Seek moves it within
 * what has arrived. Both find the cursor through the user data that Open handed out, and Close
 * deletes it.
 */
#include "Runtime/Audio/DownloadStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Platform/iOS/WebRequest/WWW.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
struct DownloadCursor
{
    uint32_t reserved = 0;
    WWW* www = nullptr;
    uint32_t position = 0;
    uint32_t estimatedSize = 0;
};

// Ties the unlock to the scope, so early returns such as the not-ready ones in Open and Read
// release the lock too.
class PartialDataLock
{
public:
    explicit PartialDataLock(WWW& www) : m_WWW(www) { m_WWW.LockPartialData(); }
    ~PartialDataLock() { m_WWW.UnlockPartialData(); }
    PartialDataLock(const PartialDataLock&) = delete;
    PartialDataLock& operator=(const PartialDataLock&) = delete;

private:
    WWW& m_WWW;
};

/// Received ÷ progress, saturating at the largest 32-bit value (a progress of 0 included).
uint32_t EstimateSize(size_t received, float progress)
{
    constexpr double kMax = double(std::numeric_limits<uint32_t>::max());
    // Progress is a fraction: 500 bytes at 0.25 give an estimate of 2000.
    const double estimate = double(received) / double(progress);
    if (!(estimate < kMax)) // infinite, too large, or not a number
        return std::numeric_limits<uint32_t>::max();
    // A negative estimate becomes 0, since converting a negative double to an unsigned integer is
    // undefined.
    return estimate > 0 ? uint32_t(estimate) : 0;
}

/// The bytes a cursor may reach: at most 4 GiB of what was received.
uint32_t ReceivedBytes(const WWW& www)
{
    return uint32_t(std::min<size_t>(www.GetPartialSize(), std::numeric_limits<uint32_t>::max()));
}
} // namespace

FMOD_RESULT DownloadStreamOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    WWW* www = reinterpret_cast<WWW*>(const_cast<char*>(name));
    if (!www)
        return FMOD_ERR_INVALID_PARAM;
    PartialDataLock lock(*www);
    const size_t received = www->GetPartialSize();
    // Without bytes there is nothing to estimate from. Returning before the cursor is allocated
    // leaves nothing to clean up.
    if (received == 0)
        return FMOD_ERR_NOTREADY;
    DownloadCursor* cursor = ORVEX_NEW(DownloadCursor, kMemAudio)();
    cursor->www = www;
    cursor->estimatedSize = EstimateSize(received, www->GetProgress());
    if (filesize)
        *filesize = cursor->estimatedSize;
    if (handle)
        *handle = www;
    if (userdata)
        *userdata = cursor;
    return FMOD_OK;
}

FMOD_RESULT DownloadStreamClose(void* handle, void* userdata)
{
    if (!handle)
        return FMOD_ERR_INVALID_PARAM;
    // Only the cursor belongs to the stream; the WWW behind the handle is left alone.
    if (DownloadCursor* cursor = static_cast<DownloadCursor*>(userdata))
        ORVEX_DELETE(cursor, kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT DownloadStreamRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                               void* userdata)
{
    DownloadCursor* cursor = static_cast<DownloadCursor*>(userdata);
    if (!handle || !cursor || (!buffer && sizebytes > 0))
        return FMOD_ERR_INVALID_PARAM;
    WWW& www = *static_cast<WWW*>(handle);
    unsigned int n = 0;
    {
        PartialDataLock lock(www);
        const uint32_t received = ReceivedBytes(www);
        // Guards the unsigned subtraction below, which would wrap to a huge count if fewer bytes
        // were present than the cursor has passed.
        if (received < cursor->position)
            return FMOD_ERR_NOTREADY;
        n = std::min(received - cursor->position, sizebytes);
        if (n > 0)
            std::memcpy(buffer, www.GetPartialData() + cursor->position, n);
        cursor->position += n;
    }
    if (bytesread)
        *bytesread = n;
    // A short read still delivers its bytes. At position 900 with 1000 received, a request for 256
    // copies 100, moves the cursor to 1000 and returns end of file.
    return n < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT DownloadStreamSeek(void* handle, unsigned int pos, void* userdata)
{
    DownloadCursor* cursor = static_cast<DownloadCursor*>(userdata);
    if (!handle || !cursor)
        return FMOD_ERR_INVALID_PARAM;
    WWW& www = *static_cast<WWW*>(handle);
    PartialDataLock lock(www);
    // Seeking exactly to the end of the received bytes is allowed. A refused seek leaves the
    // position as it was.
    if (pos > ReceivedBytes(www) || pos > cursor->estimatedSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    cursor->position = pos;
    return FMOD_OK;
}
