#pragma once
// The native side of the 2D physics internal calls, and the managed 2D records native code
// builds: RaycastHit2D, ContactPoint2D and Collision2D.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ContactRecord2D;
struct RaycastHit2D;

/// The three managed classes; looked up on the first request and again after every assembly
/// load, forgotten before an unload.
struct Physics2DScriptingClasses
{
    ScriptingClassPtr collision2D = nullptr;
    ScriptingClassPtr contactPoint2D = nullptr; ///< optional
    ScriptingClassPtr raycastHit2D = nullptr;   ///< optional
};
const Physics2DScriptingClasses& GetPhysics2DScriptingClasses();

/// The managed Collision2D of a record, as its receiver sees it.
ScriptingObjectPtr ConvertCollision2DToScripting(const ContactRecord2D& record);

// ---- OrvexEngine.Physics2D ----
void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                     int32_t layerMask, float minDepth, float maxDepth,
                                                     RaycastHit2D* hit);
ScriptingArrayPtr Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction,
                                                            float distance, int32_t layerMask, float minDepth,
                                                            float maxDepth);
// ---- OrvexEngine.Collider2D ----
ScriptingObjectPtr Collider2D_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self);
