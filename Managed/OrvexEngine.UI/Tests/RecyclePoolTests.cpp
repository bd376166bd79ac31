// The toolkit's pools and the indexed collection over the real runtime: counts, reuse,
// the refused second release, swap removal with its map, sorting and the refused calls.
#include <gtest/gtest.h>

#include <string>

#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Utility/IndexedCollection.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace UI = OrvexEngine::UI;

// Runs the call and gives the class name of the managed exception it raised, or an empty string
// when it returned normally, so a test compares plain text. The call is a plain function pointer,
// which a capturing lambda can't become; that is why the collection travels as an argument.
std::string Raised(void (*call)(UI::IndexedCollectionBase*), UI::IndexedCollectionBase* c)
{
    try
    {
        call(c);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        return quarn_class_name(quarn_object_class(e.GetException()));
    }
    return "";
}

// Static because the pool's actions are plain functions with no state of their own. The counts
// outlive a test, so a test that reads them zeroes them first.
int s_Gets = 0;
int s_Releases = 0;
void CountGet(UI::PointerEventRecord*)
{
    ++s_Gets;
}
void CountRelease(UI::PointerEventRecord*)
{
    ++s_Releases;
}

class PoolTest : public UIWorldTest
{
};

TEST_F(PoolTest, GetAndReleaseCountInstancesAndHandTheSameOneBack)
{
    s_Gets = s_Releases = 0;
    auto* pool = UI::NewRecyclePool<UI::PointerEventRecord>(&CountGet, &CountRelease, [] {
        return static_cast<QuarnObject*>(UI::NewPointerEventRecord(nullptr));
    });
    UI::PointerEventRecord* first = UI::RecyclePool_Get(pool);
    // The counts are copied here because the release below changes them before they are checked.
    struct
    {
        int32_t created, inUse, idle;
    } afterGet{UI::RecyclePool_get_createdCount(pool), UI::RecyclePool_get_inUseCount(pool),
               UI::RecyclePool_get_idleCount(pool)};
    UI::RecyclePool_Release(pool, first);
    EXPECT_EQ(afterGet.created, 1);
    EXPECT_EQ(afterGet.inUse, 1);
    EXPECT_EQ(afterGet.idle, 0);
    EXPECT_EQ(UI::RecyclePool_get_createdCount(pool), 1);
    EXPECT_EQ(UI::RecyclePool_get_inUseCount(pool), 0);
    EXPECT_EQ(UI::RecyclePool_get_idleCount(pool), 1);
    EXPECT_EQ(UI::RecyclePool_Get(pool), first) << "the released instance comes back";
    EXPECT_EQ(UI::RecyclePool_get_createdCount(pool), 1);
    // Two gets so far: the one at the top and the one inside the expectation above.
    EXPECT_EQ(s_Gets, 2) << "the get action runs on every instance handed out";
    EXPECT_EQ(s_Releases, 1);
}

TEST_F(PoolTest, ASecondReleaseIsRefusedEvenWithAnotherReleasedBetween)
{
    auto* pool = UI::NewRecyclePool<UI::PointerEventRecord>(nullptr, nullptr, [] {
        return static_cast<QuarnObject*>(UI::NewPointerEventRecord(nullptr));
    });
    UI::PointerEventRecord* a = UI::RecyclePool_Get(pool);
    UI::PointerEventRecord* b = UI::RecyclePool_Get(pool);
    // Starts after the gets, so the single message counted below comes from the releases.
    LogCapture log;
    UI::RecyclePool_Release(pool, a);
    UI::RecyclePool_Release(pool, b);
    UI::RecyclePool_Release(pool, a); // a is idle but not on top of the stack
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("already released to pool")) << (log.Count() ? log.Get()[0] : "");
    // Still a and b. Had the third release been let through, a would be on the stack twice and two
    // of the gets below would share it.
    EXPECT_EQ(UI::RecyclePool_get_idleCount(pool), 2);
    UI::PointerEventRecord* first = UI::RecyclePool_Get(pool);
    UI::PointerEventRecord* second = UI::RecyclePool_Get(pool);
    // The two idle instances serve the first two gets, so this one has to be created: 2 + 1 = 3.
    UI::PointerEventRecord* third = UI::RecyclePool_Get(pool);
    EXPECT_NE(first, second);
    EXPECT_NE(third, first) << "no instance reaches two users";
    EXPECT_NE(third, second);
    EXPECT_EQ(UI::RecyclePool_get_createdCount(pool), 3);
}

TEST_F(PoolTest, AListFromTheRecyclerComesBackEmpty)
{
    using Recycler = UI::ListRecycler<OrvexEngine::GameObject>;
    QuarnList* list = Recycler::Get();
    EXPECT_EQ(quarn_object_class(list), quarn_list_class(QuarnClassOf<OrvexEngine::GameObject>));
    // Null entries are enough, since only the size is looked at afterwards.
    QuarnListAdd<QuarnObject*>(list, nullptr);
    QuarnListAdd<QuarnObject*>(list, nullptr);
    Recycler::Release(list);
    QuarnList* again = Recycler::Get();
    // The same list comes back, so the zero size below shows it was emptied, not replaced.
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->size, 0);
    Recycler::Release(again);
}

// A collection with its three items in order of insertion. Because c is the collection, the item
// with the text "c" is d.
struct Items
{
    UI::IndexedCollectionBase* c;
    QuarnObject* a;
    QuarnObject* b;
    QuarnObject* d;
};
Items ThreeItems()
{
    Items items{UI::NewIndexedCollectionBase(), quarn_string_new("a"), quarn_string_new("b"), quarn_string_new("c")};
    for (QuarnObject* item : {items.a, items.b, items.d})
        UI::IndexedCollection_Add(items.c, item);
    return items;
}

TEST_F(PoolTest, IndexedCollectionKeepsItsMapThroughRemovalAndSort)
{
    Items t = ThreeItems();
    EXPECT_FALSE(UI::IndexedCollection_AddIfAbsent(t.c, t.a));
    // From a, b, c the removal of index 0 moves the last item there, giving c, b: d goes from 2 to
    // 0 while b stays at 1.
    EXPECT_TRUE(UI::IndexedCollection_Remove(t.c, t.a));
    EXPECT_EQ(UI::IndexedCollection_get_Count(t.c), 2);
    EXPECT_EQ(UI::IndexedCollection_get_Item(t.c, 0), t.d) << "the last element moves into the gap";
    EXPECT_EQ(UI::IndexedCollection_IndexOf(t.c, t.d), 0);
    EXPECT_EQ(UI::IndexedCollection_IndexOf(t.c, t.b), 1);
    EXPECT_EQ(UI::IndexedCollection_IndexOf(t.c, t.a), -1);
    EXPECT_FALSE(UI::IndexedCollection_Contains(t.c, t.a));
    // Removing an absent item answers false and raises nothing.
    EXPECT_FALSE(UI::IndexedCollection_Remove(t.c, t.a));

    Items s = ThreeItems();
    // Descending by text: c, b, a.
    UI::IndexedCollection_Sort(s.c, [](QuarnObject* x, QuarnObject* y) {
        // The operands are swapped for descending order: for x "a" and y "c" it gives 99 - 97 = 2,
        // so "a" goes after "c".
        return int(quarn_string_chars(static_cast<QuarnString*>(y))[0]) -
               int(quarn_string_chars(static_cast<QuarnString*>(x))[0]);
    });
    EXPECT_EQ(UI::IndexedCollection_get_Item(s.c, 0), s.d);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(UI::IndexedCollection_IndexOf(s.c, UI::IndexedCollection_get_Item(s.c, i)), i);

    Items r = ThreeItems();
    UI::IndexedCollection_RemoveAll(r.c, [](QuarnObject*) { return true; });
    EXPECT_EQ(UI::IndexedCollection_get_Count(r.c), 0);
    EXPECT_EQ(UI::IndexedCollection_IndexOf(r.c, r.b), -1);
    Items some = ThreeItems();
    // Keeps b alone, which started at index 1 and has to be mapped to 0 afterwards.
    UI::IndexedCollection_RemoveAll(some.c, [&](QuarnObject* x) { return x != some.b; });
    EXPECT_EQ(UI::IndexedCollection_get_Count(some.c), 1);
    EXPECT_EQ(UI::IndexedCollection_IndexOf(some.c, some.b), 0);

    // Overwriting a slot has to map the new item and drop the old one from the map.
    UI::IndexedCollection_set_Item(some.c, 0, t.a);
    EXPECT_EQ(UI::IndexedCollection_IndexOf(some.c, t.a), 0);
    EXPECT_EQ(UI::IndexedCollection_IndexOf(some.c, some.b), -1);
}

TEST_F(PoolTest, IndexedCollectionRefusesInsertionAndEnumeration)
{
    Items t = ThreeItems();
    EXPECT_EQ(Raised([](UI::IndexedCollectionBase* c) { UI::IndexedCollection_Insert(c, 0, nullptr); }, t.c),
              "NotSupportedException");
    const std::string enumerated =
        Raised([](UI::IndexedCollectionBase* c) { UI::IndexedCollection_GetEnumerator(c); }, t.c);
    // Either class passes: what matters is that enumeration is refused.
    EXPECT_TRUE(enumerated == "NotImplementedException" || enumerated == "NotSupportedException") << enumerated;
    EXPECT_EQ(UI::IndexedCollection_get_Count(t.c), 3);
}
} // namespace
