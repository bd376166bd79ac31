#pragma once
// The internal calls of OrvexEngine.Object, Component, GameObject, Transform, Behaviour and
// MonoBehaviour. Each resolves the wrapper it is called on (the empty NullReferenceException
// for a null or destroyed one) unless its comment says otherwise, runs one engine
// operation and converts the result back. Main thread only.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- OrvexEngine.Object ----------------------------------------------------------------------
ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr source);
ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr source,
                                                                          const Vector3f* position,
                                                                          const Quaternionf* rotation);
/// Not resolved: a null or dead wrapper does nothing.
void Object_CUSTOM_Destroy(ScriptingObjectPtr object, float delay);
void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets);
ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingObjectPtr type);
ScriptingArrayPtr Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type);
ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self);
void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringArg name);
int32_t Object_Get_Custom_PropHideFlags(ScriptingObjectPtr self);
void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int32_t flags);
void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr object);
/// "null" for a null or dead wrapper, no exception.
ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr self);
bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID);

// ---- OrvexEngine.Component -------------------------------------------------------------------
ScriptingObjectPtr Component_Get_Custom_PropTransform(ScriptingObjectPtr self);
ScriptingObjectPtr Component_Get_Custom_PropGameObject(ScriptingObjectPtr self);
/// Writes the found wrapper into the pointer-sized slot that ends at oneFurtherThanResult.
void Component_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                           void* oneFurtherThanResult);
ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingStringArg className);
void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                   ScriptingObjectPtr resultList);
/// The layout passes' component lists: the search by an interface's class, without its type object.
void LayoutRebuildJob_CUSTOM_LayoutComponentsInternal(ScriptingObjectPtr self, ScriptingClassPtr interfaceClass,
                                                      ScriptingObjectPtr resultList, bool activeAndEnabledOnly);
/// The same components written to out up to capacity; their count, which may exceed it.
int32_t LayoutRebuildJob_CUSTOM_SnapshotLayoutComponentsInternal(ScriptingObjectPtr self,
                                                                 ScriptingClassPtr interfaceClass,
                                                                 ScriptingObjectPtr* out, int32_t capacity,
                                                                 bool activeAndEnabledOnly);
/// Moves whenever any component list, behaviour state or hierarchy changes: what the layout
/// keeps of a tree's components and shape holds while it stands.
uint64_t LayoutRebuildJob_CUSTOM_LayoutShapeVersionInternal();
bool Component_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringArg tag);
void Component_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                  ScriptingObjectPtr value, int32_t options);
void Component_CUSTOM_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                         ScriptingObjectPtr value, int32_t options);
void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                       ScriptingObjectPtr value, int32_t options);

// ---- OrvexEngine.GameObject ------------------------------------------------------------------
ScriptingObjectPtr GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectPtr wrapper,
                                                               ScriptingStringArg name);
ScriptingObjectPtr GameObject_CUSTOM_Internal_AddComponentWithType(ScriptingObjectPtr self,
                                                                   ScriptingObjectPtr type);
ScriptingObjectPtr GameObject_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type);
void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                            void* oneFurtherThanResult);
ScriptingObjectPtr GameObject_CUSTOM_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                            bool includeInactive);
ScriptingObjectPtr GameObject_CUSTOM_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type);
ScriptingObjectPtr GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                           bool useSearchTypeAsArrayReturnType,
                                                           bool recursive, bool includeInactive, bool reverse,
                                                           ScriptingObjectPtr resultList);
/// The toolkit's handler search: the handlers of receiver (a managed interface class) on the
/// object appended to results; nothing for a destroyed or inactive object.
void EventDispatch_CUSTOM_CollectEventHandlersInternal(ScriptingObjectPtr gameObject, ScriptingClassPtr receiver,
                                                       ScriptingObjectPtr results);
/// The toolkit's dispatch: the same handlers with their operation of receiver, up to capacity
/// of them written to out; their count (0 for a destroyed or inactive object).
int32_t EventDispatch_CUSTOM_SnapshotEventHandlersInternal(ScriptingObjectPtr gameObject, ScriptingClassPtr receiver,
                                                           QuarnBoundInterfaceCall* out, int32_t capacity);
/// The toolkit's event chain: results holds the object's transform and its parents, and
/// nothing for a null or destroyed object.
void EventDispatch_CUSTOM_BuildEventChainInternal(ScriptingObjectPtr gameObject, ScriptingObjectPtr results);
/// The hover walk's step: the game object of the object's parent transform (null at the top
/// or without a transform; a destroyed object raises the null-reference error) and, unless it
/// is null or stop, its handlers of receiver as SnapshotEventHandlersInternal takes them, their
/// number in count (0 otherwise).
ScriptingObjectPtr InputModule_CUSTOM_HoverStepInternal(ScriptingObjectPtr gameObject, ScriptingObjectPtr stop,
                                                        ScriptingClassPtr receiver, QuarnBoundInterfaceCall* out,
                                                        int32_t capacity, int32_t* count);
/// The hover walk's chain from gameObject up to stop in one call, as ScriptingHoverChain takes it.
int32_t InputModule_CUSTOM_HoverChainInternal(ScriptingObjectPtr gameObject, ScriptingObjectPtr stop,
                                              ScriptingClassPtr receiver, ScriptingObjectPtr* objects,
                                              int32_t* counts, int32_t levels, QuarnBoundInterfaceCall* calls,
                                              int32_t callCapacity, uint64_t* version);
/// ScriptingShapeVersion: a kept hover chain stands while it has not moved.
uint64_t InputModule_CUSTOM_HoverShapeVersionInternal();
/// The hover walk's move from one object to another in one call, as ScriptingHoverMove takes it.
void InputModule_CUSTOM_HoverMoveInternal(ScriptingObjectPtr from, ScriptingObjectPtr to,
                                          ScriptingClassPtr exitReceiver, ScriptingClassPtr enterReceiver,
                                          ScriptingObjectPtr* objects, int32_t* counts,
                                          QuarnBoundInterfaceCall* calls, int32_t* taken,
                                          ScriptingObjectPtr* root, uint64_t* version);
/// The first object from a up through its parents that is b or one of b's parents; null when
/// either is null or destroyed, or the two never meet.
ScriptingObjectPtr InputModule_CUSTOM_NearestSharedAncestorInternal(ScriptingObjectPtr a, ScriptingObjectPtr b);
ScriptingObjectPtr GameObject_Get_Custom_PropTransform(ScriptingObjectPtr self);
int32_t GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self);
void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int32_t layer);
void GameObject_CUSTOM_SetActive(ScriptingObjectPtr self, bool value);
bool GameObject_Get_Custom_PropActiveSelf(ScriptingObjectPtr self);
bool GameObject_Get_Custom_PropActiveInHierarchy(ScriptingObjectPtr self);
ScriptingStringPtr GameObject_Get_Custom_PropTag(ScriptingObjectPtr self);
void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringArg tag);
ScriptingObjectPtr GameObject_CUSTOM_FindGameObjectWithTag(ScriptingStringArg tag);
ScriptingArrayPtr GameObject_CUSTOM_FindGameObjectsWithTag(ScriptingStringArg tag);
ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringArg path);
void GameObject_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                   ScriptingObjectPtr value, int32_t options);
void GameObject_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                        ScriptingObjectPtr value, int32_t options);

// ---- OrvexEngine.ScriptableObject ------------------------------------------------------------
/// Not resolved: gives a wrapper made with new its native object; a bound wrapper (one the
/// native side made before running its constructor) is left alone.
void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self);
ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringArg className);
ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectPtr type);

// ---- OrvexEngine.Transform -------------------------------------------------------------------
void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* out);
void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* out);
void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f* out);
void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* out);
void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* out);
void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* out);
void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value);
ScriptingObjectPtr Transform_Get_Custom_PropParentInternal(ScriptingObjectPtr self);
void Transform_Set_Custom_PropParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent);
void Transform_CUSTOM_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays);
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void Transform_CUSTOM_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition,
                                           const Vector3f* worldUp);
void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* in,
                                                       Vector3f* out);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* in,
                                                              Vector3f* out);
void Transform_CUSTOM_INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f* in,
                                                    Vector3f* out);
void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* in,
                                                   Vector3f* out);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* in,
                                                          Vector3f* out);
ScriptingObjectPtr Transform_Get_Custom_PropRoot(ScriptingObjectPtr self);
int32_t Transform_Get_Custom_PropChildCount(ScriptingObjectPtr self);
void Transform_CUSTOM_SetAsFirstSibling(ScriptingObjectPtr self);
ScriptingObjectPtr Transform_CUSTOM_Find(ScriptingObjectPtr self, ScriptingStringArg path);
bool Transform_CUSTOM_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent);
ScriptingObjectPtr Transform_CUSTOM_GetChild(ScriptingObjectPtr self, int32_t index);

// ---- OrvexEngine.Behaviour and OrvexEngine.MonoBehaviour ---------------------------------------
bool Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self);
void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value);
bool Behaviour_Get_Custom_PropIsActiveAndEnabled(ScriptingObjectPtr self);

void MonoBehaviour_CUSTOM_Invoke(ScriptingObjectPtr self, ScriptingStringArg methodName, float time);
void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringArg methodName, float time,
                                          float repeatRate);
void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObjectPtr self, ScriptingStringArg methodName);
void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectPtr self);
bool MonoBehaviour_CUSTOM_IsInvoking(ScriptingObjectPtr self, ScriptingStringArg methodName);
bool MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectPtr self);
ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectPtr self,
                                                            ScriptingObjectPtr routine);
ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                                       ScriptingObjectPtr value);
void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObjectPtr self, ScriptingStringArg methodName);
void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self,
                                                          ScriptingObjectPtr routine);
void MonoBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectPtr self);
bool MonoBehaviour_Get_Custom_PropUseGUILayout(ScriptingObjectPtr self);
void MonoBehaviour_Set_Custom_PropUseGUILayout(ScriptingObjectPtr self, bool value);

namespace Orvex
{
class GameObject;
}
using Orvex::GameObject;
/// The wrapper of the GameObject's first component (its Transform); null for an empty list.
ScriptingObjectPtr GetTransformWrapperOf(GameObject& gameObject);

/// The tag number of a script's tag name: "Tag: tag name is null." for a null name and
/// "Tag: %s is not defined." for one the TagManager lacks.
int ScriptingTagFromString(ScriptingStringArg tag);
