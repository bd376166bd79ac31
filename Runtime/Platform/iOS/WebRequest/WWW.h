#pragma once
// The engine's web request: given a URL, an optional body, request headers and the
// parameters of an optional asset-bundle download, it downloads in the background while the
// engine polls it. Shared by reference count: the creator, coroutines that wait for it, a
// sound that streams from it and a streamed bundle download each hold one, and the last
// release destroys it. iPhoneWWW (iPhoneWWW.h) is the one implementation.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Platform/iOS/WebRequest/StreamedBundleDownload.h"

class AudioClip;

/// Request headers by name, in plain byte order of the names.
typedef std::map<std::string, std::string> WWWHeaders;

/// The engine version every http and https request names in "X-Orvex-Version".
extern const char* const kWWWEngineVersion;

class WWW
{
public:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    /// A started request with one reference owned by the caller. A null body or a length of
    /// 0 or less means no body (GET). The headers are copied; a URL whose first four
    /// characters are exactly "http" gets "X-Orvex-Version" in the copy.
    static WWW* Create(const char* url, const void* body, int32_t length, const WWWHeaders& headers, bool useCache,
                       const Hash128& hash, uint32_t crc);

    /// Any thread.
    void Retain();
    /// Any thread; the release that ends the count destroys the request.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(); }

    /// Main thread: callback(object, userData) in the first frame after this one in which the
    /// request is done, then cleanup(userData); cleanup alone when the call is cancelled or
    /// the object goes first. The request stays alive until then.
    void CallWhenDone(DelayedCallback callback, Object* object, void* userData, DelayedCallCleanup cleanup);

    // ---- the operations, in slot order ----
    virtual const uint8_t* GetData() const = 0;
    /// The bytes received so far; read between LockPartialData and UnlockPartialData.
    virtual const uint8_t* GetPartialData() const = 0;
    virtual size_t GetSize() const = 0;
    virtual size_t GetPartialSize() const = 0;
    /// Estimated seconds left.
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    /// The streamed bundle download's answer when there is one, else IsTransferDone.
    virtual bool IsDone() { return m_StreamedDownload ? m_StreamedDownload->IsDone() : IsTransferDone(); }
    /// 0 … 1.
    virtual float GetProgress() const = 0;
    virtual float GetUploadProgress() const = 0;
    /// Null when there is no error; a failed streamed bundle's text, " URL: " and the URL
    /// once that failed (kept from then on).
    virtual const char* GetError()
    {
        if (m_Error.empty() && m_StreamedDownload && m_StreamedDownload->IsFailed())
            m_Error = m_StreamedDownload->GetError() + " URL: " + GetUrl();
        return m_Error.empty() ? nullptr : m_Error.c_str();
    }
    virtual void SetError(const std::string& error) { m_Error = error; }
    virtual const char* GetUrl() const = 0;
    virtual std::string GetResponseHeaders() { return m_ResponseHeaderText; }
    virtual bool IsDownloadComplete() = 0;
    virtual void BlockUntilDone() = 0;
    /// Two yes/no queries kept for the slot order; nothing asks them.
    virtual bool ReservedQueryA() { return true; }
    virtual bool ReservedQueryB() = 0;
    virtual StreamedBundleDownload* GetStreamedDownload() { return m_StreamedDownload; }
    virtual bool IsCached() { return m_StreamedDownload ? m_StreamedDownload->IsCached() : m_UseCache; }
    virtual int32_t GetPriority() const { return m_Priority; }
    virtual void SetPriority(int32_t priority) { m_Priority = priority; }
    virtual AudioClip* GetAudioClip() const { return m_AudioClip; }
    /// Null clears it.
    virtual void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    /// The platform transfer has ended.
    virtual bool IsTransferDone() = 0;

protected:
    WWW(bool useCache, const Hash128& hash, uint32_t crc) : m_UseCache(useCache), m_Hash(hash), m_CRC(crc) {}
    /// Through Release only. Everything virtual is inline, so a stand-in download (the audio
    /// tests') needs no web-request library.
    virtual ~WWW() = default;

    StreamedBundleDownload* m_StreamedDownload = nullptr;
    bool m_BundleChecked = false;
    int32_t m_BytesFed = 0;
    AudioClip* m_AudioClip = nullptr;
    std::string m_Error;
    bool m_UseCache = false;
    Hash128 m_Hash;
    uint32_t m_CRC = 0;
    int32_t m_Priority = 2;
    std::string m_ResponseHeaderText;

private:
    std::atomic<int32_t> m_RefCount{1};
};

/// Seconds left at the speed so far: elapsed is at least 0.1 s; nothing left gives 0, nothing
/// done an infinite (or not-a-number) estimate. startTime is on GetSecondsSinceStartup.
double CalculateEta(int32_t bytesDone, int32_t bytesExpected, double startTime);

/// Lets a coroutine that yields a managed request wait for it (Runtime/Mono/Coroutine.h).
void InstallWWWCoroutineHooks();
