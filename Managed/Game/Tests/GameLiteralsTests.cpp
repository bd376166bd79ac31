// The literal table's lookups: every name once, found by name with its value, and the
// settled values the game's data and scripts share.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Managed/Game/GameLiterals.h"

namespace
{
// Walks the whole table, so a new entry is covered without touching this test.
TEST(GameLiterals, EachNameOnceAndFoundWithItsValue)
{
    std::set<std::string> names;
    for (const GameLiterals::Entry& entry : GameLiterals::kTable)
    {
        // insert reports false in second for a name already in the set, which is how a duplicate
        // shows up.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_STREQ(GameLiterals::Find(entry.name), entry.value) << entry.name;
        EXPECT_NE(*entry.value, '\0') << entry.name;
    }
    // Also ties kCount to the table: a count out of step with the distinct names fails here.
    EXPECT_EQ(names.size(), GameLiterals::kCount);
    EXPECT_EQ(GameLiterals::Find("NoSuchLiteral"), nullptr);
    EXPECT_EQ(GameLiterals::Find(""), nullptr);
    struct Settled
    {
        const char* name;
        const char* value;
    };
    // Only names must be unique; TagEdit and ModeEdit both hold "edit", and the layer number is
    // the text "4".
    for (const Settled& s : {Settled{"TagEdit", "edit"}, Settled{"ModeEdit", "edit"}, Settled{"LayerWater", "4"},
                             Settled{"LayerIgnoreRaycastName", "Ignore Raycast"}, Settled{"Command8", "Command8"},
                             Settled{"RelayCommand4", "RelayCommand4"}, Settled{"BuildFolder", "/Builds"},
                             Settled{"DefaultBuildName", "My build"}, Settled{"NameRotorB", "RotorB"}})
        EXPECT_STREQ(GameLiterals::Find(s.name), s.value) << s.name;
}
} // namespace
