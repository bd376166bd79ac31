/*
 * Keeps one string for the whole process, created on first use; the setter overwrites it, the
 * getter copies it.
 */
#include "Runtime/Core/Strings/SystemCopyBuffer.h"

namespace
{
EngineString& CopyBuffer()
{
    static EngineString* s_Buffer = new EngineString(); // never destroyed: usable during exit
    return *s_Buffer;
}
} // namespace

EngineString GetSystemCopyBuffer()
{
    return CopyBuffer();
}

void SetSystemCopyBuffer(std::string_view text)
{
    CopyBuffer().assign(text.data(), text.size());
}
