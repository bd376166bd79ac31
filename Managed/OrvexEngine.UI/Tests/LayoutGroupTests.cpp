// The grid and horizontal groups over real rect transforms after one canvas update: cell
// counts, corners and start axes, the horizontal line's sharing of space, exclusion and
// overflow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/HorizontalLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/GameObject.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

/// A child's offset from its parent's left and top edges, and its size.
struct Placed
{
    float left, top, width, height;
};

class LayoutGroupTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        Frame();
    }
    // Turns the pivot's position, with y upwards, into offsets of the left and top edges. A 100 x
    // 100 child with its pivot in the middle at (150, -50) gives left 150 - 50 = 100 and top 50 -
    // 50 = 0. The result is measured from the parent's corner only when the child's anchors are at
    // the parent's top left.
    static Placed PlacedOf(GameObject& child)
    {
        M::RectTransform* rect = RectOf(child);
        const M::Rect r = M::RectTransform_get_rect(rect);
        const M::Vector2 p = M::RectTransform_get_anchoredPosition(rect);
        const M::Vector2 pivot = M::RectTransform_get_pivot(rect);
        return {p.x - r.m_Width * pivot.x, -p.y - r.m_Height * (1 - pivot.y), r.m_Width, r.m_Height};
    }
    /// A group object of the size under a plain root, with count children of 10 x 10.
    GameObject& MakeGroupObject(float width, float height, int count)
    {
        GameObject& root = MakeUIObject("Root", 1000, 1000);
        GameObject& group = MakeUIObject("Group", width, height, &root);
        children.clear();
        for (int i = 0; i < count; ++i)
            children.push_back(&MakeUIObject(("Child" + std::to_string(i)).c_str(), 10, 10, &group));
        return group;
    }
    UI::GridLayoutGroup* MakeGrid(float width, float height, int count)
    {
        // Tests write the grid's fields directly after this and before the next Frame, which does
        // the first layout. Once a frame has run, a direct write marks nothing, and a setter or
        // LayoutGroup_SetDirty is needed.
        return Wrapper<UI::GridLayoutGroup>(
            AddToolkitComponent(MakeGroupObject(width, height, count), QuarnClassOf<UI::GridLayoutGroup>));
    }
    UI::HorizontalLayoutGroup* MakeRow(float width, float height,
                                       const std::vector<std::pair<float, float>>& sizes)
    {
        GameObject& go = MakeGroupObject(width, height, int(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            auto* e = Wrapper<UI::LayoutElement>(
                AddToolkitComponent(*children[i], QuarnClassOf<UI::LayoutElement>));
            e->m_MinWidth = sizes[i].first;
            e->m_PreferredWidth = sizes[i].second;
            e->m_PreferredHeight = 20;
            elements.push_back(e);
        }
        return Wrapper<UI::HorizontalLayoutGroup>(
            AddToolkitComponent(go, QuarnClassOf<UI::HorizontalLayoutGroup>));
    }

    std::vector<GameObject*> children;
    // Grows with each MakeRow and is not emptied, unlike children, so elements[i] goes with
    // children[i] only for the first row of a test.
    std::vector<UI::LayoutElement*> elements;
};

TEST_F(LayoutGroupTest, GridCellCountsFollowTheConstraint)
{
    struct Case
    {
        const char* name;
        UI::GridConstraint constraint;
        int fixedCount, children;
        float width;
        int columns, rows; // cells used
    };
    // Cells are 100 wide by default. Free: 250 holds two columns, so five children need ceil(5 /
    // 2) = 3 rows. Fixed rows 2: five children need 3 columns, four need exactly 2. Fixed columns
    // 3: seven children need ceil(7 / 3) = 3 rows. A width of 40 holds no whole cell, yet one
    // column is kept.
    const Case cases[] = {
        {"free: two fit in 250", UI::GridConstraint::Free, 2, 5, 250, 2, 3},
        {"fixed rows 2, five children", UI::GridConstraint::FixedRows, 2, 5, 1000, 3, 2},
        {"fixed rows 2, four children: exact", UI::GridConstraint::FixedRows, 2, 4, 1000, 2, 2},
        {"fixed columns 3, seven children", UI::GridConstraint::FixedColumns, 3, 7, 1000, 3, 3},
        {"free: narrower than a cell keeps one column", UI::GridConstraint::Free, 2, 3, 40, 1, 3},
    };
    for (const Case& c : cases)
    {
        UI::GridLayoutGroup* grid = MakeGrid(c.width, 1000, c.children);
        grid->m_Constraint = int32_t(c.constraint);
        grid->m_FixedCount = c.fixedCount;
        Frame();
        float maxLeft = 0, maxTop = 0;
        for (GameObject* child : children)
        {
            const Placed p = PlacedOf(*child);
            EXPECT_FLOAT_EQ(p.width, 100) << c.name;
            EXPECT_FLOAT_EQ(p.height, 100) << c.name;
            maxLeft = std::max(maxLeft, p.left);
            maxTop = std::max(maxTop, p.top);
        }
        // With no spacing or padding the last of n columns starts at 100 * (n - 1), so the
        // farthest left offset gives the column count: 200 means three. The rows are read from the
        // tops in the same way.
        EXPECT_FLOAT_EQ(maxLeft, 100.0f * float(c.columns - 1)) << c.name;
        EXPECT_FLOAT_EQ(maxTop, 100.0f * float(c.rows - 1)) << c.name;
    }
    // The vertical input of a free grid counts rows from the columns that fit.
    UI::GridLayoutGroup* grid = MakeGrid(250, 1000, 5);
    Frame();
    EXPECT_FLOAT_EQ(grid->m_SumPreferred.y, 300);
    EXPECT_FLOAT_EQ(grid->m_SumPreferred.x, 300) << "ceil(sqrt 5) columns preferred";
    EXPECT_FLOAT_EQ(grid->m_SumMin.x, 100);
    EXPECT_FLOAT_EQ(grid->m_SumFlexible.x, -1);
}

TEST_F(LayoutGroupTest, GridCornersAndStartAxisOrderTheCells)
{
    struct Case
    {
        UI::GridCorner corner;
        UI::GridAxis axis;
        std::vector<std::pair<float, float>> cells; // left, top of children 0..2 in a 2 x 2 grid
    };
    // The corner gives child 0 its cell and the direction of both steps; the axis says which step
    // comes first. LowerRight with Horizontal starts at (100, 100), goes left to (0, 100), then up
    // a row to (100, 0). UpperRight with Vertical starts at (100, 0), goes down to (100, 100),
    // then left a column to (0, 0).
    const Case cases[] = {
        {UI::GridCorner::UpperLeft, UI::GridAxis::Horizontal, {{0, 0}, {100, 0}, {0, 100}}},
        {UI::GridCorner::LowerRight, UI::GridAxis::Horizontal, {{100, 100}, {0, 100}, {100, 0}}},
        {UI::GridCorner::UpperRight, UI::GridAxis::Vertical, {{100, 0}, {100, 100}, {0, 0}}},
        {UI::GridCorner::LowerLeft, UI::GridAxis::Vertical, {{0, 100}, {0, 0}, {100, 100}}},
    };
    for (const Case& c : cases)
    {
        UI::GridLayoutGroup* grid = MakeGrid(200, 200, 4);
        grid->m_FirstCorner = int32_t(c.corner);
        grid->m_PrimaryAxis = int32_t(c.axis);
        Frame();
        for (size_t i = 0; i < c.cells.size(); ++i)
        {
            EXPECT_FLOAT_EQ(PlacedOf(*children[i]).left, c.cells[i].first) << int(c.corner) << " child " << i;
            EXPECT_FLOAT_EQ(PlacedOf(*children[i]).top, c.cells[i].second) << int(c.corner) << " child " << i;
        }
    }
}

TEST_F(LayoutGroupTest, TheWholeGridIsAlignedAndCountsStayInRange)
{
    // Three cells of 100 with spacing 10 in 500 x 300, centred: 320 wide, 100 high.
    UI::GridLayoutGroup* grid = MakeGrid(500, 300, 3);
    grid->m_Spacing = M::Vector2{10, 10};
    grid->m_ChildAlignment = int32_t(UI::TextAnchor::MiddleCenter);
    Frame();
    // (500 - 320) / 2 = 90 and (300 - 100) / 2 = 100. The block that is centred has the three
    // columns in use, though four would fit in 500. Child 2 is two steps of 110 further on, at
    // 310.
    EXPECT_FLOAT_EQ(PlacedOf(*children[0]).left, 90);
    EXPECT_FLOAT_EQ(PlacedOf(*children[0]).top, 100);
    EXPECT_FLOAT_EQ(PlacedOf(*children[2]).left, 310);

    // A cell and its gap taking no room put everything on one line.
    grid = MakeGrid(200, 200, 3);
    grid->m_CellSize = M::Vector2{10, 10};
    // A cell of 10 and a gap of -10 make a step of 0, by which the width cannot be divided to find
    // how many columns fit. The column count must then be without limit, so the three children
    // share one row.
    grid->m_Spacing = M::Vector2{-10, 0};
    Frame();
    for (GameObject* child : children)
        EXPECT_FLOAT_EQ(PlacedOf(*child).top, 0);
    EXPECT_FLOAT_EQ(grid->m_SumPreferred.y, 10) << "one row";

    // fixedCount never goes below 1 through the setter, nor in use when loaded so.
    UI::GridLayoutGroup_set_fixedCount(grid, 0);
    EXPECT_EQ(grid->m_FixedCount, 1);
    UI::GridLayoutGroup_set_fixedCount(grid, -4);
    EXPECT_EQ(UI::GridLayoutGroup_get_fixedCount(grid), 1);
    grid->m_FixedCount = 0;
    grid->m_Constraint = int32_t(UI::GridConstraint::FixedRows);
    // The gap of -10 would put the columns on top of each other. With a gap of 0, the stored count
    // of 0, used as 1 row, shows as three columns 10 apart, with child 2 at 20.
    grid->m_Spacing = M::Vector2{0, 0};
    Frame();
    UI::LayoutGroup_SetDirty(grid);
    Frame();
    EXPECT_FLOAT_EQ(PlacedOf(*children[2]).left, 20) << "one row of three";
}

TEST_F(LayoutGroupTest, GridDefaultsAndSettersMarkOnlyOnChange)
{
    UI::GridLayoutGroup* grid = MakeGrid(200, 200, 1);
    EXPECT_EQ(UI::GridLayoutGroup_get_firstCorner(grid), UI::GridCorner::UpperLeft);
    EXPECT_EQ(UI::GridLayoutGroup_get_primaryAxis(grid), UI::GridAxis::Horizontal);
    EXPECT_FLOAT_EQ(grid->m_CellSize.x, 100);
    EXPECT_FLOAT_EQ(grid->m_CellSize.y, 100);
    EXPECT_EQ(UI::GridLayoutGroup_get_constraint(grid), UI::GridConstraint::Free);
    EXPECT_EQ(grid->m_FixedCount, 2);
    // Empties the layout queue, so that the counts below come from the setters alone. Writing the
    // values already held queues nothing; the new cell size queues one rebuild.
    Frame();
    auto* queue = UI::CanvasRebuildRegistry_get_instance()->m_LayoutRebuildQueue;
    UI::GridLayoutGroup_set_cellSize(grid, M::Vector2{100, 100});
    UI::GridLayoutGroup_set_fixedCount(grid, 2);
    EXPECT_EQ(UI::IndexedCollection_get_Count(queue), 0);
    UI::GridLayoutGroup_set_cellSize(grid, M::Vector2{50, 60});
    EXPECT_EQ(UI::IndexedCollection_get_Count(queue), 1);
    Frame();
    EXPECT_FLOAT_EQ(PlacedOf(*children[0]).width, 50);
    EXPECT_FLOAT_EQ(PlacedOf(*children[0]).height, 60);
}

TEST_F(LayoutGroupTest, ARowSharesSpaceBetweenMinimumPreferredAndFlexible)
{
    struct Case
    {
        const char* name;
        float width;
        bool expand;
        std::vector<std::pair<float, float>> sizes; // min, preferred width
        std::vector<float> lefts, widths;
    };
    // In order: 100 to spare around two children of 100 starts them at 50. With expand that 100
    // goes to the children, 50 each. Minimum 60 and preferred 140 in a width of 100 give (100 -
    // 60) / (140 - 60) = 0.5, so the widths are 70 and 30. In a width of 50 the minimums 40 and 20
    // are kept and run 10 past the right edge.
    const Case cases[] = {
        {"expand off, upper centre: centred", 300, false, {{100, 100}, {100, 100}}, {50, 150}, {100, 100}},
        {"expand on: flexible 1 each", 300, true, {{100, 100}, {100, 100}}, {0, 150}, {150, 150}},
        {"halfway between minimum and preferred", 100, false, {{40, 100}, {20, 40}}, {0, 70}, {70, 30}},
        {"smaller than the minimum: overflow", 50, true, {{40, 100}, {20, 40}}, {0, 40}, {40, 20}},
    };
    for (const Case& c : cases)
    {
        UI::HorizontalLayoutGroup* row = MakeRow(c.width, 100, c.sizes);
        row->m_ChildAlignment = int32_t(UI::TextAnchor::TopCenter);
        row->m_ExpandChildWidth = c.expand;
        row->m_ExpandChildHeight = false;
        Frame();
        for (size_t i = 0; i < c.sizes.size(); ++i)
        {
            EXPECT_FLOAT_EQ(PlacedOf(*children[i]).left, c.lefts[i]) << c.name << " child " << i;
            EXPECT_FLOAT_EQ(PlacedOf(*children[i]).width, c.widths[i]) << c.name << " child " << i;
            // Across the row: the preferred height without expand, from the top.
            EXPECT_FLOAT_EQ(PlacedOf(*children[i]).height, 20) << c.name;
            EXPECT_FLOAT_EQ(PlacedOf(*children[i]).top, 0) << c.name;
        }
    }
}

TEST_F(LayoutGroupTest, RowDefaultsSpacingPaddingAndTheCrossAxis)
{
    UI::HorizontalLayoutGroup* row = MakeRow(400, 100, {{10, 50}, {10, 50}, {10, 50}});
    EXPECT_TRUE(row->m_ExpandChildWidth);
    EXPECT_TRUE(row->m_ExpandChildHeight);
    // The getter hands out the group's own padding object, so the edits below reach the layout
    // without being set back.
    M::RectOffset* padding = UI::LayoutGroup_get_padding(row);
    M::RectOffset_set_left(padding, 40);
    M::RectOffset_set_bottom(padding, 16);
    row->m_Spacing = 8;
    row->m_ExpandChildWidth = false;
    row->m_ChildAlignment = int32_t(UI::TextAnchor::BottomLeft);
    Frame();
    // The left padding of 40, then steps of 50 preferred width + 8 spacing.
    const float lefts[] = {40, 98, 156};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(PlacedOf(*children[size_t(i)]).left, lefts[i]) << i;
        // Expanded across: the inner height, clamped to the whole height.
        EXPECT_FLOAT_EQ(PlacedOf(*children[size_t(i)]).height, 84) << i;
        EXPECT_FLOAT_EQ(PlacedOf(*children[size_t(i)]).top, 0) << i;
    }
    // The 16 here is two gaps of 8 between three children; in the height below it is the bottom
    // padding, which has the same value.
    EXPECT_FLOAT_EQ(row->m_SumMin.x, 40 + 30 + 16);
    EXPECT_FLOAT_EQ(row->m_SumPreferred.x, 40 + 150 + 16);
    EXPECT_FLOAT_EQ(row->m_SumPreferred.y, 20 + 16);
}

TEST_F(LayoutGroupTest, AnExcludedChildIsNeitherSizedNorMoved)
{
    UI::HorizontalLayoutGroup* row = MakeRow(300, 100, {{100, 100}, {100, 100}, {100, 100}});
    row->m_ExpandChildWidth = false;
    elements[0]->m_IgnoreLayout = true;
    // This position and the size of 10 from MakeGroupObject both differ from what the row would
    // give, so a layout that touched the child would show.
    M::RectTransform_set_anchoredPosition(RectOf(*children[0]), M::Vector2{7, -9});
    M::GameObject_SetActive(Wrapper<M::GameObject>(*children[2]), false);
    Frame();
    const Placed kept = PlacedOf(*children[0]);
    EXPECT_FLOAT_EQ(kept.width, 10);
    EXPECT_FLOAT_EQ(M::RectTransform_get_anchoredPosition(RectOf(*children[0])).x, 7);
    EXPECT_FLOAT_EQ(PlacedOf(*children[1]).left, 0) << "the first that takes part";
    // Child 0 is ignored and child 2 is inactive, so child 1 alone counts towards the width.
    EXPECT_FLOAT_EQ(row->m_SumPreferred.x, 100);

    // A grid leaves it out the same way.
    UI::GridLayoutGroup* grid = MakeGrid(300, 300, 2);
    // MakeGrid filled children with new objects, so this one has no layout element until it gets
    // one here.
    auto* e = Wrapper<UI::LayoutElement>(AddToolkitComponent(*children[0], QuarnClassOf<UI::LayoutElement>));
    e->m_IgnoreLayout = true;
    UI::LayoutGroup_SetDirty(grid);
    Frame();
    EXPECT_FLOAT_EQ(PlacedOf(*children[0]).width, 10);
    EXPECT_FLOAT_EQ(PlacedOf(*children[1]).left, 0);
}
} // namespace
