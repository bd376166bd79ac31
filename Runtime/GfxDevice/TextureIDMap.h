#pragma once
// Engine texture IDs to the device's platform texture objects: open addressing with
// triangular probing over a power-of-two bucket array (never below 32 buckets), grown at
// one half and shrunk at one fifth. Not locked: the thread that owns the real device uses it.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class TextureIDMap
{
public:
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;
    static constexpr size_t kMinBuckets = 32;

    TextureIDMap();
    ~TextureIDMap();
    TextureIDMap(const TextureIDMap&) = delete;
    TextureIDMap& operator=(const TextureIDMap&) = delete;

    /// The value stored for the ID, or null.
    void* Find(TextureID id) const
    {
        const size_t i = FindBucket(id.m_ID);
        return i == kNotFound ? nullptr : m_Values[i];
    }
    bool Contains(TextureID id) const { return FindBucket(id.m_ID) != kNotFound; }
    /// Inserts or overwrites; a reserved key is refused with an error.
    void Insert(TextureID id, void* value);
    /// True when the ID was present.
    bool Erase(TextureID id);

    /// The bucket holding the key, else the first reusable bucket for it.
    size_t FindPosition(int32_t key) const;
    /// Makes room for n more entries (shrinks first when an erase asked for it).
    void ResizeDelta(size_t n);
    void InsertAt(size_t position, int32_t key, void* value);

    size_t GetBucketCount() const { return m_BucketCount; }
    size_t GetLiveCount() const { return m_Occupied - m_Deleted; }
    size_t GetDeletedCount() const { return m_Deleted; }

    /// Calls f(TextureID, value) for every live entry.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (size_t i = 0; i < m_BucketCount; ++i)
        {
            if (m_Keys[i] != kEmptyKey && m_Keys[i] != kDeletedKey)
                f(TextureID(m_Keys[i]), m_Values[i]);
        }
    }

    /// The two keys that mark free buckets; they can never be stored.
    static bool IsReservedKey(int32_t key) { return key == kEmptyKey || key == kDeletedKey; }

    static uint32_t Hash(int32_t key)
    {
        uint32_t a = uint32_t(key);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }

private:
    static constexpr size_t kNotFound = ~size_t(0);

    size_t FindBucket(int32_t key) const
    {
        // The bucket markers are not IDs: looking one up would match a free bucket.
        if (IsReservedKey(key))
            return kNotFound;
        const size_t mask = m_BucketCount - 1;
        size_t i = Hash(key) & mask;
        for (size_t probe = 1;; ++probe)
        {
            const int32_t k = m_Keys[i];
            if (k == key)
                return i;
            if (k == kEmptyKey)
                return kNotFound;
            i = (i + probe) & mask;
        }
    }
    void Rehash(size_t bucketCount);

    // Keys apart from values: a probe walks only the keys, four times denser in the cache.
    int32_t* m_Keys;
    void** m_Values;
    size_t m_BucketCount;
    size_t m_Occupied = 0; ///< live entries plus deleted buckets
    size_t m_Deleted = 0;
    bool m_ShrinkPending = false;
};

/// The process's map (created on first use, under the renderer label).
TextureIDMap& GetTextureIDMap();
void DestroyTextureIDMap();
