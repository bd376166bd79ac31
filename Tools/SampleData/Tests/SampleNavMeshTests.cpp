/*
 * Checks that BakeSampleNavMesh refuses bad field lines with an exact message and leaves the
 * NavMeshData without tiles. The fixture prepares the object statics and registers the class
 * before a test makes its objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Testing/ProducedObjectsTest.h"
#include "Tools/SampleData/SampleNavMesh.h"

namespace
{
class SampleNavMeshTest : public ProducedObjectsTest
{
protected:
    void SetUp() override
    {
        InitializeObjectStatics();
        if (!Object::GetClassRTTI(ClassID(NavMeshData)))
        {
            RegisterClass_NavMeshData();
            Object::BuildDerivationTable();
        }
    }
};

// The one message shared by all malformed bake lines; the tests put the line number in front.
const char* const kLineForm =
    "a NavMeshData takes one line, bake = ROOT radius R height H climb C slope S cell CS tile T";
} // namespace

TEST_F(SampleNavMeshTest, BadLinesAreRefusedWithTheirLine)
{
    struct Case
    {
        std::vector<SampleFieldLine> fields;
        std::string error;
    };
    const std::string settings = " radius 0.5 height 2 climb 0.4 slope 45 cell 0.1 tile 64";
    // The malformed rows lack the root, lack the tile, swap two settings, spell a number as a word
    // or give a fractional tile. The last row is well formed, with a root name of two words, so it
    // gets past parsing and fails at the lookup. A missing bake line has no number to report.
    const Case cases[] = {
        {{{"m_Name", "Arena NavMesh", 2}}, "a NavMeshData needs a bake line"},
        {{{"m_Unknown", "1", 3}}, "line 3: a NavMeshData takes m_Name and one bake line"},
        {{{"bake", "radius 0.5 height 2 climb 0.4 slope 45 cell 0.1 tile 64", 4}}, "line 4: " + std::string(kLineForm)},
        {{{"bake", "Arena radius 0.5 height 2 climb 0.4 slope 45 cell 0.1", 4}}, "line 4: " + std::string(kLineForm)},
        {{{"bake", "Arena height 2 radius 0.5 climb 0.4 slope 45 cell 0.1 tile 64", 5}}, "line 5: " + std::string(kLineForm)},
        {{{"bake", "Arena radius half height 2 climb 0.4 slope 45 cell 0.1 tile 64", 6}}, "line 6: " + std::string(kLineForm)},
        {{{"bake", "Arena radius 0.5 height 2 climb 0.4 slope 45 cell 0.1 tile 64.5", 7}}, "line 7: " + std::string(kLineForm)},
        {{{"bake", "Chase Arena" + settings, 8}}, "line 8: no GameObject 'Chase Arena' with a Transform in the file"},
    };
    for (const Case& c : cases)
    {
        // A new object per row, so tiles left by one row can't affect the emptiness check of
        // another.
        NavMeshData& data = Make<NavMeshData>();
        std::string error;
        // The empty third argument offers no objects, so no root can be found.
        EXPECT_FALSE(BakeSampleNavMesh(data, c.fields, {}, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(data.GetNavMeshTiles().empty());
    }
}
