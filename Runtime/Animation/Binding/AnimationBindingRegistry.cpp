/*
 * Turns names into hashed bindings, resolves those to addresses or custom handlers on live
 * objects, and reads and writes values through the result. MakeBinding hashes the names; BindFloat
 * and BindObjectReference then pass the binding to a custom binding, a script field or a native
 * field. Plain fields are looked up by hash in offset tables, built from an object's type tree on
 * first use and shared by later objects of the same class. One registry holds these tables and the
 * custom bindings between start-up and clean-up, and its script tables are dropped when assemblies
 * reload.
 */
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace
{
AnimationBindingRegistry* s_Registry = nullptr;

// State of the CRC before any byte. It has to equal what CRC32Begin returns, since field hashes
// continued from it are compared with those HashText makes. It also tells CollectAnimatableFields
// that a name has no parent and needs no dot.
constexpr uint32_t kInitialHashState = 0xFFFFFFFFu;
// Set on a type tree offset that counts from the managed instance. kNoOffset has this bit too, so
// in a script table a node without an offset passes the side test and can still be found through
// its managed field.
constexpr uint32_t kManagedOffsetBit = 0x80000000u;
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;
constexpr int kScriptingTypeClass = 18;

uint32_t HashText(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

void ClearScriptTablesHook()
{
    if (s_Registry)
        s_Registry->ClearScriptTables();
}

void CreateRegistry(void*)
{
    AnimationBindingRegistry::Create();
}
void DestroyRegistry(void*)
{
    AnimationBindingRegistry::Destroy();
}
InitCleanupRegistrar s_RegistryRegistrar(&CreateRegistry, &DestroyRegistry, 0);

// Anything further than 0.001 from zero is on, negative values too: 0.0005 is off, 0.5 and -1 are
// on. NaN fails both comparisons and is off.
bool IsActiveValue(float value)
{
    return value < -0.001f || value > 0.001f;
}

/// The MonoScript a binding names, or null (a reference to anything else counts as none).
Object* ResolveScript(const GenericBinding& binding)
{
    Object* script = binding.script;
    return script && script->IsDerivedFrom(ClassID(MonoScript)) ? script : nullptr;
}
} // namespace

// ---- life cycle and registration ---------------------------------------------------------------

AnimationBindingRegistry* GetAnimationBindingRegistry()
{
    return s_Registry;
}

void AnimationBindingRegistry::Create()
{
    if (s_Registry)
        return;
    kinevo::InitHumanCurveNames();
    s_Registry = ORVEX_NEW(AnimationBindingRegistry, kMemAnimation)();
    GetRuntimeHooks().assembliesReloaded.Register(&ClearScriptTablesHook);
}

void AnimationBindingRegistry::Destroy()
{
    if (!s_Registry)
        return;
    GetRuntimeHooks().assembliesReloaded.Unregister(&ClearScriptTablesHook);
    ORVEX_DELETE(s_Registry, kMemAnimation);
    s_Registry = nullptr;
}

AnimationBindingRegistry::AnimationBindingRegistry()
    : m_Classes(kMemAnimation), m_CustomBindings(kMemAnimation), m_ClassTables(kMemAnimation),
      m_ScriptTables(kMemAnimation), m_IsActiveHash(HashText("m_IsActive"))
{
    m_CustomBindings.resize_initialized(kCustomBindingTypeCount, nullptr);
    m_ClassTables.resize_initialized(kClassTableCount, nullptr);
}

AnimationBindingRegistry::~AnimationBindingRegistry()
{
    ClearScriptTables();
    for (PropertyOffsetTable* table : m_ClassTables)
        FreePropertyOffsetTable(table);
}

bool AnimationBindingRegistry::Register(int classID, int customType, IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kCustomBindingTypeCount)
    {
        ErrorString(FormatString("Animation binding type %d of class %d is out of range (0 to %d)", customType,
                                 classID, kCustomBindingTypeCount - 1)
                        .c_str());
        return false;
    }
    // One binding per type, whatever the class: registering type 21 for a second class with
    // another binding also changes what the first class uses.
    m_CustomBindings[size_t(customType)] = binding;
    // A pair already listed is not added again, so it keeps its place in the order MakeBinding
    // tries.
    for (const ClassBinding& entry : m_Classes)
        if (entry.classID == classID && entry.customType == customType)
            return true;
    m_Classes.push_back(ClassBinding{classID, customType});
    return true;
}

void AnimationBindingRegistry::Unregister(int classID, int customType)
{
    bool typeStillUsed = false;
    // After an erase the next entry has moved to index i, so i stays. The same pass notes whether
    // another class still uses the type, in which case the shared slot is kept.
    for (size_t i = 0; i < m_Classes.size();)
    {
        if (m_Classes[i].classID == classID && m_Classes[i].customType == customType)
        {
            m_Classes.erase(m_Classes.begin() + i, m_Classes.begin() + i + 1);
            continue;
        }
        typeStillUsed = typeStillUsed || m_Classes[i].customType == customType;
        ++i;
    }
    if (!typeStillUsed && customType >= 0 && customType < kCustomBindingTypeCount)
        m_CustomBindings[size_t(customType)] = nullptr;
}

IAnimationBinding* AnimationBindingRegistry::GetCustomBinding(int customType) const
{
    return customType >= 0 && customType < kCustomBindingTypeCount ? m_CustomBindings[size_t(customType)] : nullptr;
}

void AnimationBindingRegistry::ClearScriptTables()
{
    // Bound targets hold addresses, not pointers into these tables, so they do not depend on them.
    // BindScriptField builds a new table when a class is next bound.
    for (PropertyOffsetTable* table : m_ScriptTables)
        FreePropertyOffsetTable(table);
    m_ScriptTables.clear();
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    return binding.classID == ClassID(Animator) && binding.customType == kMuscleCurveCustomType;
}

// ---- making bindings from names -----------------------------------------------------------------

void AnimationBindingRegistry::MakeBinding(const char* path, int classID, int scriptInstanceID,
                                           const char* propertyName, bool isPPtrCurve, GenericBinding& out) const
{
    out.path = HashText(path);
    out.attribute = HashText(propertyName);
    out.script = PPtr<Object>::FromInstanceID(scriptInstanceID);
    out.classID = uint16_t(classID);
    out.customType = 0;
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;

    if (classID == ClassID(Animator) && !isPPtrCurve)
    {
        // For a muscle the attribute becomes its index instead of a hash. Other Animator names go
        // on to the custom bindings below with the hash intact.
        const int32_t muscle = kinevo::FindHumanCurveIndex(out.attribute);
        if (muscle >= 0)
        {
            out.attribute = uint32_t(muscle);
            out.customType = kMuscleCurveCustomType;
            return;
        }
    }
    const EngineString name(propertyName);
    // The first binding that accepts wins, so registration order decides when entries for a class
    // and for its base could both take a name. If none accepts, out stays the plain binding filled
    // above.
    for (const ClassBinding& entry : m_Classes)
    {
        IAnimationBinding* binding = m_CustomBindings[size_t(entry.customType)];
        if (!binding || (entry.classID != classID &&
                         !Object::IsDerivedFromClassID(ClassIDType(classID), ClassIDType(entry.classID))))
            continue;
        // A binding that declines must not leave its guess in the plain binding.
        GenericBinding generated = out;
        if (binding->GenerateBinding(name, isPPtrCurve, generated))
        {
            out = generated;
            out.customType = uint8_t(entry.customType);
            return;
        }
    }
}

// ---- binding ------------------------------------------------------------------------------------

int AnimationBindingRegistry::BindFloat(const GenericBinding& binding, Transform& transform, CurveTarget& out)
{
    // Custom types go first whatever the class, so the cases below see plain bindings alone.
    if (binding.customType != 0)
        return BindCustom(binding, transform, out);
    switch (binding.classID)
    {
    case ClassID(MonoBehaviour):
        return BindScriptField(binding, transform, out);
    // out keeps the kind 0 it arrived with, so WriteFloatValues passes over such a target.
    case ClassID(Animator):
        // Parameters and muscles go through the Kinevo value arrays, not through targets.
        return kAnimatedFloatValue;
    case ClassID(GameObject):
        // The animated root may not deactivate itself.
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || !transform.GetGameObjectPtr())
            return -1;
        out.targetAddress = nullptr;
        out.kind = kBindGameObjectActive;
        out.targetObject = transform.GetGameObjectPtr();
        return kAnimatedBoolValue;
    default:
        return BindNativeField(binding, transform, out);
    }
}

int AnimationBindingRegistry::BindObjectReference(const GenericBinding& binding, Transform& transform,
                                                  CurveTarget& out)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, out);
    if (binding.classID == ClassID(MonoBehaviour))
        return BindScriptField(binding, transform, out);
    // Native tables hold float and bool entries alone, so a reference on a native component needs
    // a custom type.
    return -1;
}

int AnimationBindingRegistry::BindCustom(const GenericBinding& binding, Transform& transform, CurveTarget& out) const
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (!gameObject)
        return -1;
    Component* component = binding.classID == ClassID(MonoBehaviour)
                               ? gameObject->FindComponentWithScript(ClassID(MonoBehaviour), ResolveScript(binding))
                               : gameObject->FindComponentDerivedFrom(ClassIDType(binding.classID));
    IAnimationBinding* custom = GetCustomBinding(binding.customType);
    if (!component || !custom)
        return -1;
    // Built aside so that a refused binding leaves out as it arrived. Types 20 to 25 match no
    // built-in kind, which sends later reads and writes to customBinding.
    CurveTarget prepared;
    prepared.kind = binding.customType;
    prepared.customBinding = custom;
    prepared.targetObject = component;
    const int value = custom->BindValue(*component, binding, prepared);
    if (value == -1)
        return -1;
    out = prepared;
    return value;
}

int AnimationBindingRegistry::BindScriptField(const GenericBinding& binding, Transform& transform, CurveTarget& out)
{
    // Set before the early returns, so each failure leaves a target the writers skip.
    out.kind = kUnbound;
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (!gameObject)
        return -1;
    Component* found = gameObject->FindComponentWithScript(ClassID(MonoBehaviour), ResolveScript(binding));
    MonoBehaviour* behaviour = found && found->IsDerivedFrom(ClassID(MonoBehaviour))
                                   ? static_cast<MonoBehaviour*>(found)
                                   : nullptr;
    ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
    ScriptingClassPtr klass = behaviour ? behaviour->GetClass() : nullptr;
    if (!instance || !klass)
        return -1;

    // Keyed by exact class, so a derived script gets a table of its own. The first behaviour bound
    // builds it and later ones of that class reuse its offsets.
    PropertyOffsetTable* table = nullptr;
    for (PropertyOffsetTable* candidate : m_ScriptTables)
        if (candidate->owner == klass)
        {
            table = candidate;
            break;
        }
    if (!table)
    {
        table = BuildPropertyOffsetTable(ClassID(MonoBehaviour), instance, klass, *behaviour);
        m_ScriptTables.push_back(table);
    }
    return BindFromPropertyTable(*table, binding, *behaviour, instance, out);
}

int AnimationBindingRegistry::BindNativeField(const GenericBinding& binding, Transform& transform, CurveTarget& out)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    Component* component =
        gameObject && binding.classID < kClassTableCount ? gameObject->FindComponentDerivedFrom(binding.classID) : nullptr;
    if (!component)
        return -1;
    const ClassIDType ownClass = component->GetCachedClassID();
    if (ownClass < 0 || ownClass >= kClassTableCount)
        return -1;
    // A reference to the slot, so the table built below is kept for the next component of this
    // class.
    PropertyOffsetTable*& table = m_ClassTables[size_t(ownClass)];
    if (!table)
        table = BuildPropertyOffsetTable(ownClass, nullptr, nullptr, *component);
    return BindFromPropertyTable(*table, binding, *component, component, out);
}

int BindFromPropertyTable(const PropertyOffsetTable& table, const GenericBinding& binding, Object& component,
                          void* base, CurveTarget& out)
{
    // A matching hash alone does not bind: the curve's sort must agree with the field's. The
    // target is filled first and taken back if they differ, as when an object curve names a float
    // field.
    if (const PropertyOffsetEntry* entry = FindPropertyByHash(table, binding.attribute))
    {
        out.targetObject = &component;
        out.targetAddress = static_cast<uint8_t*>(base) + entry->offset;
        out.kind = int32_t(entry->kind);
        if (!binding.isPPtrCurve && entry->kind == kBindBool)
            return kAnimatedBoolValue;
        if (!binding.isPPtrCurve && entry->kind == kBindFloat)
            return kAnimatedFloatValue;
        if (binding.isPPtrCurve && entry->kind == kBindScriptObjectReference)
            return entry->referencedClassID;
        out.targetObject = nullptr;
        out.targetAddress = nullptr;
    }
    out.kind = kUnbound;
    return -1;
}

// ---- field tables -------------------------------------------------------------------------------

int ClassifyAnimatableField(const TypeTreeIterator& node)
{
    // The flag outranks the type. UInt8 needs its own flag to count as bool; a plain one gives 0.
    // Both bool forms are later accessed as a single byte.
    const uint32_t flags = node.GetNode().m_MetaFlag;
    if (flags & kMetaFlagNotAnimatable)
        return 0;
    const char* type = node.TypeName();
    if (std::strcmp(type, "float") == 0)
        return kBindFloat;
    if (std::strcmp(type, "bool") == 0)
        return kBindBool;
    if (std::strcmp(type, "UInt8") == 0 && (flags & kMetaFlagIntegerShownAsBool))
        return kBindBool;
    return 0;
}

void CollectAnimatableFields(const TypeTreeIterator& node, ScriptingClassPtr klass, uint32_t hashState, bool script,
                             dynamic_array<PropertyOffsetEntry>& list)
{
    const char* name = node.Name();
    uint32_t state = hashState;
    // The running state spells the dotted path: after a field named size it is continued with a
    // dot and x, giving the same hash as the text size.x. A top-level name starts without the dot.
    if (state != kInitialHashState)
        state = UpdateCRC32(state, ".", 1);
    state = UpdateCRC32(state, name, std::strlen(name));
    const uint32_t hash = CRC32End(state);

    const uint32_t offset = uint32_t(node.ByteOffset());
    const bool managedSide = (offset & kManagedOffsetBit) != 0;
    // One table holds one side, since a native offset means nothing on a managed instance and the
    // reverse. Children are visited even if the node itself is passed over.
    if (managedSide == script)
    {
        const int kind = ClassifyAnimatableField(node);
        // The mark is stripped before storing: 0x80000018 becomes 24 bytes into the managed
        // instance.
        if (kind != 0 && offset != kNoOffset)
            list.push_back(PropertyOffsetEntry{hash, script ? offset & ~kManagedOffsetBit : offset, uint32_t(kind), -1});
        else if (script && klass && node.GetNode().m_Level == 1)
        {
            // An object reference of a script: typed by its managed field, not by the tree.
            ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name);
            // The field is looked up by name on the script's own class, which suits direct members
            // and not nested ones; hence the level test above.
            ScriptingTypePtr type = field ? GetScriptingFieldType(field) : nullptr;
            if (type && GetScriptingTypeKind(type) == kScriptingTypeClass)
            {
                const int32_t classID = GetClassIDFromScriptingClass(GetScriptingClassFromType(type));
                const int32_t fieldOffset = GetScriptingFieldOffset(field);
                // A field whose class resolves to MonoBehaviour gets no entry, nor does one with
                // class ID -1 or 0. The offset comes from the scripting runtime and is stored
                // without stripping a managed bit.
                if (classID != -1 && classID != 0 && classID != ClassID(MonoBehaviour) && fieldOffset != -1)
                    list.push_back(PropertyOffsetEntry{hash, uint32_t(fieldOffset), kBindScriptObjectReference, classID});
            }
        }
    }
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        CollectAnimatableFields(child, klass, state, script, list);
}

PropertyOffsetTable* BuildPropertyOffsetTable(int classID, void* instance, ScriptingClassPtr klass, Object& object)
{
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOfObject(object, tree, 0);
    const bool script = instance != nullptr;
    dynamic_array<PropertyOffsetEntry> list(kMemTempAlloc);
    // Starts at the root's children because the root's name is not part of a property path. An
    // empty tree gives an empty table, which the callers still keep, so later lookups fail without
    // a rebuild.
    if (tree.GetNodeCount() != 0)
        for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
            CollectAnimatableFields(child, klass, kInitialHashState, script, list);
    // FindPropertyByHash needs this order. Being stable, the sort leaves equal hashes in tree
    // order, and the search returns the first of them.
    std::stable_sort(list.begin(), list.end(),
                     [](const PropertyOffsetEntry& a, const PropertyOffsetEntry& b) { return a.hash < b.hash; });

    // Header and entries share one allocation, so a single free releases both. For 3 entries of 16
    // bytes, 48 bytes follow the header, and entries points just past it.
    void* block = ORVEX_MALLOC(kMemAnimation, sizeof(PropertyOffsetTable) + list.size() * sizeof(PropertyOffsetEntry));
    PropertyOffsetTable* table = static_cast<PropertyOffsetTable*>(block);
    table->owner = klass;
    table->classID = classID;
    table->count = uint32_t(list.size());
    table->entries = reinterpret_cast<PropertyOffsetEntry*>(table + 1);
    // An empty list may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!list.empty())
        std::memcpy(table->entries, list.data(), list.size() * sizeof(PropertyOffsetEntry));
    return table;
}

void FreePropertyOffsetTable(PropertyOffsetTable* table)
{
    ORVEX_FREE(kMemAnimation, table);
}

const PropertyOffsetEntry* FindPropertyByHash(const PropertyOffsetTable& table, uint32_t hash)
{
    const PropertyOffsetEntry* begin = table.entries;
    const PropertyOffsetEntry* end = begin + table.count;
    // Stops at the first entry not below hash, which may be a different one: searching 30 among
    // 10, 20, 40 lands on 40, so equality is tested after.
    const PropertyOffsetEntry* it = std::lower_bound(
        begin, end, hash, [](const PropertyOffsetEntry& entry, uint32_t h) { return entry.hash < h; });
    return it != end && it->hash == hash ? it : nullptr;
}

// ---- values -------------------------------------------------------------------------------------

float GetCurveTargetFloat(const CurveTarget& target)
{
    switch (target.kind)
    {
    case kBindFloat:
        return *static_cast<const float*>(target.targetAddress);
    case kBindBool:
        return *static_cast<const uint8_t*>(target.targetAddress) ? 1.0f : 0.0f;
    case kBindGameObjectActive:
        return static_cast<GameObject*>(target.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return target.customBinding ? target.customBinding->GetFloatValue(target) : 0.0f;
    }
}

bool SetCurveTargetFloatOfOtherKind(const CurveTarget& target, float value)
{
    switch (target.kind)
    {
    case kBindGameObjectActive:
        static_cast<GameObject*>(target.targetObject)->SetActive(IsActiveValue(value));
        // The false answer keeps the writer from notifying the GameObject after SetActive.
        return false;
    case kBindBool:
    {
        uint8_t& byte = *static_cast<uint8_t*>(target.targetAddress);
        const uint8_t old = byte;
        // Stores 0 or 1 and compares bytes, so a field holding 2 counts as changed when it becomes
        // 1.
        byte = IsActiveValue(value) ? 1 : 0;
        return byte != old;
    }
    default:
        if (target.customBinding)
            target.customBinding->SetFloatValue(target, value);
        return false;
    }
}

int GetCurveTargetReference(const CurveTarget& target)
{
    if (target.kind == kBindScriptObjectReference)
        return GetInstanceIDFromScriptingObject(*static_cast<ScriptingObjectPtr*>(target.targetAddress));
    return target.customBinding ? target.customBinding->GetPPtrValue(target) : 0;
}

bool SetCurveTargetReference(const CurveTarget& target, int instanceID)
{
    if (target.kind == kBindScriptObjectReference)
    {
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(InstanceIDToObjectOrLoad(instanceID));
        ScriptingObjectPtr& slot = *static_cast<ScriptingObjectPtr*>(target.targetAddress);
        // Wrappers are compared by identity, and the slot is stored even when nothing changed; the
        // answer decides whether the writer notifies the script's object.
        const bool changed = slot != wrapper;
        slot = wrapper;
        return changed;
    }
    if (target.customBinding)
        target.customBinding->SetPPtrValue(target, instanceID);
    return false;
}

void NotifyAnimatedObjectChanged(Object& object)
{
    object.AwakeAfterLoad(16);
}
