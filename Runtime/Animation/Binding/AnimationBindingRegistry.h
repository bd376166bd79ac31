#pragma once
// Curve binding: turns a GenericBinding into a CurveTarget on a live object, and reads and
// writes values through it. The one registry of custom bindings (each module registers its own
// through IAnimation) lives here, with the per-class and per-script tables of animatable
// fields, built once from type trees and searched by attribute hash.
//
// Index of this file
//   - PropertyOffsetTable: animatable fields of one class or script class
//   - AnimationBindingRegistry: registration, MakeBinding, the Bind steps
//   - value access through a CurveTarget
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Player/AnimationBindingInterface.h"

namespace Orvex
{
class Component;
class Transform;
}
using Orvex::Component;
using Orvex::Transform;
struct QuarnClass;
typedef QuarnClass* ScriptingClassPtr;
class TypeTreeIterator;

/// Binding kinds of a CurveTarget besides the custom types 20 to 25.
enum CurveTargetKind : int32_t
{
    kUnbound = 0,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindScriptObjectReference = 9,
};

/// The custom type of an Animator muscle curve.
constexpr int kMuscleCurveCustomType = 8;

struct PropertyOffsetEntry
{
    uint32_t hash;   ///< CRC-32 of the dotted field path
    uint32_t offset; ///< into the native object, or into the managed instance for a script table
    uint32_t kind;   ///< 5 float, 6 bool, 9 object reference
    int32_t referencedClassID; ///< engine class of the referenced object for kind 9, else -1
};

/// Header and entries in one block; entries ascending by hash (unsigned).
struct PropertyOffsetTable
{
    ScriptingClassPtr owner; ///< the script's managed class; null for a native class table
    int32_t classID;
    uint32_t count;
    PropertyOffsetEntry* entries;
};

class AnimationBindingRegistry
{
public:
    static constexpr int kClassTableCount = 327;

    /// Start-up and clean-up of the process's registry (registered at static initialisation).
    static void Create();
    static void Destroy();

    AnimationBindingRegistry();
    ~AnimationBindingRegistry();

    /// Custom types 0 to 25; others are refused (false). A later registration of the same
    /// type replaces the binding.
    bool Register(int classID, int customType, IAnimationBinding* binding);
    /// Forgets the pair; the binding is about to be freed.
    void Unregister(int classID, int customType);
    IAnimationBinding* GetCustomBinding(int customType) const;
    size_t GetRegisteredClassCount() const { return m_Classes.size(); }

    /// Fills out from names: muscles of the Animator, then the custom bindings of the class
    /// and its bases in registration order, else a plain field binding.
    void MakeBinding(const char* path, int classID, int scriptInstanceID, const char* propertyName, bool isPPtrCurve,
                     GenericBinding& out) const;
    /// Value class ID, or -1 with out left unbound. out arrives with kind 0 and no object.
    int BindFloat(const GenericBinding& binding, Transform& transform, CurveTarget& out);
    int BindObjectReference(const GenericBinding& binding, Transform& transform, CurveTarget& out);

    int BindCustom(const GenericBinding& binding, Transform& transform, CurveTarget& out) const;
    int BindScriptField(const GenericBinding& binding, Transform& transform, CurveTarget& out);
    int BindNativeField(const GenericBinding& binding, Transform& transform, CurveTarget& out);

    /// Frees the per-script tables: their offsets belong to the assemblies that were loaded.
    void ClearScriptTables();
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }
    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }

private:
    struct ClassBinding
    {
        int32_t classID;
        int32_t customType;
    };
    dynamic_array<ClassBinding> m_Classes;
    dynamic_array<IAnimationBinding*> m_CustomBindings;
    /// By the class of the component a table was built from, so that a binding naming a base
    /// class never applies one derived class's offsets to another.
    dynamic_array<PropertyOffsetTable*> m_ClassTables;
    dynamic_array<PropertyOffsetTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

/// Null before start-up and after clean-up.
AnimationBindingRegistry* GetAnimationBindingRegistry();

/// True for an Animator muscle curve (class 95, custom type 8).
bool IsMuscleBinding(const GenericBinding& binding);

int BindFromPropertyTable(const PropertyOffsetTable& table, const GenericBinding& binding, Object& component,
                          void* base, CurveTarget& out);
/// The fields of the object's type tree that animation can drive. A managed instance and class
/// make a script table (managed offsets only), none a native one. Freed with FreePropertyOffsetTable.
PropertyOffsetTable* BuildPropertyOffsetTable(int classID, void* instance, ScriptingClassPtr klass, Object& object);
void FreePropertyOffsetTable(PropertyOffsetTable* table);
void CollectAnimatableFields(const TypeTreeIterator& node, ScriptingClassPtr klass, uint32_t hashState, bool script,
                             dynamic_array<PropertyOffsetEntry>& list);
/// 5 float, 6 bool (also an integer shown as bool), 0 not animatable.
int ClassifyAnimatableField(const TypeTreeIterator& node);
/// The entry with exactly that hash, or null.
const PropertyOffsetEntry* FindPropertyByHash(const PropertyOffsetTable& table, uint32_t hash);

float GetCurveTargetFloat(const CurveTarget& target);
/// SetCurveTargetFloat for every kind but a float field.
bool SetCurveTargetFloatOfOtherKind(const CurveTarget& target, float value);
/// Whether a plain field changed (NaN always counts); custom kinds and kind 7 answer false.
/// Inline for float fields: writers store hundreds of them a frame.
inline bool SetCurveTargetFloat(const CurveTarget& target, float value)
{
    if (target.kind != kBindFloat)
        return SetCurveTargetFloatOfOtherKind(target, value);
    float& field = *static_cast<float*>(target.targetAddress);
    const bool changed = value != value || field != value;
    field = value;
    return changed;
}
int GetCurveTargetReference(const CurveTarget& target);
bool SetCurveTargetReference(const CurveTarget& target, int instanceID);
/// Tells the object that animation rewrote its fields (AwakeAfterLoad mode 16).
void NotifyAnimatedObjectChanged(Object& object);
