/*
 * Arranges a layout group's children in a grid of equal cells and reports the size that grid
 * needs. CalculateHorizontalInput must run first: it collects the children into m_LayoutChildren,
 * the list that the vertical input and both placement passes read. The horizontal pass only sets
 * anchors and cell size, and the vertical pass then positions the children on both axes, since a
 * cell's column and row both depend on how many fit each way. Property setters mark the group
 * dirty only on a real change.
 */
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kGridMenuPath[] = "Layout/Grid Layout Group";

// Shared by the enum and count setters, all of which store int32_t. An equal value returns early,
// so repeated sets do not trigger layout work.
template <class T> void SetGridProperty(GridLayoutGroup* self, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    LayoutGroup_SetDirty(self);
}

// A count loaded from a damaged file may be below 1; the setter never stores one.
int32_t FixedCount(GridLayoutGroup* self)
{
    return std::max(self->m_FixedCount, 1);
}

// The other side's count for n cells in lines of count; the 0.001 keeps exact quotients.
int32_t LinesFor(int32_t n, int32_t count)
{
    // For 7 cells in lines of 3, 2.333 - 0.001 rounds up to 3; for 6 cells, 2 - 0.001 rounds up to
    // 2, and a quotient that lands slightly above 2 through rounding still gives 2. No cells give
    // 0.
    return Mathf_CeilToInt(float(n) / float(count) - 0.001f);
}

// Cells that fit along one side; unbounded (everything on one line) when a cell and its
// gap take no room.
int32_t CellsThatFit(float size, float padding, float cell, float spacing)
{
    if (cell + spacing <= 0)
        return INT32_MAX;
    // One spacing is added to the room because n cells have only n - 1 gaps. With size 350,
    // padding 20, cell 100 and spacing 10, that is 340.001 / 110, so 3 cells. The 0.001 keeps a
    // cell that fits exactly from being lost to rounding.
    const double fit = std::floor(double(size - padding + spacing + 0.001f) / double(cell + spacing));
    // Written as a negated test so that NaN also ends up as 1. The result is never below 1, which
    // lets callers divide by it.
    if (!(fit >= 1))
        return 1;
    // The cap comes before the cast because converting a double outside the int32_t range is
    // undefined.
    return fit >= double(INT32_MAX) ? INT32_MAX : int32_t(fit);
}

// Takes 64-bit arguments to match CeilDivide; the result is narrowed after it has been brought
// within the bounds.
int32_t ClampCount(int64_t value, int64_t low, int64_t high)
{
    return int32_t(value < low ? low : value > high ? high : value);
}

// Works in 64 bits because d can be INT32_MAX when cells take no room, and n + d - 1 would
// overflow 32 bits. For 7 and 3 it gives 9 / 3 = 3. Expects n not negative and d above 0.
int64_t CeilDivide(int64_t n, int64_t d)
{
    return (n + d - 1) / d;
}

float HorizontalPadding(GridLayoutGroup* self)
{
    return float(RectOffset_get_horizontal(LayoutGroup_get_padding(self)));
}
float VerticalPadding(GridLayoutGroup* self)
{
    return float(RectOffset_get_vertical(LayoutGroup_get_padding(self)));
}

int32_t GridCornerValue(GridLayoutGroup* self)
{
    return self->m_FirstCorner;
}
// The int32_t wrappers registered with the runtime forward to the typed setters, so the change
// test and dirty mark apply there too.
void SetGridCornerValue(GridLayoutGroup* self, int32_t v)
{
    GridLayoutGroup_set_firstCorner(self, GridCorner(v));
}
int32_t GridAxisValue(GridLayoutGroup* self)
{
    return self->m_PrimaryAxis;
}
void SetGridAxisValue(GridLayoutGroup* self, int32_t v)
{
    GridLayoutGroup_set_primaryAxis(self, GridAxis(v));
}
int32_t GridConstraintValue(GridLayoutGroup* self)
{
    return self->m_Constraint;
}
void SetGridConstraintValue(GridLayoutGroup* self, int32_t v)
{
    GridLayoutGroup_set_constraint(self, GridConstraint(v));
}
void ApplyGridHorizontal(GridLayoutGroup* self)
{
    GridLayoutGroup_PlaceCellsAlongAxis(self, 0);
}
void ApplyGridVertical(GridLayoutGroup* self)
{
    GridLayoutGroup_PlaceCellsAlongAxis(self, 1);
}
} // namespace

// The base constructor runs first, then the grid's own defaults. The count of 2 has no effect
// while the constraint is Free.
void GridLayoutGroup_ctor(GridLayoutGroup* self)
{
    LayoutGroup_ctor(self);
    self->m_FirstCorner = int32_t(GridCorner::UpperLeft);
    self->m_PrimaryAxis = int32_t(GridAxis::Horizontal);
    self->m_CellSize = Vector2{100, 100};
    self->m_Spacing = Vector2{0, 0};
    self->m_Constraint = int32_t(GridConstraint::Free);
    self->m_FixedCount = 2;
}

GridCorner GridLayoutGroup_get_firstCorner(GridLayoutGroup* self)
{
    return GridCorner(self->m_FirstCorner);
}
void GridLayoutGroup_set_firstCorner(GridLayoutGroup* self, GridCorner value)
{
    SetGridProperty(self, self->m_FirstCorner, int32_t(value));
}
GridAxis GridLayoutGroup_get_primaryAxis(GridLayoutGroup* self)
{
    return GridAxis(self->m_PrimaryAxis);
}
void GridLayoutGroup_set_primaryAxis(GridLayoutGroup* self, GridAxis value)
{
    SetGridProperty(self, self->m_PrimaryAxis, int32_t(value));
}
Vector2 GridLayoutGroup_get_cellSize(GridLayoutGroup* self)
{
    return self->m_CellSize;
}
void GridLayoutGroup_set_cellSize(GridLayoutGroup* self, Vector2 value)
{
    // Exact components: Vector2's operator compares approximately.
    if (self->m_CellSize.x == value.x && self->m_CellSize.y == value.y)
        return;
    self->m_CellSize = value;
    LayoutGroup_SetDirty(self);
}
Vector2 GridLayoutGroup_get_spacing(GridLayoutGroup* self)
{
    return self->m_Spacing;
}
void GridLayoutGroup_set_spacing(GridLayoutGroup* self, Vector2 value)
{
    if (self->m_Spacing.x == value.x && self->m_Spacing.y == value.y)
        return;
    self->m_Spacing = value;
    LayoutGroup_SetDirty(self);
}
GridConstraint GridLayoutGroup_get_constraint(GridLayoutGroup* self)
{
    return GridConstraint(self->m_Constraint);
}
void GridLayoutGroup_set_constraint(GridLayoutGroup* self, GridConstraint value)
{
    SetGridProperty(self, self->m_Constraint, int32_t(value));
}
int32_t GridLayoutGroup_get_fixedCount(GridLayoutGroup* self)
{
    return self->m_FixedCount;
}
// Clamps before comparing, so setting 0 or a negative number on a grid that already has 1 counts
// as no change.
void GridLayoutGroup_set_fixedCount(GridLayoutGroup* self, int32_t value)
{
    SetGridProperty(self, self->m_FixedCount, std::max(value, 1));
}

// Reports the minimum and preferred width. With 10 children, cells 100 wide, spacing 10, padding
// 20 and no constraint, the minimum is one column, 20 + 110 - 10 = 120, and the preferred is four
// columns, 20 + 440 - 10 = 450.
void GridLayoutGroup_CalculateHorizontalInput(GridLayoutGroup* self)
{
    // Refreshes the child list that every later step of the pass relies on, so it has to come
    // before the count is read.
    LayoutGroup_CollectChildren(self);
    const int32_t n = self->m_LayoutChildren->size;
    int32_t minColumns, preferredColumns;
    switch (GridConstraint(self->m_Constraint))
    {
    case GridConstraint::FixedColumns:
        minColumns = preferredColumns = FixedCount(self);
        break;
    case GridConstraint::FixedRows:
        minColumns = preferredColumns = LinesFor(n, FixedCount(self));
        break;
    default:
        minColumns = 1;
        // Aims for a roughly square grid by count: 10 children have a root of about 3.16 and so
        // prefer 4 columns.
        preferredColumns = Mathf_CeilToInt(std::sqrt(float(n)));
        break;
    }
    const float pad = HorizontalPadding(self);
    const float step = self->m_CellSize.x + self->m_Spacing.x;
    // Each column adds a cell and a gap; one spacing is taken off because no gap follows the last
    // column.
    LayoutGroup_SetAxisLayoutSizes(self, pad + step * float(minColumns) - self->m_Spacing.x,
                                   pad + step * float(preferredColumns) - self->m_Spacing.x, -1, 0);
}

// Reports one height as both minimum and preferred, since the row count is settled by this point.
// Uses the children collected by the horizontal input.
void GridLayoutGroup_CalculateVerticalInput(GridLayoutGroup* self)
{
    const int32_t n = self->m_LayoutChildren->size;
    int32_t rows;
    switch (GridConstraint(self->m_Constraint))
    {
    case GridConstraint::FixedColumns:
        rows = LinesFor(n, FixedCount(self));
        break;
    case GridConstraint::FixedRows:
        rows = FixedCount(self);
        break;
    default:
    {
        // Without a constraint the rows follow from the rect's current width, so the width has to
        // be applied before this runs. Ten children in a width that holds 3 columns need 4 rows.
        const float width = RectTransform_get_rect(LayoutGroup_get_rectTransform(self)).m_Width;
        const int32_t columns =
            CellsThatFit(width, HorizontalPadding(self), self->m_CellSize.x, self->m_Spacing.x);
        rows = int32_t(CeilDivide(n, columns));
        break;
    }
    }
    const float s =
        VerticalPadding(self) + (self->m_CellSize.y + self->m_Spacing.y) * float(rows) - self->m_Spacing.y;
    LayoutGroup_SetAxisLayoutSizes(self, s, s, -1, 1);
}

// Axis 0 prepares the children and any other axis places them. Positions are left to the second
// pass because the free layout needs the rect's final width and height to count columns and rows.
void GridLayoutGroup_PlaceCellsAlongAxis(GridLayoutGroup* self, int32_t axis)
{
    QuarnList* children = self->m_LayoutChildren;
    const int32_t n = children->size;
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            RectTransform* child = QuarnListGet<RectTransform*>(children, i);
            if (!child)
                continue;
            // Both anchors sit at the same point, which makes sizeDelta the child's actual size
            // instead of an offset from a stretched area.
            RectTransform_set_anchorMin(child, Vector2{0, 1});
            RectTransform_set_anchorMax(child, Vector2{0, 1});
            RectTransform_set_sizeDelta(child, self->m_CellSize);
        }
        return;
    }
    // With no children the upper bounds below would be 0, under their lower bound of 1.
    if (n == 0)
        return;
    const Rect rect = RectTransform_get_rect(LayoutGroup_get_rectTransform(self));
    const Vector2 cell = self->m_CellSize, spacing = self->m_Spacing;
    int32_t countX, countY;
    switch (GridConstraint(self->m_Constraint))
    {
    case GridConstraint::FixedColumns:
        countX = FixedCount(self);
        countY = LinesFor(n, countX);
        break;
    case GridConstraint::FixedRows:
        countY = FixedCount(self);
        countX = LinesFor(n, countY);
        break;
    default:
        countX = CellsThatFit(rect.m_Width, HorizontalPadding(self), cell.x, spacing.x);
        countY = CellsThatFit(rect.m_Height, VerticalPadding(self), cell.y, spacing.y);
        break;
    }
    // The corner value packs two choices: the remainder by 2 selects mirrored columns, the
    // quotient mirrored rows. A value of 3 mirrors both.
    const int32_t cornerX = self->m_FirstCorner % 2;
    const int32_t cornerY = self->m_FirstCorner / 2;
    const bool horizontal = GridAxis(self->m_PrimaryAxis) == GridAxis::Horizontal;
    // perMain is how many cells go on a line before wrapping; actualX and actualY are the columns
    // and rows used to size and mirror the block. They differ when a line is not full: 3 children
    // with room for 5 columns keep perMain at 5 while actualX is 3.
    int32_t perMain, actualX, actualY;
    if (horizontal)
    {
        perMain = countX;
        actualX = ClampCount(countX, 1, n);
        actualY = ClampCount(countY, 1, CeilDivide(n, perMain));
    }
    else
    {
        perMain = countY;
        actualY = ClampCount(countY, 1, n);
        actualX = ClampCount(countX, 1, CeilDivide(n, perMain));
    }
    // A damaged count may leave a line without room: one cell each.
    perMain = std::max(perMain, 1);
    // Size of the cell block without padding: 3 columns of 100 with spacing 10 need 300 + 20 =
    // 320. The start offsets are worked out from this, so unused columns do not shift the block.
    const float requiredX = float(actualX) * cell.x + float(actualX - 1) * spacing.x;
    const float requiredY = float(actualY) * cell.y + float(actualY - 1) * spacing.y;
    const float startX = LayoutGroup_ContentStartOffset(self, 0, requiredX);
    const float startY = LayoutGroup_ContentStartOffset(self, 1, requiredY);
    for (int32_t i = 0; i < n; ++i)
    {
        // A horizontal primary axis fills a row before moving to the next, a vertical one fills a
        // column. With 3 per line, child 5 gets column 2 and row 1 in the first case, column 1 and
        // row 2 in the second.
        int32_t px = horizontal ? i % perMain : i / perMain;
        int32_t py = horizontal ? i / perMain : i % perMain;
        // Mirroring counts from the last used column, so with 3 columns index 2 becomes 0. Using
        // the room available instead of actualX would push the cells out of the block.
        if (cornerX == 1)
            px = actualX - 1 - px;
        if (cornerY == 1)
            py = actualY - 1 - py;
        RectTransform* child = QuarnListGet<RectTransform*>(children, i);
        // Both axes are placed in this one pass; column 2 with cell 100 and spacing 10 lies 220
        // past startX.
        LayoutGroup_PlaceChildOnAxis(self, child, 0, startX + (cell.x + spacing.x) * float(px), cell.x);
        LayoutGroup_PlaceChildOnAxis(self, child, 1, startY + (cell.y + spacing.y) * float(py), cell.y);
    }
}

// Derives from LayoutGroup and registers the four layout virtuals by the names the layout pass
// uses. Enum properties go through the int32_t wrappers, while the Vector2 and count accessors
// already have plain types and are registered directly.
void DeclareGridLayoutGroup(QuarnImage* image)
{
    using G = GridLayoutGroup;
    const uint32_t hidden = kQuarnFieldPrivate;
    QuarnDeclareClass<GridLayoutGroup>(image, "OrvexEngine.UI", "GridLayoutGroup")
        .Parent(QuarnClassOf<LayoutGroup>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kGridMenuPath>)
        .Field("m_FirstCorner", &G::m_FirstCorner, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_PrimaryAxis", &G::m_PrimaryAxis, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_CellSize", &G::m_CellSize, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Spacing", &G::m_Spacing, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Constraint", &G::m_Constraint, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_FixedCount", &G::m_FixedCount, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Method(".ctor", &GridLayoutGroup_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_firstCorner", &GridCornerValue)
        .Method("set_firstCorner", &SetGridCornerValue)
        .Method("get_primaryAxis", &GridAxisValue)
        .Method("set_primaryAxis", &SetGridAxisValue)
        .Method("get_cellSize", &GridLayoutGroup_get_cellSize)
        .Method("set_cellSize", &GridLayoutGroup_set_cellSize)
        .Method("get_spacing", &GridLayoutGroup_get_spacing)
        .Method("set_spacing", &GridLayoutGroup_set_spacing)
        .Method("get_constraint", &GridConstraintValue)
        .Method("set_constraint", &SetGridConstraintValue)
        .Method("get_fixedCount", &GridLayoutGroup_get_fixedCount)
        .Method("set_fixedCount", &GridLayoutGroup_set_fixedCount)
        .Virtual("CalculateHorizontalInput", &GridLayoutGroup_CalculateHorizontalInput)
        .Virtual("CalculateVerticalInput", &GridLayoutGroup_CalculateVerticalInput)
        .Virtual("ApplyHorizontalLayout", &ApplyGridHorizontal)
        .Virtual("ApplyVerticalLayout", &ApplyGridVertical)
        .Method("PlaceCellsAlongAxis", &GridLayoutGroup_PlaceCellsAlongAxis, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::UI
