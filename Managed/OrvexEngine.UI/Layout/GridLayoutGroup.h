#pragma once
// OrvexEngine.UI.GridLayoutGroup ("Layout/Grid Layout Group"): places its children in cells
// of one size, row by row or column by column from a chosen corner, with as many columns or
// rows as fit or as fixed.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"

namespace OrvexEngine::UI
{
enum class GridCorner : int32_t
{
    UpperLeft = 0,
    UpperRight = 1,
    LowerLeft = 2,
    LowerRight = 3,
};
enum class GridAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};
enum class GridConstraint : int32_t
{
    Free = 0,
    FixedColumns = 1,
    FixedRows = 2,
};

struct GridLayoutGroup : LayoutGroup
{
    int32_t m_FirstCorner; ///< a GridCorner
    int32_t m_PrimaryAxis; ///< a GridAxis: along which consecutive children go
    Vector2 m_CellSize;
    Vector2 m_Spacing;
    int32_t m_Constraint; ///< a GridConstraint
    int32_t m_FixedCount; ///< columns or rows for the fixed constraints
};

void GridLayoutGroup_ctor(GridLayoutGroup* self);
GridCorner GridLayoutGroup_get_firstCorner(GridLayoutGroup* self);
void GridLayoutGroup_set_firstCorner(GridLayoutGroup* self, GridCorner value);
GridAxis GridLayoutGroup_get_primaryAxis(GridLayoutGroup* self);
void GridLayoutGroup_set_primaryAxis(GridLayoutGroup* self, GridAxis value);
Vector2 GridLayoutGroup_get_cellSize(GridLayoutGroup* self);
void GridLayoutGroup_set_cellSize(GridLayoutGroup* self, Vector2 value);
Vector2 GridLayoutGroup_get_spacing(GridLayoutGroup* self);
void GridLayoutGroup_set_spacing(GridLayoutGroup* self, Vector2 value);
GridConstraint GridLayoutGroup_get_constraint(GridLayoutGroup* self);
void GridLayoutGroup_set_constraint(GridLayoutGroup* self, GridConstraint value);
int32_t GridLayoutGroup_get_fixedCount(GridLayoutGroup* self);
/// Values below 1 store 1.
void GridLayoutGroup_set_fixedCount(GridLayoutGroup* self, int32_t value);
void GridLayoutGroup_CalculateHorizontalInput(GridLayoutGroup* self);
void GridLayoutGroup_CalculateVerticalInput(GridLayoutGroup* self);
/// Axis 0 sizes every cell; axis 1 positions them on both axes.
void GridLayoutGroup_PlaceCellsAlongAxis(GridLayoutGroup* self, int32_t axis);

void DeclareGridLayoutGroup(QuarnImage* image);
} // namespace OrvexEngine::UI
