#pragma once
// A byte range of an outside file (audio clips stream their samples from one). Its
// serialized form is written beside the other transfer routines of the serialization area.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"

struct StreamedResource
{
    EngineString m_Source; ///< path of the file holding the bytes
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};
