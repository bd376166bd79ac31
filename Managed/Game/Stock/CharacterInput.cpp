/*
 * Hands out the strings for two input axes and the jump button, and shapes a stick deflection into
 * move input.
 */
#include "Managed/Game/Stock/CharacterInput.h"

#include <algorithm>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Stock/StockShared.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_Horizontal(GameLiterals::kAxisHorizontal);
QuarnStringLiteral s_Vertical(GameLiterals::kAxisVertical);
QuarnStringLiteral s_Jump(GameLiterals::kButtonJump);
} // namespace

QuarnString* StockHorizontalAxis()
{
    return s_Horizontal.Get();
}

QuarnString* StockVerticalAxis()
{
    return s_Vertical.Get();
}

QuarnString* StockJumpButton()
{
    return s_Jump.Get();
}

void DeclareStockInputNames()
{
    for (QuarnStringLiteral* literal : {&s_Horizontal, &s_Vertical, &s_Jump})
        literal->Declare();
}

M::Vector3 ShapeMoveInput(M::Vector3 d)
{
    // A zero vector has no length to divide by, so it goes back unchanged.
    if (M::Vector3_op_Equality(d, M::Vector3_get_zero()))
        return d;
    float length = M::Vector3_Magnitude(d);
    d = d / length;
    // A diagonal (1, 0, 1) is 1.41 long and comes out with length 1.
    length = std::min(1.0f, length);
    return d * (length * length);
}
} // namespace Game
