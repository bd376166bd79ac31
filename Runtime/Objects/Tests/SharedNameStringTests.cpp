/*
 * Checks that a name string either points into a shared pool of common texts, where references are
 * not counted, or at a counted heap copy that several holders share. The tests assign, copy and
 * look up names and compare pointers as well as text, since equal pointers are what shows the
 * sharing. The first test asserts that the pool is built before it looks anything up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/SharedNameString.h"

TEST(SharedNameString, CommonStringsAreSharedWithoutCounting)
{
    ASSERT_TRUE(IsCommonStringPoolBuilt());
    SharedNameString name;
    EXPECT_STREQ(name.c_str(), "");
    EXPECT_TRUE(name.IsCommon());

    char text[] = "m_Name";
    name.Assign(text, kMemBaseObject);
    EXPECT_TRUE(name.IsCommon());
    EXPECT_NE(name.c_str(), text);
    EXPECT_EQ(SharedNameString::LookupCommonString(name.c_str()), name.c_str()); // inside the buffer: unchanged
    EXPECT_EQ(SharedNameString::LookupCommonString("Transform"), SharedNameString::LookupCommonString("Transform"));
    EXPECT_EQ(SharedNameString::LookupCommonString("m_Nam"), nullptr);
    EXPECT_EQ(SharedNameString::LookupCommonString(nullptr), nullptr);
    EXPECT_EQ(name.GetReferenceCount(), 0);
}

TEST(SharedNameString, EveryCommonStringIsFoundInThePool)
{
    const char* end = GetCommonStringTableEnd();
    for (const char* s = GetCommonStringTableBegin(); s < end; s += std::strlen(s) + 1)
    {
        // The copy lies outside the pool, so the lookup has to match the text itself instead of
        // recognising a pool address.
        const std::string copy(s);
        EXPECT_EQ(SharedNameString::LookupCommonString(copy.c_str()), s) << copy;
    }
}

TEST(SharedNameString, HeapCopiesAreSharedAndFreedOnce)
{
    SharedNameString first;
    first.Assign("Player Ship", kMemBaseObject);
    EXPECT_FALSE(first.IsCommon());
    EXPECT_EQ(first.GetReferenceCount(), 1);
    {
        SharedNameString second(first);
        SharedNameString third;
        third = second;
        EXPECT_EQ(third.c_str(), first.c_str());
        EXPECT_EQ(first.GetReferenceCount(), 3);
        third = third;
        EXPECT_EQ(first.GetReferenceCount(), 3);
    }
    // The inner scope has ended, so second and third have given back their two references.
    EXPECT_EQ(first.GetReferenceCount(), 1);
    // Assigning a holder its own text must not free it before copying.
    first.Assign(first.c_str(), kMemBaseObject);
    EXPECT_STREQ(first.c_str(), "Player Ship");
    first.Assign(nullptr, kMemBaseObject);
    EXPECT_TRUE(first.IsCommon());
}

// With h = h * 16 + letter, "ab" gives 0x610 + 0x62 = 0x672. In the ten-letter text the seventh
// letter is the first to reach the top nibble: 0x6789ABC7 folds to 0x0789ABA7.
TEST(SharedNameString, ElfHash)
{
    EXPECT_EQ(HashCommonString(""), 0u);
    EXPECT_EQ(HashCommonString("a"), 0x61u);
    EXPECT_EQ(HashCommonString("ab"), 0x672u);
    // Long texts fold the top nibble back in.
    EXPECT_EQ(HashCommonString("abcdefghij"), 0x0ABAA66Au);
    EXPECT_EQ(HashCommonString("OnCollisionEnter2D"), 0x0431A174u);
}
