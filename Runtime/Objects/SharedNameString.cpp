/*
 * Keeps each object name as a single pointer, either into the fixed table of common strings or to
 * a counted heap block. A start-up callback hashes the table into s_Pool; Assign looks there first
 * and makes a heap copy only when the lookup fails. CopyFrom shares a heap block by raising the
 * count in its header, and Release lowers the count and frees the block with its last holder.
 * Until the pool is built, common text coming from outside the table is copied to the heap too.
 */
#include "Runtime/Objects/SharedNameString.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/CommonStringTable.h"

// ---- the common-string pool ----

namespace
{
struct CommonStringEntry
{
    uint32_t hash;
    const char* text;
};

constexpr uint32_t kBucketCount = 19;

struct CommonStringPool
{
    dynamic_array<CommonStringEntry> buckets[kBucketCount];
    CommonStringPool()
    {
        for (auto& bucket : buckets)
            bucket.set_memory_label(kMemString);
    }
};

CommonStringPool* s_Pool = nullptr;

void BuildCommonStringPool(void*)
{
    if (s_Pool)
        return;
    s_Pool = ORVEX_NEW(CommonStringPool, kMemString)();
    const char* end = GetCommonStringTableEnd();
    // The table is a run of NUL-terminated strings laid end to end, so each step skips a text and
    // its NUL. Entries keep pointers into the table, not copies, so a successful lookup returns
    // text that must never be counted or freed.
    for (const char* text = GetCommonStringTableBegin(); text < end; text += std::strlen(text) + 1)
    {
        const uint32_t hash = HashCommonString(text);
        s_Pool->buckets[hash % kBucketCount].push_back(CommonStringEntry{hash, text});
    }
    // Shrink every bucket to its size: the pool never grows after start-up.
    for (auto& bucket : s_Pool->buckets)
    {
        dynamic_array<CommonStringEntry> exact(kMemString);
        exact.reserve(bucket.size());
        exact.assign(bucket.begin(), bucket.end());
        bucket = std::move(exact);
    }
}

void FreeCommonStringPool(void*)
{
    ORVEX_DELETE(s_Pool, kMemString);
    s_Pool = nullptr;
}

InitCleanupRegistrar s_CommonStringPoolRegistrar(BuildCommonStringPool, FreeCommonStringPool, 0);

// ---- heap copies ----

constexpr uint32_t kCountMask = 0xFFFFu;
constexpr uint32_t kHeaderSize = 4;

std::atomic<uint32_t>* HeaderOf(const char* text)
{
    return reinterpret_cast<std::atomic<uint32_t>*>(const_cast<char*>(text) - kHeaderSize);
}

// Copies length + 1 bytes, so text[length] must be the NUL. "Cube" takes 4 + 4 + 1 = 9 bytes, and
// with label number 5 its header starts as 0x00050001. The caller owns that first count.
const char* MakeHeapCopy(const char* text, size_t length, MemLabelIdentifier label)
{
    char* block = static_cast<char*>(ORVEX_MALLOC_ALIGNED(label, length + kHeaderSize + 1, 16));
    new (block) std::atomic<uint32_t>((uint32_t(label) << 16) | 1u);
    std::memcpy(block + kHeaderSize, text, length + 1);
    return block + kHeaderSize;
}
} // namespace

static_assert(sizeof(std::atomic<uint32_t>) == 4, "the header is one 32-bit word");

uint32_t HashCommonString(const char* text)
{
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    {
        // For "ab" h is 0x61, then 0x610 + 0x62 = 0x672, or 1650, which lands in bucket 1650 % 19
        // = 16. Bits that reach the top four are folded into bits 4 to 7 and cleared, so h stays
        // below 2^28.
        h = (h << 4) + *c;
        const uint32_t g = h & 0xF0000000u;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

bool IsCommonStringPoolBuilt() { return s_Pool != nullptr; }

const char* SharedNameString::LookupCommonString(const char* text)
{
    if (!text)
        return nullptr;
    if (IsCommonString(text))
        return text;
    if (!s_Pool)
        return nullptr;
    const uint32_t hash = HashCommonString(text);
    for (const CommonStringEntry& entry : s_Pool->buckets[hash % kBucketCount])
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

// ---- the string ----

SharedNameString::SharedNameString() : m_Text(GetCommonEmptyString()) {}

SharedNameString::SharedNameString(const SharedNameString& other) : m_Text(GetCommonEmptyString())
{
    CopyFrom(other);
}

SharedNameString& SharedNameString::operator=(const SharedNameString& other)
{
    CopyFrom(other);
    return *this;
}

SharedNameString::~SharedNameString() { Release(); }

bool SharedNameString::IsCommon() const { return IsCommonString(m_Text); }

int SharedNameString::GetReferenceCount() const
{
    if (!m_Text || IsCommon())
        return 0;
    return int(HeaderOf(m_Text)->load(std::memory_order_relaxed) & kCountMask);
}

void SharedNameString::Release()
{
    // A common string has no header to count in, so the pointer is simply dropped. It is null
    // after Release; Assign and CopyFrom store a new one at once.
    if (!m_Text || IsCommonString(m_Text))
    {
        m_Text = nullptr;
        return;
    }
    std::atomic<uint32_t>* header = HeaderOf(m_Text);
    // The value from before the subtraction decides who frees: only the last holder sees a count
    // of 1, and the same word supplies the label.
    const uint32_t before = header->fetch_sub(1, std::memory_order_acq_rel);
    if ((before & kCountMask) == 1)
        FreeWithLabel(header, MemLabelIdentifier(before >> 16));
    m_Text = nullptr;
}

void SharedNameString::Assign(const char* text, MemLabelIdentifier label)
{
    if (!text)
        text = GetCommonEmptyString();
    // The text may be our own (a name set to itself): copy before letting go of it.
    const char* common = LookupCommonString(text);
    const char* stored = common ? common : MakeHeapCopy(text, std::strlen(text), label);
    Release();
    m_Text = stored;
}

void SharedNameString::CopyFrom(const SharedNameString& other)
{
    if (&other == this || other.m_Text == m_Text)
        return;
    const char* text = other.m_Text ? other.m_Text : GetCommonEmptyString();
    if (!IsCommonString(text))
    {
        std::atomic<uint32_t>* header = HeaderOf(text);
        // A failed exchange reloads value, so the full-count test runs again on the new number.
        uint32_t value = header->load(std::memory_order_relaxed);
        for (;;)
        {
            // A full count would carry into the label bits: the holder beyond it gets a
            // copy of its own instead.
            if ((value & kCountMask) == kCountMask)
            {
                text = MakeHeapCopy(text, std::strlen(text), MemLabelIdentifier(value >> 16));
                break;
            }
            if (header->compare_exchange_weak(value, value + 1, std::memory_order_acq_rel))
                break;
        }
    }
    Release();
    m_Text = text;
}
