#include "Runtime/GfxDevice/TextureIDMap.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
TextureIDMap* g_TextureIDMap = nullptr;

TextureIDMap::Bucket* AllocateBuckets(size_t count)
{
    auto* buckets = static_cast<TextureIDMap::Bucket*>(
        MallocWithLabel(count * sizeof(TextureIDMap::Bucket), 16, kMemSTL, 0, "", __LINE__));
    for (size_t i = 0; i < count; ++i)
        buckets[i] = {TextureIDMap::kEmptyKey, nullptr};
    return buckets;
}

// The smallest power of two, at least 32, of which `entries` is less than half.
size_t BucketsFor(size_t entries)
{
    size_t count = TextureIDMap::kMinBuckets;
    while (entries >= count / 2)
        count *= 2;
    return count;
}
} // namespace

TextureIDMap::TextureIDMap() : m_Buckets(AllocateBuckets(kMinBuckets)), m_BucketCount(kMinBuckets) {}

TextureIDMap::~TextureIDMap()
{
    FreeWithLabel(m_Buckets, kMemSTL);
}

size_t TextureIDMap::FindPosition(int32_t key) const
{
    const size_t mask = m_BucketCount - 1;
    size_t i = Hash(key) & mask;
    size_t reusable = kNotFound;
    for (size_t probe = 1;; ++probe)
    {
        const int32_t k = m_Buckets[i].key;
        if (k == key)
            return i;
        if (k == kEmptyKey)
            return reusable != kNotFound ? reusable : i;
        if (k == kDeletedKey && reusable == kNotFound)
            reusable = i;
        i = (i + probe) & mask;
    }
}

void TextureIDMap::Rehash(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    m_Buckets = AllocateBuckets(bucketCount);
    m_BucketCount = bucketCount;
    m_Occupied = 0;
    m_Deleted = 0;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key != kEmptyKey && old[i].key != kDeletedKey)
            InsertAt(FindPosition(old[i].key), old[i].key, old[i].value);
    }
    FreeWithLabel(old, kMemSTL);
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
    Rehash(BucketsFor(GetLiveCount() + n));
}

void TextureIDMap::InsertAt(size_t position, int32_t key, void* value)
{
    Bucket& bucket = m_Buckets[position];
    if (bucket.key == kDeletedKey)
        --m_Deleted;
    else if (bucket.key == kEmptyKey)
        ++m_Occupied;
    bucket.key = key;
    bucket.value = value;
}

void TextureIDMap::Insert(TextureID id, void* value)
{
    const size_t existing = FindBucket(id.m_ID);
    if (existing != kNotFound)
    {
        m_Buckets[existing].value = value;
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
    m_Buckets[i].key = kDeletedKey;
    m_Buckets[i].value = nullptr;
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
