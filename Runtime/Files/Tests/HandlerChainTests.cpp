/*
 * Checks which child of a handler chain gets to answer. Two stubs with separate path tables are
 * pushed, and the tests fill the tables so that one, both or neither knows a path. The answer, the
 * call counters and the handler stored in the entry then show which child was used. The last test
 * uses a chain without children to fix its default answers.
 */
#include "Runtime/Files/HandlerChain.h"

#include "Runtime/Files/Tests/FileTestSupport.h"

using namespace filetest;

class HandlerChainTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The order matters: B is pushed last, so it is the newest child and comes first when both
        // know a path.
        m_Chain.Push(&m_A);
        m_Chain.Push(&m_B);
    }
    // Attaches the entry through the chain, so it starts out with the chain as its handler and not
    // with one of the stubs.
    FileEntryData Entry(const char* path)
    {
        FileEntryData entry;
        entry.SetPath(path);
        m_Chain.AttachEntry(entry);
        return entry;
    }

    // The chain is given the addresses of the stubs, so they are declared before it: members are
    // destroyed in reverse order, and the stubs outlive the chain. Their empty prefixes accept any
    // path, which leaves the choice to the tables.
    StubHandler m_A{"", "A"};
    StubHandler m_B{"", "B"};
    HandlerChain m_Chain;
};

TEST_F(HandlerChainTest, QueriesGoToTheNewestChildThatHasThePath)
{
    m_A.m_Paths["only-a"] = true;
    m_A.m_Paths["both"] = true;
    m_B.m_Paths["both"] = false;

    FileEntryData onlyA = Entry("only-a");
    EXPECT_TRUE(m_Chain.IsDirectory(onlyA));
    // B does not know the path, so it is passed over without being asked whether it is a
    // directory.
    EXPECT_EQ(m_B.m_IsDirectoryCalls, 0);

    FileEntryData both = Entry("both");
    EXPECT_FALSE(m_Chain.IsDirectory(both)); // B answers, although A would say true
    // The one call comes from the "only-a" query; A was not asked about "both".
    EXPECT_EQ(m_A.m_IsDirectoryCalls, 1);

    FileEntryData none = Entry("none");
    EXPECT_FALSE(m_Chain.IsDirectory(none));
    EXPECT_EQ(m_Chain.GetLength(none), 0u);
    EXPECT_EQ(m_Chain.GetLength(both), 7u);
}

TEST_F(HandlerChainTest, OpenHandsTheEntryToTheChildThatOpened)
{
    m_A.m_Paths["f"] = false;
    FileEntryData entry = Entry("f");
    EXPECT_EQ(entry.m_Handler, &m_Chain);
    ASSERT_TRUE(m_Chain.Open(entry, kFileOpenRead, 0));
    // Opening replaces the chain with the child in the entry, so later work on the open file can
    // go straight to A.
    EXPECT_EQ(entry.m_Handler, &m_A);
    EXPECT_EQ(entry.m_Adapter, &m_A);

    FileEntryData missing = Entry("missing");
    EXPECT_FALSE(m_Chain.Open(missing, kFileOpenRead, 0));
}

TEST_F(HandlerChainTest, ToAbsoluteTakesTheFirstChangedAnswer)
{
    // Both stubs give the input back unchanged, which counts as no answer, so the chain returns
    // the input too.
    EXPECT_EQ(m_Chain.ToAbsolute("p"), "p");
    m_A.m_AbsoluteResult = "/from-a/p";
    EXPECT_EQ(m_Chain.ToAbsolute("p"), "/from-a/p");
    m_B.m_AbsoluteResult = "/from-b/p";
    EXPECT_EQ(m_Chain.ToAbsolute("p"), "/from-b/p");
}

TEST_F(HandlerChainTest, EnumerateCollectsEveryChildAndReportsFalse)
{
    m_A.m_Paths["a1"] = false;
    m_B.m_Paths["b1"] = false;
    m_B.m_Paths["b2"] = true;
    FileEntryData entry = Entry("dir");
    FileSystemEntryInfoList list;
    int context = 0;
    // The result is false although both stubs return true and their entries are in the list, so a
    // caller has to look at the list itself.
    EXPECT_FALSE(m_Chain.Enumerate(entry, list, false, &context, 0));
    ASSERT_EQ(list.size(), 3u);
    // B contributes "b1" and "b2" in its map's order, which puts A's single entry at index 2.
    EXPECT_STREQ(list[0].path, "b1"); // newest child first
    EXPECT_STREQ(list[2].path, "a1");
}

TEST(HandlerChainEmptyTest, AnswersNothingButCloseAndToAbsolute)
{
    HandlerChain chain;
    FileEntryData entry;
    entry.SetPath("x");
    FileSystemEntryInfoList list;
    EngineString parent;
    EXPECT_FALSE(chain.Exists(entry));
    EXPECT_FALSE(chain.Open(entry, kFileOpenRead, 0));
    EXPECT_FALSE(chain.HandlesPath("x"));
    EXPECT_FALSE(chain.GetParentPath("a/b", parent));
    EXPECT_EQ(chain.LastPathComponent("a/b"), nullptr);
    EXPECT_TRUE(chain.GetModificationTime(entry).IsUnknown());
    EXPECT_EQ(chain.Reserved35(entry), std::make_pair(uint64_t(0), uint64_t(0)));
    // With no children to pass it to, a null context is accepted.
    EXPECT_FALSE(chain.Enumerate(entry, list, true, nullptr, 0));
    // Close reports success even though nothing was open, unlike the other operations on the empty
    // chain, which fail.
    EXPECT_TRUE(chain.Close(entry));
    EXPECT_EQ(chain.ToAbsolute("x"), "x");
    EXPECT_STREQ(chain.GetHandlerName(), "Chain");
}
