#pragma once
// Per-frame dynamic geometry, as the device layer sees it: devices make their own, and the
// frame loop tells it when a new frame starts.
#include <cstdint>

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    /// A new frame; `frame` is the loop's 16-bit frame argument.
    virtual void NewFrame(uint16_t frame) = 0;
};
