#include <gtest/gtest.h>

#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
void* Value(int i) { return reinterpret_cast<void*>(uintptr_t(i) * 16 + 8); }

// Keys whose home bucket in a 32-bucket table is the same, so they form one probe chain.
std::vector<int> KeysSharingABucket(int count)
{
    std::vector<int> keys;
    const uint32_t home = TextureIDMap::Hash(1) & 31;
    for (int k = 1; int(keys.size()) < count; ++k)
        if ((TextureIDMap::Hash(k) & 31) == home)
            keys.push_back(k);
    return keys;
}
} // namespace

TEST(TextureIDMap, GrowsPastHalfFull)
{
    TextureIDMap map;
    for (int i = 1; i <= 16; ++i)
        map.Insert(TextureID(i), Value(i));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    map.Insert(TextureID(17), Value(17));
    EXPECT_EQ(map.GetBucketCount(), 64u);
    for (int i = 1; i <= 17; ++i)
        EXPECT_EQ(map.Find(TextureID(i)), Value(i)) << i;
    EXPECT_EQ(map.Find(TextureID(18)), nullptr);
    map.Insert(TextureID(5), Value(50));
    EXPECT_EQ(map.Find(TextureID(5)), Value(50));
    EXPECT_EQ(map.GetLiveCount(), 17u);
}

TEST(TextureIDMap, ErasedBucketsAreReusedAndDoNotBreakChains)
{
    TextureIDMap map;
    const std::vector<int> chain = KeysSharingABucket(3);
    for (int k : chain)
        map.Insert(TextureID(k), Value(k));
    EXPECT_TRUE(map.Erase(TextureID(chain[0])));
    EXPECT_FALSE(map.Erase(TextureID(chain[0])));
    EXPECT_EQ(map.GetDeletedCount(), 1u);
    EXPECT_EQ(map.Find(TextureID(chain[2])), Value(chain[2])); // found past the deleted bucket

    const size_t position = map.FindPosition(chain[0]);
    map.Insert(TextureID(chain[0]), Value(7));
    EXPECT_EQ(map.FindPosition(chain[0]), position);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.Find(TextureID(chain[0])), Value(7));
}

// -1 and -2 mark free buckets. Treated as IDs, a lookup matched a free bucket, an insert wrote a
// value under no key, and an erase counted a deletion that was never occupied, until the live
// count wrapped and the next resize never ended.
TEST(TextureIDMap, TheBucketMarkersAreNeverIDs)
{
    TextureIDMap map;
    map.Insert(TextureID(5), Value(5));
    map.Erase(TextureID(5)); // leaves one deleted bucket for -2 to match
    LogCapture log;
    for (int reserved : {TextureIDMap::kEmptyKey, TextureIDMap::kDeletedKey})
    {
        map.Insert(TextureID(reserved), Value(1));
        EXPECT_EQ(map.Find(TextureID(reserved)), nullptr) << reserved;
        EXPECT_FALSE(map.Contains(TextureID(reserved))) << reserved;
        EXPECT_FALSE(map.Erase(TextureID(reserved))) << reserved;
    }
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Texture ID -1 cannot be registered"));
    EXPECT_EQ(map.GetLiveCount(), 0u);
    EXPECT_EQ(map.GetDeletedCount(), 1u);

    map.Insert(TextureID(-3), Value(3)); // other negative IDs are ordinary keys
    EXPECT_EQ(map.Find(TextureID(-3)), Value(3));
    map.Insert(TextureID(6), Value(6)); // a resize after the refused calls completes
    EXPECT_EQ(map.GetLiveCount(), 2u);
}

TEST(TextureIDMap, ShrinksAfterErasesButNeverBelow32)
{
    TextureIDMap map;
    for (int i = 1; i <= 200; ++i)
        map.Insert(TextureID(i), Value(i));
    EXPECT_EQ(map.GetBucketCount(), 512u);
    for (int i = 1; i <= 195; ++i)
        map.Erase(TextureID(i));
    EXPECT_EQ(map.GetBucketCount(), 512u); // erasing alone never rehashes
    map.Insert(TextureID(1000), Value(1000));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    for (int i = 196; i <= 200; ++i)
        EXPECT_EQ(map.Find(TextureID(i)), Value(i));
    EXPECT_EQ(map.Find(TextureID(1000)), Value(1000));
    int live = 0;
    map.ForEach([&](TextureID, void*) { ++live; });
    EXPECT_EQ(live, 6);
}

namespace
{
class CountingDeclarationCache : public VertexDeclarationCache
{
public:
    ~CountingDeclarationCache() override { Clear(); }
    int created = 0, deleted = 0;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        ++created;
        return new VertexDeclaration{layout};
    }
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++deleted;
        delete declaration;
    }
};
} // namespace

TEST(VertexDeclarationCache, OneDeclarationPerLayout)
{
    CountingDeclarationCache cache;
    VertexChannelsLayout a = {};
    a.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexChannelsLayout b = a;
    b.channels[kShaderChannelVertex].dimension = 4;
    VertexDeclaration* first = cache.GetVertexDeclaration(a);
    EXPECT_EQ(cache.GetVertexDeclaration(a), first);
    EXPECT_NE(cache.GetVertexDeclaration(b), first);
    EXPECT_EQ(cache.created, 2);
    cache.Clear();
    EXPECT_EQ(cache.deleted, 2);
    EXPECT_EQ(cache.GetCount(), 0u);
}
