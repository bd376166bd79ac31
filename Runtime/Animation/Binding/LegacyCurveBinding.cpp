/*
 * Connects legacy animation curves, keyed by path, class, script and attribute, to the places
 * their values go, and writes sampled floats there. A key table gives distinct keys dense indices;
 * BindLegacyCurves walks it, finds the owning object under a root transform, and stores a resolved
 * target at the key's index. WriteLegacyCurveValue later decodes that target's kind word, whose
 * low bits choose the case and whose upper bits may carry a property ID, blend shape index or
 * component. Fields without a dedicated case are looked up in type trees, which a shared cache
 * keeps per class for non-script objects.
 */
#include "Runtime/Animation/Binding/LegacyCurveBinding.h"

#include <cstring>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Top bit of a type tree byte offset: when set, the remaining bits count from the script's managed
// instance instead of the native object.
constexpr uint32_t kLegacyManagedOffsetBit = 0x80000000u;
constexpr int kPropertyIDLimit = 1 << 24; // bits 4 to 27 of the kind word
// Once the parsed slot reaches this value further digits are ignored, so it peaks at 1048575 * 10
// + 9 = 10485759 and cannot overflow an int.
constexpr int kMaxMaterialSlot = 1 << 20;

// Shifts in four bits per character and folds the top nibble back down, so the result stays below
// 2^28. For "ab": 97, then 97 * 16 + 98 = 1650. An empty string gives 0.
uint32_t PJWHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p; ++p)
    {
        // Bytes enter as signed values: 0x80 and above subtract.
        h = (h << 4) + uint32_t(int32_t(int8_t(*p)));
        const uint32_t g = h & 0xF0000000u;
        h = (h & ~g) ^ (g >> 24);
    }
    return h;
}

// Turns a curve value into on or off with a small dead zone around zero: 0.5 and -1 are on, while
// 0.0005, exactly 0.001f and NaN are off.
bool IsLegacyActiveValue(float value)
{
    return value > 0.001f || value < -0.001f;
}

// Exists only between the two callbacks below. ResolveTypeTreeField copes with null by building a
// tree for the single call.
LegacyTypeTreeCache* s_TypeTreeCache = nullptr;

void CreateTypeTreeCache(void*)
{
    // A repeated call keeps the existing cache, whose trees would otherwise leak.
    if (!s_TypeTreeCache)
        s_TypeTreeCache = ORVEX_NEW(LegacyTypeTreeCache, kMemAnimation)();
}
void DestroyTypeTreeCache(void*)
{
    ORVEX_DELETE(s_TypeTreeCache, kMemAnimation);
    // Resetting to null lets a later create call start afresh and stops lookups from reaching the
    // deleted cache.
    s_TypeTreeCache = nullptr;
}
InitCleanupRegistrar s_TypeTreeCacheRegistrar(&CreateTypeTreeCache, &DestroyTypeTreeCache, 0);

// Material targets have no fixed address, so targetAddress carries the slot number itself. It must
// be read back with SlotOf and never dereferenced.
void* SlotAddress(int slot)
{
    return reinterpret_cast<void*>(intptr_t(slot));
}
int SlotOf(const LegacyCurveTarget& target)
{
    return int(reinterpret_cast<intptr_t>(target.targetAddress));
}

/// "<name>[.<component>]" of a material attribute, after the optional "[N]." slot prefix.
bool ResolveMaterialProperty(const char* attribute, LegacyCurveTarget& target)
{
    // Without a prefix, or with no digits after the bracket, slot 0 is used. "[12]._Color.g" gives
    // slot 12 and leaves "_Color.g" in rest; a prefix with no dot after it is refused.
    int slot = 0;
    const char* rest = attribute;
    if (*attribute == '[')
    {
        for (const char* p = attribute + 1; *p >= '0' && *p <= '9'; ++p)
            slot = slot < kMaxMaterialSlot ? slot * 10 + (*p - '0') : slot;
        const char* dot = std::strchr(attribute + 1, '.');
        if (!dot)
            return false;
        rest = dot + 1;
    }
    const char* dot = std::strchr(rest, '.');
    const EngineString name = dot ? EngineString(rest, size_t(dot - rest)) : EngineString(rest);
    if (name.empty())
        return false;
    const int propertyID = GetPropertyIdByName(name.c_str());
    // Built-in IDs carry tag bits above the kind word's room; no material property is one.
    if (propertyID < 0 || propertyID >= kPropertyIDLimit)
        return false;

    // With no component suffix the attribute addresses a plain float property.
    uint32_t kind = kLegacyMaterialFloat;
    uint32_t component = 0;
    if (dot)
    {
        // Taken from the end of the whole attribute, because scale and offset suffixes name their
        // axis last, as in "offset.x".
        const char last = attribute[std::strlen(attribute) - 1];
        const char* letter = dot + 1;
        // The first letter after the dot decides, except that 'r' must stand alone. RGBA and XYZW
        // both map to components 0 to 3.
        switch (*letter)
        {
        case 'a':
        case 'w': kind = kLegacyMaterialColor, component = 3; break;
        case 'b':
        case 'z': kind = kLegacyMaterialColor, component = 2; break;
        case 'g':
        case 'y': kind = kLegacyMaterialColor, component = 1; break;
        case 'r':
            if (letter[1] != '\0')
                return false;
            kind = kLegacyMaterialColor, component = 0;
            break;
        case 'x': kind = kLegacyMaterialColor, component = 0; break;
        // Scale and offset share one four-part value: scale x and y are components 0 and 1, offset
        // x and y are 2 and 3. An ending other than 'x' counts as y.
        case 'o': kind = kLegacyMaterialScaleOffset, component = last == 'x' ? 2 : 3; break;
        case 's': kind = kLegacyMaterialScaleOffset, component = last == 'x' ? 0 : 1; break;
        default: return false;
        }
    }
    // Packs everything the write needs into one word. Property ID 37 with component 2 gives 0x250
    // | 0x20000000, plus the kind in the low four bits.
    target.kind = kind | uint32_t(propertyID) << 4 | component << 28;
    target.targetAddress = SlotAddress(slot);
    return true;
}

/// A field found by its dotted path in the type tree of the object's class.
bool ResolveTypeTreeField(Object& object, const char* attribute, LegacyCurveTarget& target)
{
    const ClassIDType ownClass = object.GetCachedClassID();
    // Scripts share one class ID yet differ in their fields, so their trees are neither looked up
    // in the cache nor stored there.
    const bool script = object.IsDerivedFrom(ClassID(MonoBehaviour));
    TypeTree scratch(kMemTempAlloc);
    const TypeTree* tree = nullptr;
    if (!script && s_TypeTreeCache)
        tree = s_TypeTreeCache->Find(ownClass);
    if (!tree)
    {
        if (script || !s_TypeTreeCache)
        {
            BuildTypeTreeOfObject(object, scratch, 0);
            tree = &scratch;
        }
        else
        {
            // The cache takes ownership here. Even an empty tree is kept, so later lookups for
            // that class fail without building it again. Offsets are relative to the object, which
            // lets one object's tree serve others of its class.
            TypeTree* kept = ORVEX_NEW(TypeTree, kMemAnimation)(kMemAnimation);
            BuildTypeTreeOfObject(object, *kept, 0);
            tree = &s_TypeTreeCache->Insert(ownClass, kept);
        }
    }
    if (tree->GetNodeCount() == 0)
        return false;
    const TypeTreeIterator node = FindChildByPath(tree->Root(), attribute);
    // The -1 test must precede the managed bit test below, since -1 has that bit set too.
    if (node.IsNull() || node.ByteOffset() == -1)
        return false;

    const char* type = node.TypeName();
    // Types outside this list are refused and leave the curve unbound. A UInt8 passes only when
    // its meta flag says it is shown as a bool.
    uint32_t kind = kLegacyUnbound;
    if (std::strcmp(type, "float") == 0)
        kind = kLegacyFloat;
    else if (std::strcmp(type, "bool") == 0)
        kind = kLegacyBool;
    else if (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kMetaFlagIntegerShownAsBool))
        kind = kLegacyBool;
    else if (std::strcmp(type, "PPtr<Material>") == 0)
        kind = kLegacyMaterialReference;
    else if (std::strcmp(type, "PPtr<Sprite>") == 0)
        kind = kLegacySpriteReference;
    else
        return false;

    const uint32_t offset = uint32_t(node.ByteOffset());
    uint8_t* base = reinterpret_cast<uint8_t*>(&object);
    // An offset of 0x80000018 means byte 0x18 of the managed instance. A non-script object, or a
    // script with no instance, has no such base and fails.
    if (offset & kLegacyManagedOffsetBit)
    {
        MonoBehaviour* behaviour = script ? static_cast<MonoBehaviour*>(&object) : nullptr;
        base = behaviour ? reinterpret_cast<uint8_t*>(behaviour->GetInstance()) : nullptr;
        if (!base)
            return false;
    }
    target.kind = kind;
    target.targetAddress = base + (offset & ~kLegacyManagedOffsetBit);
    return true;
}
} // namespace

// ---- keys ---------------------------------------------------------------------------------------

void LegacyCurveKey::UpdateHash()
{
    // Class and script are left out of the hash; keys differing only there collide and are told
    // apart by operator==. Results 0 and 1 are raised to 2 because the table reserves them.
    uint32_t h = PJWHash(path) ^ 4u ^ PJWHash(attribute);
    hash = h < 2 ? 2 : h;
}

bool LegacyCurveKey::operator==(const LegacyCurveKey& other) const
{
    // The hash comparison comes first, so most mismatches end before the string compares. Paths
    // and attributes compare by content, not by pointer.
    return hash == other.hash && classID == other.classID && script == other.script &&
           std::strcmp(path, other.path) == 0 && std::strcmp(attribute, other.attribute) == 0;
}

// Must run before the first Insert, as the dense map needs its empty key set before it can hold
// anything.
void LegacyCurveKeyTable::Init()
{
    LegacyCurveKey empty;
    m_Map.set_empty_key(empty);
    LegacyCurveKey deleted;
    deleted.hash = 1;
    m_Map.set_deleted_key(deleted);
    m_Map.resize(1024);
}

int32_t LegacyCurveKeyTable::Insert(const LegacyCurveKey& key)
{
    // A key whose hash was never computed would pose as the table's empty or deleted key.
    if (key.hash < 2)
    {
        LegacyCurveKey hashed = key;
        hashed.UpdateHash();
        return Insert(hashed);
    }
    // The size before insertion becomes the new key's index, giving 0, 1, 2 and so on. A duplicate
    // key adds nothing and returns the index it already had, so curves with equal keys share one
    // target.
    const std::pair<Map::iterator, bool> inserted = m_Map.insert(Map::value_type(key, int32_t(m_Map.size())));
    return inserted.first->second;
}

// ---- binding ------------------------------------------------------------------------------------

void BindLegacyCustomProperty(const LegacyCurveKey& key, Transform& transform, LegacyCurveTarget& target)
{
    // With no registry the binding keeps its default state, yet the target is still marked custom;
    // the registry is asked again when a value is written.
    GenericBinding binding;
    if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
        registry->MakeBinding(key.path, key.classID, key.script ? key.script->GetInstanceID() : 0, key.attribute,
                              false, binding);
    target.kind = kLegacyCustom;
    target.targetObject = &transform;
    target.binding = binding;
    target.customAttribute = binding.attribute;
}

// classID is the key's class, not necessarily the object's: for Material the object is the
// Renderer holding it. Fills kind and address only, so the caller must set targetObject before
// writing. Cases that break out fall back to the type tree search.
bool ResolveLegacyProperty(int classID, Object& object, const char* attribute, LegacyCurveTarget& target)
{
    // BindLegacyCustomProperty has already filled the target, so there is nothing left to look up.
    if ((target.kind & kLegacyKindMask) == kLegacyCustom)
        return true;
    switch (classID)
    {
    case ClassID(GameObject):
        if (std::strcmp(attribute, "m_IsActive") == 0)
        {
            target.kind = kLegacyGameObjectActive;
            target.targetAddress = &object;
            return true;
        }
        break;
    case ClassID(Transform):
    {
        Transform& transform = static_cast<Transform&>(object);
        // These point at the transform's own stored values, so a write through them bypasses its
        // setters.
        Vector3f* position = const_cast<Vector3f*>(&transform.GetLocalPosition());
        Vector3f* scale = const_cast<Vector3f*>(&transform.GetLocalScale());
        Quaternionf* rotation = const_cast<Quaternionf*>(&transform.GetLocalRotation());
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
            target.kind = kLegacyPosition, target.targetAddress = position;
        else if (std::strcmp(attribute, "m_LocalScale") == 0)
            target.kind = kLegacyScale, target.targetAddress = scale;
        else if (std::strcmp(attribute, "m_LocalRotation") == 0)
            target.kind = kLegacyRotation, target.targetAddress = rotation;
        else if (std::strcmp(attribute, "m_LocalEuler") == 0)
            target.kind = kLegacyEulerRotation, target.targetAddress = rotation;
        else
            break;
        return true;
    }
    case ClassID(Material):
        return ResolveMaterialProperty(attribute, target);
    case ClassID(SkinnedMeshRenderer):
    {
        constexpr size_t kPrefixLength = 11; // "blendShape."
        if (std::strncmp(attribute, "blendShape.", kPrefixLength) != 0 ||
            !object.IsDerivedFrom(ClassID(SkinnedMeshRenderer)))
            break;
        Mesh* mesh = static_cast<SkinnedMeshRenderer&>(object).GetMesh();
        const int shape = mesh ? mesh->GetBlendShapeChannelIndex(attribute + kPrefixLength) : -1;
        if (shape < 0)
            break;
        // The channel index sits above the kind bits: shape 5 adds 0x50, and the write recovers 5
        // by shifting right by four.
        target.kind = kLegacyBlendShape | uint32_t(shape) << 4;
        target.targetAddress = &object;
        return true;
    }
    default:
        break;
    }
    return ResolveTypeTreeField(object, attribute, target);
}

// Rebuilds the targets from scratch, one per key at the key's table index, so map iteration order
// does not matter. A key whose object or property is not found keeps a default target. Also
// reports the marked transforms and which transform channels are bound.
void BindLegacyCurves(const LegacyCurveKeyTable& table, Transform& root, dynamic_array<LegacyCurveTarget>& targets,
                      dynamic_array<Transform*>& animated, uint32_t& mask)
{
    targets.resize_initialized(table.Size(), LegacyCurveTarget());
    animated.clear();
    mask = 0;
    // Marks left over from earlier use would otherwise be collected as animated.
    ClearAnimatedTransformMarks(root);

    for (const LegacyCurveKeyTable::Map::value_type& entry : table.GetMap())
    {
        const LegacyCurveKey& key = entry.first;
        LegacyCurveTarget& target = targets[size_t(entry.second)];
        target = LegacyCurveTarget();
        // An empty path means the root itself.
        Transform* transform = *key.path ? root.FindDescendantByPath(key.path, false) : &root;
        GameObject* gameObject = transform ? transform->GetGameObjectPtr() : nullptr;
        if (!gameObject)
            continue;

        // Resolved into a local first, so a failure partway cannot leave a half-filled target in
        // the array.
        LegacyCurveTarget bound;
        Object* owner = nullptr;
        switch (key.classID)
        {
        case ClassID(Light):
            BindLegacyCustomProperty(key, *transform, bound);
            owner = transform;
            break;
        case ClassID(Material):
            // Material curves are owned by the object's renderer; the material itself is fetched
            // from its slot on each write.
            owner = gameObject->FindComponentDerivedFrom(ClassID(Renderer));
            break;
        case ClassID(GameObject):
            owner = gameObject;
            break;
        default:
            owner = gameObject->FindComponentWithScript(ClassIDType(key.classID), key.script);
            break;
        }
        if (!owner || !ResolveLegacyProperty(key.classID, *owner, key.attribute, bound))
            continue;

        if (key.classID == ClassID(Transform))
        {
            // Reached only after a successful resolve, so a transform whose curves all fail is not
            // marked.
            transform->SetTemporaryMark(true);
            switch (bound.kind)
            {
            case kLegacyRotation:
            case kLegacyEulerRotation: mask |= kLegacyChannelRotation; break;
            case kLegacyPosition: mask |= kLegacyChannelPosition; break;
            case kLegacyScale: mask |= kLegacyChannelScale; break;
            default: break;
            }
        }
        bound.targetID = owner->GetInstanceID();
        // Writes cast this back according to the kind: a Renderer for materials, a Transform for
        // custom bindings.
        bound.targetObject = owner;
        target = bound;
    }
    CollectAnimatedTransforms(root, animated);
    // The marks only serve the collection; none outlives the bind.
    ClearAnimatedTransformMarks(root);
}

void CompactLegacyCurveTargets(const LegacyCurveKeyTable& table, dynamic_array<LegacyCurveTarget>& targets)
{
    // With matching sizes the existing bindings are left untouched.
    if (targets.size() != table.Size())
        targets.resize_initialized(table.Size(), LegacyCurveTarget());
}

// ---- writing ------------------------------------------------------------------------------------

bool WriteLegacyCurveValue(const LegacyCurveTarget& target, float value)
{
    switch (target.kind & kLegacyKindMask)
    {
    case kLegacyFloat:
        *static_cast<float*>(target.targetAddress) = value;
        return true;
    case kLegacyBool:
        *static_cast<uint8_t*>(target.targetAddress) = IsLegacyActiveValue(value) ? 1 : 0;
        return true;
    case kLegacyBlendShape:
        static_cast<SkinnedMeshRenderer*>(target.targetObject)->SetBlendShapeChannelWeight(target.kind >> 4, value);
        return true;
    case kLegacyGameObjectActive:
        static_cast<GameObject*>(target.targetObject)->SetActive(IsLegacyActiveValue(value));
        return true;
    case kLegacyCustom:
    {
        AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
        if (!registry)
            return false;
        // The binding is resolved anew on every write, so no CurveTarget is kept between calls.
        CurveTarget bound;
        if (registry->BindFloat(target.binding, *static_cast<Transform*>(target.targetObject), bound) == -1)
            return false;
        SetCurveTargetFloat(bound, value);
        return true;
    }
    case kLegacyMaterialFloat:
    case kLegacyMaterialColor:
    case kLegacyMaterialScaleOffset:
    {
        Renderer* renderer = static_cast<Renderer*>(target.targetObject);
        const int slot = SlotOf(target);
        // The slot was not checked against the renderer at bind time, and the material count may
        // have changed since.
        if (slot >= renderer->GetMaterialCount())
            return false;
        Material* material = renderer->GetInstantiatedMaterial(slot);
        if (!material)
            return false;
        // Undoes the packing from ResolveMaterialProperty: 0x20000250 yields property 0x25, which
        // is 37, and component 2.
        const int propertyID = int((target.kind >> 4) & 0xFFFFFFu);
        const int component = int((target.kind >> 28) & 3u);
        const uint32_t kind = target.kind & kLegacyKindMask;
        if (kind == kLegacyMaterialFloat)
            material->SetFloat(propertyID, value);
        else if (kind == kLegacyMaterialColor)
            material->SetColorComponent(propertyID, component, value);
        else
            material->SetTextureScaleOffsetComponent(propertyID, component, value);
        return true;
    }
    // Unbound targets, transform channels and object references end here, since a single float is
    // not enough to set them.
    default:
        return false;
    }
}

// ---- animated-transform marks ---------------------------------------------------------------------

// Both walks keep their own stack: a deep hierarchy from a file must not exhaust the thread's.
void ClearAnimatedTransformMarks(Transform& transform)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&transform);
    while (!pending.empty())
    {
        Transform* current = pending.back();
        pending.pop_back();
        current->SetTemporaryMark(false);
        for (int i = 0; i < current->GetChildrenCount(); ++i)
            pending.push_back(&current->GetChild(i));
    }
}

// Appends to the list without clearing it. A marked transform ends the walk on its branch, so if
// both a parent and its child are marked, only the parent is listed.
void CollectAnimatedTransforms(Transform& transform, dynamic_array<Transform*>& animated)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&transform);
    while (!pending.empty())
    {
        Transform* current = pending.back();
        pending.pop_back();
        if (current->HasTemporaryMark())
        {
            animated.push_back(current);
            continue;
        }
        // Children pushed last to first so that they come out in sibling order.
        for (int i = current->GetChildrenCount(); i-- > 0;)
            pending.push_back(&current->GetChild(i));
    }
}

// ---- type-tree cache ------------------------------------------------------------------------------

LegacyTypeTreeCache::~LegacyTypeTreeCache()
{
    for (Entry& entry : m_Trees)
        ORVEX_DELETE(entry.tree, kMemAnimation);
}

const TypeTree* LegacyTypeTreeCache::Find(int classID) const
{
    for (const Entry& entry : m_Trees)
        if (entry.classID == classID)
            return entry.tree;
    return nullptr;
}

// Takes ownership of the tree. Duplicates are not checked, so call it only after Find returned
// null. The returned reference survives later growth of the list, which stores pointers.
const TypeTree& LegacyTypeTreeCache::Insert(int classID, TypeTree* tree)
{
    m_Trees.push_back(Entry{classID, tree});
    return *tree;
}

// Null before the startup callback has run and after cleanup.
LegacyTypeTreeCache* GetLegacyTypeTreeCache()
{
    return s_TypeTreeCache;
}
