#pragma once
// The type-tree-driven reading kind. So far only what the primitive type converters read
// of it: its flags, its cursor and the stored position of the field being converted.
#include <cstddef>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/TransferBase.h"

class SafeBinaryReader : public TransferBase
{
public:
    explicit SafeBinaryReader(uint32_t flags = 0, MemLabelIdentifier label = kMemDefault) : TransferBase(flags, label) {}

    bool IsReading() const { return true; }
    CachedReader& GetCachedReader() { return m_Cache; }
    /// Absolute stream position of the stored field being read.
    size_t GetCurrentFieldPosition() const { return m_CurrentFieldPosition; }
    void SetCurrentFieldPosition(size_t position) { m_CurrentFieldPosition = position; }

private:
    CachedReader m_Cache;
    size_t m_CurrentFieldPosition = 0;
};
