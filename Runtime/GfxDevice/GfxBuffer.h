#pragma once
// A GPU buffer a device made: linked into the device's list of its kind while it lives.
#include <cstdint>

enum GfxBufferTarget : int32_t
{
    kGfxBufferTargetIndex = 0,
    kGfxBufferTargetVertex = 1,
};

enum GfxBufferMode : int32_t
{
    kGfxBufferModeImmutable = 0,
    kGfxBufferModeDynamic = 1,
    kGfxBufferModeStreamOut = 2,
};

/// Circular intrusive link; a head links to itself when its list is empty.
class GfxBuffer;

struct GfxBufferLink
{
    GfxBuffer* owner = nullptr; ///< null for a list head
    GfxBufferLink* prev = this;
    GfxBufferLink* next = this;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    void InsertBefore(GfxBufferLink& position)
    {
        Unlink();
        prev = position.prev;
        next = &position;
        position.prev->next = this;
        position.prev = this;
    }
};

class GfxBuffer
{
public:
    explicit GfxBuffer(GfxBufferTarget target) : m_Target(target) { m_Link.owner = this; }
    virtual ~GfxBuffer() { m_Link.Unlink(); }
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;

    GfxBufferTarget GetTarget() const { return m_Target; }
    uint32_t GetBufferSize() const { return m_Size; }
    void SetBufferSize(uint32_t size) { m_Size = size; }
    GfxBufferMode GetMode() const { return m_Mode; }
    void SetMode(GfxBufferMode mode) { m_Mode = mode; }

    /// The link in the device's list of this kind.
    GfxBufferLink m_Link;

private:
    GfxBufferTarget m_Target;
    uint32_t m_Size = 0;
    GfxBufferMode m_Mode = kGfxBufferModeImmutable;
};

typedef GfxBuffer VertexBuffer;
typedef GfxBuffer IndexBuffer;
