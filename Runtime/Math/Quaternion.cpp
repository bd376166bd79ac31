/*
 * Converts rotations between Euler angles, quaternions, directions and matrices, and interpolates
 * and measures them. One Euler function multiplies three half-angle quaternions in the requested
 * order; the other reads the angles back from rotation-matrix terms and wraps them. The look and
 * from-to forms build a 3x3 matrix and convert that. Quaternion inputs are expected to be unit
 * length, and no state is kept between calls.
 */
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"

namespace
{
const float kTwoPi = 6.2831855f;
// Slightly below zero, so rounding noise such as -0.00005 stays near 0 instead of jumping to
// almost 2pi.
const float kWrapLow = -9.9999997e-05f;
const float kWrapHigh = 6.2830853f;
const float kGimbalThreshold = 0.499999f;

float ClampedAsin(float v)
{
    // Rounding can push the argument just past 1, where asin would give NaN.
    double d = std::min(std::max(static_cast<double>(v), -1.0), 1.0);
    return static_cast<float>(std::asin(d));
}

float WrapAngle(float v)
{
    // A single turn is enough, as asin and atan2 results lie within -pi to pi: -1.5708 becomes
    // 4.7124.
    if (v < kWrapLow)
        return v + kTwoPi;
    if (v > kWrapHigh)
        return v - kTwoPi;
    return v;
}
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& radians, RotationOrder order)
{
    float sx = std::sin(radians.x * 0.5f), cx = std::cos(radians.x * 0.5f);
    float sy = std::sin(radians.y * 0.5f), cy = std::cos(radians.y * 0.5f);
    float sz = std::sin(radians.z * 0.5f), cz = std::cos(radians.z * 0.5f);
    Quaternionf qx(sx, 0.0f, 0.0f, cx);
    Quaternionf qy(0.0f, sy, 0.0f, cy);
    Quaternionf qz(0.0f, 0.0f, sz, cz);
    // The last-applied axis is on the left.
    switch (order)
    {
        case kOrderXYZ: return MultiplyQuaternions3(qz, qy, qx);
        case kOrderXZY: return MultiplyQuaternions3(qy, qz, qx);
        case kOrderYZX: return MultiplyQuaternions3(qx, qz, qy);
        case kOrderYXZ: return MultiplyQuaternions3(qz, qx, qy);
        case kOrderZXY: return MultiplyQuaternions3(qy, qx, qz);
        case kOrderZYX: return MultiplyQuaternions3(qx, qy, qz);
        default: return Quaternionf::Identity();
    }
}

// Each case takes the middle axis from an arcsine and the outer two from arctangents. Components
// enter in pairs, so q and -q give the same angles. The arcsine and the threshold test depend on
// the length of q: at length 2, s is four times too large.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;
    Vector3f e(0.0f, 0.0f, 0.0f);
    float s;
    switch (order)
    {
        case kOrderXYZ:
            s = xz - yw;
            e.y = -ClampedAsin(2.0f * s);
            // Near 90 degrees both arctangents lose their arguments to zero, so the else branch
            // fixes one outer angle at 0 and gives the remaining turn to the other. The other
            // orders do the same.
            if (std::fabs(s) < kGimbalThreshold)
            {
                e.x = std::atan2(2.0f * (yz + xw), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (xy + zw), ww + xx - yy - zz);
            }
            else
            {
                e.x = 0.0f;
                e.z = std::atan2((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw),
                                 (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw));
            }
            break;
        case kOrderXZY:
            s = xy + zw;
            e.z = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbalThreshold)
            {
                e.x = std::atan2(2.0f * (xw - yz), ww - xx + yy - zz);
                e.y = std::atan2(2.0f * (yw - xz), ww + xx - yy - zz);
            }
            else
            {
                e.x = 0.0f;
                e.y = std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw),
                                 (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
            }
            break;
        case kOrderYZX:
            s = xy - zw;
            e.z = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbalThreshold)
            {
                e.x = std::atan2(2.0f * (yz + xw), ww - xx + yy - zz);
                e.y = std::atan2(2.0f * (xz + yw), ww + xx - yy - zz);
            }
            else
            {
                e.y = 0.0f;
                e.x = std::atan2((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw),
                                 (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw));
            }
            break;
        case kOrderYXZ:
            s = yz + xw;
            e.x = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbalThreshold)
            {
                e.y = std::atan2(2.0f * (yw - xz), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (zw - xy), ww - xx + yy - zz);
            }
            else
            {
                e.y = 0.0f;
                e.z = std::atan2((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw),
                                 (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw));
            }
            break;
        case kOrderZXY:
            s = yz - xw;
            // For q = (0.7071, 0, 0, 0.7071), s is -0.5, so x is pi/2 and the else branch gives z
            // = 0 and y = atan2(0, 0.25) = 0.
            e.x = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbalThreshold)
            {
                e.y = std::atan2(2.0f * (xz + yw), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (xy + zw), ww - xx + yy - zz);
            }
            else
            {
                e.z = 0.0f;
                e.y = std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw),
                                 (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
            }
            break;
        case kOrderZYX:
            s = xz + yw;
            e.y = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbalThreshold)
            {
                e.x = std::atan2(2.0f * (xw - yz), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (zw - xy), ww + xx - yy - zz);
            }
            else
            {
                e.z = 0.0f;
                e.x = std::atan2((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw),
                                 (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw));
            }
            break;
        default:
            return e;
    }
    e.x = WrapAngle(e.x);
    e.y = WrapAngle(e.y);
    e.z = WrapAngle(e.z);
    return e;
}

Quaternionf SlerpQuaternion(const Quaternionf& a, const Quaternionf& inB, float t)
{
    Quaternionf b = inB;
    float d = Dot(a, b);
    // b and -b are the same rotation; the flip takes the shorter arc, so t = 1 may return -inB.
    if (d < 0.0f)
    {
        d = -d;
        b = -b;
    }
    // Below 0.95 the sine stays above 0.31 and can be divided by; closer inputs take a normalised
    // straight line instead. With d = 0.5 and t = 0.5 both weights are 0.5 * 1.1547 = 0.577.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float invSin = 1.0f / std::sin(angle);
        return (b * std::sin(angle * t) + a * std::sin((1.0f - t) * angle)) * invSin;
    }
    return Normalize(a + (b - a) * t);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    // The absolute value treats q and -q as one rotation, and the minimum keeps acos from
    // returning NaN after rounding. A dot of 0.7071 gives 2 * 0.7854 = pi/2.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}

bool QuaternionFromLookDirection(const Vector3f& view, const Vector3f& up, Quaternionf& q)
{
    Matrix3x3f m;
    if (!LookBasisFromDirection(view, up, m))
        return false;
    q = RotationMatrixToQuaternion(m);
    return true;
}

Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    // Has to come before the divisions below, which a zero vector would turn into NaN.
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::Identity();
    Matrix3x3f m;
    m.SetRotationFromTo(from / fromLength, to / toLength);
    return RotationMatrixToQuaternion(m);
}
