#pragma once
// What a sound streamed from a download needs of its web request: the partial data under
// the request's lock, and how far the download has got. The web request implements it.
#include <cstddef>
#include <cstdint>

class WWW
{
public:
    virtual ~WWW() = default;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    /// The bytes received so far; read between the lock and the unlock.
    virtual const uint8_t* GetPartialData() const = 0;
    virtual size_t GetPartialSize() const = 0;
    /// 0 … 1.
    virtual float GetProgress() const = 0;
};
