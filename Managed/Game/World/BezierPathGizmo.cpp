/*
 * Evaluates a Bezier curve through repeated interpolation and draws it as a chain of gizmo lines.
 * On each draw, the positions of the control transforms are copied into curvePoints, an array the
 * constructor allocates once and later draws reuse. SmoothCurve turns that array into a new,
 * denser one, and neighbouring entries of the result are joined. SmoothCurve keeps no state of its
 * own and is also declared as a static method, so it can be used without a component.
 */
#include "Managed/Game/World/BezierPathGizmo.h"

#include <algorithm>
#include <vector>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Gizmos.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnException.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnClass* Vector3Array()
{
    return quarn_array_class(QuarnClassOf<M::Vector3>, 1);
}

// Gives a reference into the array's storage, so it serves for reading and writing. T has to be
// the array's real element type, since its size sets the stride.
template <class T> T& At(QuarnArray* array, int32_t i)
{
    return *static_cast<T*>(quarn_array_element_address(array, int32_t(sizeof(T)), i));
}

void BezierPathGizmo_ctor(BezierPathGizmo* self)
{
    self->curvePoints = quarn_array_new(QuarnClassOf<M::Vector3>, kBezierCurvePoints);
}
} // namespace

QuarnArray* BezierPathGizmo_SmoothCurve(QuarnArray* points, float smoothness)
{
    if (!points)
        quarn_throw_null_reference();
    const int32_t n = int32_t(quarn_array_length(points));
    // The floor of 1 yields at least one curve point per input point. The gizmo's smoothness of 10
    // with five points gives 50; an empty input gives 0 and an empty curve.
    const int32_t m = M::Mathf_RoundToInt(std::max(smoothness, 1.0f)) * n;
    QuarnArray* curve = quarn_array_new(QuarnClassOf<M::Vector3>, m);
    std::vector<M::Vector3> work(static_cast<size_t>(n));
    for (int32_t i = 0; i < m; ++i)
    {
        // A single-point curve would divide 0 by 0 here, hence the special case. Otherwise the
        // last i gives exactly t = 1, the final input point.
        const float t = m == 1 ? 0.0f : float(i) / float(m - 1);
        for (int32_t j = 0; j < n; ++j)
            work[size_t(j)] = At<M::Vector3>(points, j);
        // De Casteljau's scheme: each pass blends neighbours and leaves one value fewer, until
        // work[0] is the curve point. Going upward in j is what allows working in place, as entry
        // j + 1 still holds the previous pass's value. For 0, 4, 4 at t = 0.5 the passes give 2, 4
        // and then 3.
        for (int32_t count = n - 1; count > 0; --count)
            for (int32_t j = 0; j < count; ++j)
                work[size_t(j)] = M::Vector3_op_Addition(M::Vector3_op_Multiply(work[size_t(j)], 1 - t),
                                                         M::Vector3_op_Multiply(work[size_t(j) + 1], t));
        At<M::Vector3>(curve, i) = work[0];
    }
    return curve;
}

void BezierPathGizmo_OnDrawGizmos(BezierPathGizmo* self)
{
    if (!self->controlPoints || !self->curvePoints)
        quarn_throw_null_reference();
    // Only the first five control points fit the curve's points; the rest are not drawn.
    const int32_t controls = int32_t(quarn_array_length(self->controlPoints));
    const int32_t copied = std::min(controls, int32_t(quarn_array_length(self->curvePoints)));
    for (int32_t i = 0; i < copied; ++i)
    {
        M::Transform* point = At<M::Transform*>(self->controlPoints, i);
        // An empty or destroyed control point raises a null reference instead of being skipped.
        if (!M::Object_op_Implicit(point))
            quarn_throw_null_reference();
        At<M::Vector3>(self->curvePoints, i) = M::Transform_get_position(point);
    }
    QuarnArray* curve = BezierPathGizmo_SmoothCurve(self->curvePoints, kBezierGizmoSmoothness);
    M::Gizmos_set_color(M::Color{0, 0, 1, 0.5f});
    const int32_t m = int32_t(quarn_array_length(curve));
    for (int32_t i = 0; i + 1 < m; ++i)
        M::Gizmos_DrawLine(At<M::Vector3>(curve, i), At<M::Vector3>(curve, i + 1));
    // The curve starts at curvePoints[0], where t = 0, so this line joins its end to its start.
    if (self->closedPath && m > 0 && controls > 0)
        M::Gizmos_DrawLine(At<M::Vector3>(curve, m - 1), At<M::Vector3>(self->curvePoints, 0));
}

void DeclareBezierPathGizmo(QuarnImage* image)
{
    QuarnDeclareClass<BezierPathGizmo>(image, "", "BezierPathGizmo")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("controlPoints", QUARN_OFFSETOF(BezierPathGizmo, controlPoints),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Transform>, 1)))
        .Field("curvePoints", QUARN_OFFSETOF(BezierPathGizmo, curvePoints), QuarnTypeRefOfClass(Vector3Array()))
        .Field("closedPath", &BezierPathGizmo::closedPath)
        .Method(".ctor", &BezierPathGizmo_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .StaticMethod("SmoothCurve", &BezierPathGizmo_SmoothCurve)
        .Method("OnDrawGizmos", &BezierPathGizmo_OnDrawGizmos, kQuarnMethodPrivate);
}
} // namespace Game
