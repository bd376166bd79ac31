#pragma once
// The internal calls of the engine API's math: OrvexEngine.Vector3, Quaternion, Matrix4x4
// and Bounds (operands by address, the result through the last pointer, the engine's math
// functions with the clamps and fallbacks the managed types rely on), LayerMask's layer
// lookup and Random's draws from the shared generator. None raises.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"

/// t clamped into [0, 1].
void Vector3_CUSTOM_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out);
void Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target,
                                                float maxRadiansDelta, float maxMagnitudeDelta,
                                                Vector3f* out);

/// The identity when either vector is shorter than 1e-5.
void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to,
                                                    Quaternionf* out);
/// The look basis; failing that the turn from (0, 0, 1) to forward; a forward shorter than
/// 1e-5 logs and gives the identity.
void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards,
                                                  Quaternionf* out);
/// The conjugate; the input is not normalised.
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* out);
/// Radians in rotation order 4, each wrapped into [-1e-4, 2pi - 1e-4]; a quaternion shorter
/// than 1e-5 counts as the identity.
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* out);
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out);

/// The zero matrix and false for a singular matrix.
bool Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* out);
void Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point,
                                                          Vector3f* out);

/// -1 for a name no layer has, the empty name included.
int32_t LayerMask_CUSTOM_NameToLayer(ScriptingStringArg layerName);

float Random_CUSTOM_Range(float min, float max);
int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max);
