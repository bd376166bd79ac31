#pragma once
// BezierPathGizmo: draws, in the engine's editor, the smooth curve through its first five
// control points, closed back to the first when asked.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct BezierPathGizmo : OrvexEngine::MonoBehaviour
{
    QuarnArray* controlPoints; ///< Transform[]
    QuarnArray* curvePoints;   ///< Vector3[5]
    bool closedPath;
};

inline constexpr int32_t kBezierCurvePoints = 5;
inline constexpr float kBezierGizmoSmoothness = 10;

/// RoundToInt(max(smoothness, 1)) x n points of the Bezier curve of the points, t from 0 to 1.
QuarnArray* BezierPathGizmo_SmoothCurve(QuarnArray* points, float smoothness);
void BezierPathGizmo_OnDrawGizmos(BezierPathGizmo* self);
void DeclareBezierPathGizmo(QuarnImage* image);
} // namespace Game
