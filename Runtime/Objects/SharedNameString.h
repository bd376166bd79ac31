#pragma once
// SharedNameString: the type of object names. One pointer to immutable NUL-terminated text
// that is either a common string (inside the common-string buffer: never counted, never
// freed) or a reference-counted heap copy shared by every holder. A heap copy is one
// 16-byte-aligned block: a 32-bit header (count in the low 16 bits, memory label in the
// high 16 bits), then the text and its NUL; the pointer points at the text.
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabels.h"

class SharedNameString
{
public:
    /// The common empty string.
    SharedNameString();
    SharedNameString(const SharedNameString& other);
    SharedNameString& operator=(const SharedNameString& other);
    ~SharedNameString();

    /// Shares a common string when the text is one, else stores a counted copy under the
    /// label. Null is taken as the empty text.
    void Assign(const char* text, MemLabelIdentifier label);
    /// Shares the other's text.
    void CopyFrom(const SharedNameString& other);

    const char* c_str() const { return m_Text; }
    bool IsCommon() const;
    /// Holders of a heap copy; 0 for a common string.
    int GetReferenceCount() const;

    /// The buffer's pointer for a text, or null: a pointer already inside the buffer is
    /// returned unchanged; other texts are looked up in the hashed pool (null before the
    /// pool is built and for texts that are not common).
    static const char* LookupCommonString(const char* text);

private:
    void Release();
    const char* m_Text;
};

/// The ELF string hash used by the common-string pool.
uint32_t HashCommonString(const char* text);

/// True between the start-up callback that builds the pool and the clean-up that frees it.
bool IsCommonStringPoolBuilt();
