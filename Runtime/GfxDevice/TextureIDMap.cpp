/*
 * Maps texture IDs to pointers in an open-addressed table whose deleted buckets stay in the probe
 * chains until a rehash or a reuse. Insert overwrites a known ID in place; otherwise it makes room
 * first and then looks for a position, because a rehash moves every entry. Erase only marks the
 * bucket and asks for a shrink, which the next insertion of a new ID carries out. The map never
 * frees the objects its values point to.
 */
#include "Runtime/GfxDevice/TextureIDMap.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
TextureIDMap* g_TextureIDMap = nullptr;

// One block: the keys, then the values.
void AllocateBuckets(size_t count, int32_t*& keys, void**& values)
{
    // The values come first because they need the stricter alignment, so m_Values is also the
    // address to free. With 8-byte pointers, 32 buckets take 384 bytes and the keys start at byte
    // 256.
    void* block = MallocWithLabel(count * (sizeof(void*) + sizeof(int32_t)), 16, kMemSTL, 0, "", __LINE__);
    values = static_cast<void**>(block);
    keys = reinterpret_cast<int32_t*>(values + count);
    for (size_t i = 0; i < count; ++i)
    {
        keys[i] = TextureIDMap::kEmptyKey;
        values[i] = nullptr;
    }
}

// The smallest power of two, at least 32, of which `entries` is less than half.
size_t BucketsFor(size_t entries)
{
    // 15 entries fit in 32 buckets, while 16 already give 64.
    size_t count = TextureIDMap::kMinBuckets;
    while (entries >= count / 2)
        count *= 2;
    return count;
}
} // namespace

TextureIDMap::TextureIDMap() : m_BucketCount(kMinBuckets)
{
    AllocateBuckets(kMinBuckets, m_Keys, m_Values);
}

TextureIDMap::~TextureIDMap()
{
    FreeWithLabel(m_Values, kMemSTL);
}

size_t TextureIDMap::FindPosition(int32_t key) const
{
    const size_t mask = m_BucketCount - 1;
    size_t i = Hash(key) & mask;
    size_t reusable = kNotFound;
    // The growing step visits every bucket of a power-of-two table. The loop ends because
    // ResizeDelta keeps at least half of the buckets empty.
    for (size_t probe = 1;; ++probe)
    {
        const int32_t k = m_Keys[i];
        if (k == key)
            return i;
        if (k == kEmptyKey)
            return reusable != kNotFound ? reusable : i;
        // The first deleted bucket is only remembered: the key may still sit further along the
        // chain.
        if (k == kDeletedKey && reusable == kNotFound)
            reusable = i;
        i = (i + probe) & mask;
    }
}

void TextureIDMap::Rehash(size_t bucketCount)
{
    int32_t* oldKeys = m_Keys;
    void** oldValues = m_Values;
    const size_t oldCount = m_BucketCount;
    AllocateBuckets(bucketCount, m_Keys, m_Values);
    m_BucketCount = bucketCount;
    // InsertAt counts the entries again from zero, and the deleted buckets are dropped on the way.
    m_Occupied = 0;
    m_Deleted = 0;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (oldKeys[i] != kEmptyKey && oldKeys[i] != kDeletedKey)
            InsertAt(FindPosition(oldKeys[i]), oldKeys[i], oldValues[i]);
    }
    FreeWithLabel(oldValues, kMemSTL);
}

void TextureIDMap::ResizeDelta(size_t n)
{
    if (m_ShrinkPending)
    {
        m_ShrinkPending = false;
        const size_t live = GetLiveCount();
        if (live < m_BucketCount / 5 && m_BucketCount > kMinBuckets)
        {
            size_t count = m_BucketCount;
            // Halves until the live entries fill a fifth: 20 live in 256 buckets pass 128 (20 <
            // 25) and stop at 64 (20 >= 12).
            for (;;)
            {
                const size_t before = count;
                count /= 2;
                if (live >= count / 5 || before <= 64)
                    break;
            }
            Rehash(count < kMinBuckets ? kMinBuckets : count);
        }
    }
    if (m_Occupied + n <= m_BucketCount / 2)
        return;
    if (m_BucketCount >= BucketsFor(m_Occupied + n))
        return;
    // Sized by live entries, so a table crowded by deleted buckets may be rebuilt at its old size.
    Rehash(BucketsFor(GetLiveCount() + n));
}

void TextureIDMap::InsertAt(size_t position, int32_t key, void* value)
{
    // A reused bucket is already part of m_Occupied, so only the deleted count changes.
    if (m_Keys[position] == kDeletedKey)
        --m_Deleted;
    else if (m_Keys[position] == kEmptyKey)
        ++m_Occupied;
    m_Keys[position] = key;
    m_Values[position] = value;
}

void TextureIDMap::Insert(TextureID id, void* value)
{
    if (IsReservedKey(id.m_ID))
    {
        ErrorString(FormatString("Texture ID %d cannot be registered: it marks a free bucket of the texture map", id.m_ID).c_str());
        return;
    }
    const size_t existing = FindBucket(id.m_ID);
    if (existing != kNotFound)
    {
        m_Values[existing] = value;
        return;
    }
    ResizeDelta(1);
    InsertAt(FindPosition(id.m_ID), id.m_ID, value);
}

bool TextureIDMap::Erase(TextureID id)
{
    const size_t i = FindBucket(id.m_ID);
    if (i == kNotFound)
        return false;
    // Marking it empty would cut the probe chain and hide keys placed beyond it.
    m_Keys[i] = kDeletedKey;
    m_Values[i] = nullptr;
    ++m_Deleted;
    m_ShrinkPending = true;
    return true;
}

TextureIDMap& GetTextureIDMap()
{
    if (!g_TextureIDMap)
        g_TextureIDMap = ORVEX_NEW(TextureIDMap, kMemRenderer)();
    return *g_TextureIDMap;
}

void DestroyTextureIDMap()
{
    if (g_TextureIDMap)
        ORVEX_DELETE(g_TextureIDMap, kMemRenderer);
    g_TextureIDMap = nullptr;
}
