#pragma once
// What the stock character scripts share: vector arithmetic under its usual symbols (the
// scripts are mostly vector formulas), the message options, and the input axis and button
// names.
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace Game
{
inline constexpr int32_t kStockRequireReceiver = 0;
inline constexpr int32_t kStockDontRequireReceiver = 1;
inline constexpr float kStockDegToRad = 0.017453292f;

/// Whether the engine object is there (not null, not destroyed).
inline bool StockExists(OrvexEngine::Object* object)
{
    return OrvexEngine::Object_op_Implicit(object);
}

/// The input axes and the jump button the character scripts read.
QuarnString* StockHorizontalAxis();
QuarnString* StockVerticalAxis();
QuarnString* StockJumpButton();
/// Declares the names; once, before the scripts run.
void DeclareStockInputNames();

inline OrvexEngine::Vector3 operator+(OrvexEngine::Vector3 a, OrvexEngine::Vector3 b)
{
    return OrvexEngine::Vector3_op_Addition(a, b);
}
inline OrvexEngine::Vector3 operator-(OrvexEngine::Vector3 a, OrvexEngine::Vector3 b)
{
    return OrvexEngine::Vector3_op_Subtraction(a, b);
}
inline OrvexEngine::Vector3 operator-(OrvexEngine::Vector3 a)
{
    return OrvexEngine::Vector3_op_UnaryNegation(a);
}
inline OrvexEngine::Vector3 operator*(OrvexEngine::Vector3 a, float d)
{
    return OrvexEngine::Vector3_op_Multiply(a, d);
}
inline OrvexEngine::Vector3 operator*(float d, OrvexEngine::Vector3 a)
{
    return OrvexEngine::Vector3_op_Multiply(a, d);
}
inline OrvexEngine::Vector3 operator/(OrvexEngine::Vector3 a, float d)
{
    return OrvexEngine::Vector3_op_Division(a, d);
}
inline OrvexEngine::Vector3 operator*(OrvexEngine::Quaternion q, OrvexEngine::Vector3 v)
{
    return OrvexEngine::Quaternion_op_Multiply(q, v);
}
inline OrvexEngine::Quaternion operator*(OrvexEngine::Quaternion a, OrvexEngine::Quaternion b)
{
    return OrvexEngine::Quaternion_op_Multiply(a, b);
}
} // namespace Game
