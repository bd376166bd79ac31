/*
 * Carries the managed calls on objects, components and scriptable objects into the engine: a
 * wrapper is turned into its native object, one engine function does the work, and a native result
 * goes back as a wrapper, string or array. Where ResolveScriptingWrapper is used, its result is
 * dereferenced with no null check here; where GetCachedPtrFromScriptingObject is used, null is an
 * expected answer and is handled or passed on. Component calls mostly go through
 * ComponentGameObject, which raises when there is no GameObject. The layout snapshot call adds a
 * cache in front: Find is tried first, and only a miss reaches the object's own component lookup,
 * whose result is then kept for later passes.
 */
#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"

#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/TagManager.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Find modes of FindAllObjectsOfType.
constexpr int kFindIncludingAssets = 0;
constexpr int kFindActiveSceneObjects = 1;

// Scripts are never handed a component without its GameObject; should one reach a call,
// it gets the same answer as the transform property rather than a crash.
GameObject& ComponentGameObject(ScriptingObjectPtr self)
{
    GameObject* gameObject = ResolveScriptingWrapper<Component>(self)->GetGameObjectPtr();
    if (!gameObject)
        RaiseOrvexException("The component is not attached to any game object!");
    return *gameObject;
}
} // namespace

// Turns a tag name into its number, raising for a null name and for an unknown one. A missing tag
// manager counts as an unknown tag, so -1 never reaches the caller.
int ScriptingTagFromString(ScriptingStringArg tag)
{
    if (tag.IsNull())
        RaiseNullReferenceException("Tag: tag name is null.");
    const std::string name = tag.ToUTF8();
    const TagManager* tags = GetTagManager();
    const int number = tags ? tags->StringToTag(name) : -1;
    if (number == -1)
        RaiseOrvexException("Tag: %s is not defined.", name.c_str());
    return number;
}

// ---- OrvexEngine.Object ----------------------------------------------------------------------

ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr source)
{
    return GetOrCreateScriptingWrapper(CloneObject(*ResolveScriptingWrapper<Object>(source)));
}

ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr source,
                                                                          const Vector3f* position,
                                                                          const Quaternionf* rotation)
{
    Object& original = *ResolveScriptingWrapper<Object>(source);
    return GetOrCreateScriptingWrapper(InstantiateObjectAndAwake(original, *position, *rotation));
}

// Works from the instance ID instead of the native pointer, so nothing is dereferenced here.
void Object_CUSTOM_Destroy(ScriptingObjectPtr object, float delay)
{
    Scripting::DestroyObjectFromScripting(GetInstanceIDFromScriptingObject(object), delay);
}

void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr object, bool)
{
    // The asset flag is accepted for the managed signature's sake: assets are never destroyed here.
    if (Object* native = GetCachedPtrFromScriptingObject(object))
        Scripting::DestroyObjectImmediate(native, false);
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindActiveSceneObjects);
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindIncludingAssets);
}

ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self)
{
    return NewScriptingStringFromUTF8(ResolveScriptingWrapper<Object>(self)->GetName());
}

void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringArg name)
{
    ResolveScriptingWrapper<Object>(self)->SetName(name.ToUTF8().c_str());
}

int32_t Object_Get_Custom_PropHideFlags(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<Object>(self)->GetHideFlags();
}

void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int32_t flags)
{
    ResolveScriptingWrapper<Object>(self)->SetHideFlags(flags);
}

// Does nothing, and raises nothing, when the native object is gone or no scene manager exists.
void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr object)
{
    Object* native = GetCachedPtrFromScriptingObject(object);
    if (native && GetSceneManagerPtr())
        GetSceneManager().DontDestroyOnLoad(native);
}

// The cached pointer goes on without a null check, so ObjectToString has to accept null.
ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr self)
{
    return NewScriptingStringFromUTF8(ObjectToString(GetCachedPtrFromScriptingObject(self)).c_str());
}

bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    return DoesObjectWithInstanceIDExist(instanceID);
}

// ---- OrvexEngine.Component -------------------------------------------------------------------

ScriptingObjectPtr Component_Get_Custom_PropTransform(ScriptingObjectPtr self)
{
    return GetTransformWrapperOf(ComponentGameObject(self));
}

// Unlike the transform property, this does not raise when the GameObject is missing: the null
// pointer is handed to the wrapper lookup.
ScriptingObjectPtr Component_Get_Custom_PropGameObject(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(ResolveScriptingWrapper<Component>(self)->GetGameObjectPtr());
}

void Component_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                           void* oneFurtherThanResult)
{
    // The caller passes the address just past its result field, so the result lies one pointer
    // lower: with 8-byte pointers, 0x1008 means a write to 0x1000.
    ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(oneFurtherThanResult) - 1;
    auto* component = static_cast<Component*>(GetCachedPtrFromScriptingObject(self));
    // The slot is cleared before raising, so the caller's field does not keep an old value.
    if (!component || !component->GetGameObjectPtr())
    {
        *slot = nullptr;
        RaiseNullReferenceExceptionForWrapper(self);
    }
    *slot = ScriptingGetComponentFastPath(component->GetGameObject(), type);
}

ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingStringArg className)
{
    return ScriptingGetComponentByName(ComponentGameObject(self), className.ToUTF8().c_str());
}

void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                   ScriptingObjectPtr resultList)
{
    // Asks for every match on this one object, inactive ones included, with the matches going into
    // the caller's list.
    ComponentSearchOptions options;
    options.gameObject = &ComponentGameObject(self);
    options.type = type;
    options.resultList = resultList;
    options.recursive = false;
    options.firstOnly = false;
    options.includeInactive = true;
    options.direction = 0;
    options.elementTypeFromType = false;
    ScriptingGetComponents(options);
}

void LayoutRebuildJob_CUSTOM_LayoutComponentsInternal(ScriptingObjectPtr self, ScriptingClassPtr interfaceClass,
                                                      ScriptingObjectPtr resultList, bool activeAndEnabledOnly)
{
    ScriptingGetComponentsImplementing(ComponentGameObject(self), interfaceClass, resultList, activeAndEnabledOnly);
}

namespace
{
/// The layout passes' answers by component object and question. A rebuild asks each object of
/// its tree the same few questions in every pass; while no component list and no behaviour's
/// state has changed anywhere the answers stand, and this table is read in place of the
/// component, its object and the object's cache. Each question keeps its answers in the order
/// they were first asked, which is the order every pass asks them again: the next one is tried
/// before the index. Only answers that fit a snapshot are kept.
class LayoutAnswers
{
public:
    /// The kept answer's count, the answer written to out when it fits capacity; -1 when none
    /// is kept.
    int32_t Find(ScriptingObjectPtr owner, ScriptingClassPtr question, bool enabledOnly, ScriptingObjectPtr* out,
                 int32_t capacity)
    {
        // Answers hold for one pair of versions only. If either has moved, all of them are dropped
        // before the lookup, which then misses.
        if (__builtin_expect(m_ListVersion != GameObject::GetAnyComponentListVersion() ||
                                 m_StateVersion != GameObject::GetBehaviourStateVersion(),
                             0))
            Forget();
        Lane* lane = LaneOf(question, enabledOnly);
        if (!lane || lane->answers.empty())
            return -1;
        // The cursor guesses that this owner follows the last one asked. After A, B and C are kept
        // it stands at 3; the next pass asks A, finds it through the index at 0 and sets the
        // cursor to 1, so B and C match at once.
        size_t at = lane->cursor;
        if (__builtin_expect(at >= lane->answers.size() || lane->answers[at].owner != owner, 0))
        {
            at = IndexOf(owner, uint32_t(lane - m_Lanes.data()));
            if (at == kNone)
                return -1;
        }
        // Moved on even when the answer turns out not to fit, so the next owner in order is still
        // found directly.
        lane->cursor = at + 1;
        // More than the caller holds: the count alone, as the snapshot gives it.
        const Answer& answer = lane->answers[at];
        // Reached when this call brings a smaller buffer than the one the answer was kept from.
        // Nothing is written to out.
        if (int32_t(answer.count) > capacity)
            return int32_t(answer.count);
        // Up to two items sit in the answer itself, longer ones in the shared spill array. That is
        // addressed by offset because it can reallocate as it grows.
        const ScriptingObjectPtr* items = answer.count <= kInline ? answer.inline_ : m_Spilled.data() + answer.first;
        for (uint32_t k = 0; k < answer.count; ++k)
            out[k] = items[k];
        return int32_t(answer.count);
    }
    /// Keeps the answer when the versions Find saw still stand.
    [[gnu::noinline]] void Keep(ScriptingObjectPtr owner, ScriptingClassPtr question, bool enabledOnly, const ScriptingObjectPtr* items,
              int32_t count)
    {
        // The versions are compared with those last adopted by Forget, so a result taken after a
        // change is not mixed with older answers. The next Find adopts the new versions.
        if (m_ListVersion != GameObject::GetAnyComponentListVersion() ||
            m_StateVersion != GameObject::GetBehaviourStateVersion() || count < 0)
            return;
        // At 65536 answers the whole table is emptied, not trimmed. This must come before the
        // spill offset and the answer's index are taken, since both restart at zero.
        if (m_Used >= kMaxAnswers)
            Forget();
        Lane* lane = LaneOf(question, enabledOnly);
        if (!lane)
        {
            // Lanes outlive Forget, so the first 16 questions hold their places for good. A
            // further question is simply not kept, and each Find for it returns -1.
            if (m_Lanes.size() >= kMaxLanes)
                return;
            m_Lanes.push_back(Lane{question, enabledOnly, {}, 0});
            // Taken after push_back, which may have moved the lanes.
            lane = &m_Lanes.back();
        }
        Answer answer{owner, {nullptr, nullptr}, 0, uint32_t(count)};
        if (count <= int32_t(kInline))
            std::copy(items, items + count, answer.inline_);
        else
        {
            answer.first = uint32_t(m_Spilled.size());
            m_Spilled.insert(m_Spilled.end(), items, items + count);
        }
        const uint32_t laneIndex = uint32_t(lane - m_Lanes.data());
        lane->answers.push_back(answer);
        // Left at the end, so the next owner, if new, goes through the index and misses there.
        lane->cursor = lane->answers.size();
        // Keeps the table at most half full, so a probe always meets a free slot and stops. With
        // 256 slots the 128th answer still fits (128 * 2 = 256), and the 129th doubles the table
        // first.
        if ((m_Used + 1) * 2 > m_Slots.size())
            Grow();
        Place(Slot{owner, uint32_t(lane->answers.size() - 1), laneIndex, m_Generation});
        ++m_Used;
    }

private:
    static constexpr size_t kMaxAnswers = 1 << 16;
    static constexpr size_t kMaxLanes = 16;
    static constexpr size_t kNone = ~size_t(0);
    static constexpr uint32_t kInline = 2;
    // One object's result for one question. The field first matters only when count exceeds
    // kInline.
    struct Answer
    {
        ScriptingObjectPtr owner;
        ScriptingObjectPtr inline_[kInline];
        uint32_t first, count;
    };
    // The answers to one question, a pair of class and enabled flag, in the order they were first
    // kept.
    struct Lane
    {
        ScriptingClassPtr question;
        bool enabledOnly;
        std::vector<Answer> answers;
        size_t cursor;
    };
    struct Slot
    {
        ScriptingObjectPtr owner;
        uint32_t index, lane;
        uint32_t generation; ///< the slot is in use when it is the table's
    };
    // A linear scan is enough, as there are at most 16 lanes. The pointer holds only until a lane
    // is added.
    Lane* LaneOf(ScriptingClassPtr question, bool enabledOnly)
    {
        for (Lane& lane : m_Lanes)
            if (lane.question == question && lane.enabledOnly == enabledOnly)
                return &lane;
        return nullptr;
    }
    size_t Home(ScriptingObjectPtr owner, uint32_t lane) const
    {
        // A lane number is below 16 and owners step by 31, so their keys do not overlap: a shifted
        // address of 10 gives 310 to 325, and 11 starts at 341.
        const uint64_t key = (uint64_t(uintptr_t(owner)) >> 4) * 31 + lane;
        // The mask replaces a modulo and needs a power-of-two size, which Grow provides by
        // starting at 256 and doubling.
        return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_Slots.size() - 1);
    }
    // Probes forward from the home slot and wraps at the end. Entries are never removed singly, so
    // the first slot of another generation proves that the key is absent.
    [[gnu::noinline]] size_t IndexOf(ScriptingObjectPtr owner, uint32_t lane) const
    {
        if (m_Slots.empty())
            return kNone;
        for (size_t i = Home(owner, lane);; i = (i + 1) & (m_Slots.size() - 1))
        {
            const Slot& slot = m_Slots[i];
            if (slot.generation != m_Generation)
                return kNone;
            if (slot.owner == owner && slot.lane == lane)
                return slot.index;
        }
    }
    // Needs a free slot, or the loop would not end; Keep sees to that by growing first. It does
    // not look for an equal key.
    void Place(const Slot& s)
    {
        size_t i = Home(s.owner, s.lane);
        while (m_Slots[i].generation == m_Generation)
            i = (i + 1) & (m_Slots.size() - 1);
        m_Slots[i] = s;
    }
    // Empties the table without touching the slots: raising the generation turns every one of them
    // free at once. The vectors keep their capacity for the next fill.
    [[gnu::noinline]] void Forget()
    {
        m_ListVersion = GameObject::GetAnyComponentListVersion();
        m_StateVersion = GameObject::GetBehaviourStateVersion();
        // The versions are adopted even when nothing is kept, or Keep would go on refusing. With
        // no answers counted, the lanes and the spill array are already empty.
        if (m_Used == 0)
            return;
        ++m_Generation;
        m_Used = 0;
        m_Spilled.clear();
        for (Lane& lane : m_Lanes)
        {
            lane.answers.clear();
            lane.cursor = 0;
        }
    }
    void Grow()
    {
        // After the swap, old holds the previous slots and m_Slots the larger, blank table.
        std::vector<Slot> old(std::max<size_t>(m_Slots.size() * 2, 256));
        old.swap(m_Slots);
        // Marks the new slots free. The live entries are then placed afresh, because their home
        // depends on the table's size, while leftovers of earlier generations are dropped.
        for (Slot& s : m_Slots)
            s.generation = m_Generation - 1;
        for (const Slot& s : old)
            if (s.generation == m_Generation)
                Place(s);
    }

    std::vector<Lane> m_Lanes;
    std::vector<Slot> m_Slots;
    std::vector<ScriptingObjectPtr> m_Spilled;
    // Counts the answers of all lanes together, which equals the slots in use.
    size_t m_Used = 0;
    uint32_t m_Generation = 1;
    uint32_t m_ListVersion = 0;
    uint32_t m_StateVersion = 0;
};

// The one table, built on first use and shared by the lookup and the keeping step.
LayoutAnswers& Answers()
{
    static LayoutAnswers s_Answers;
    return s_Answers;
}

/// The snapshot taken from the object's cache, kept when it fits.
[[gnu::noinline]] int32_t SnapshotAndKeep(ScriptingObjectPtr self, ScriptingClassPtr interfaceClass,
                                          ScriptingObjectPtr* out, int32_t capacity, bool activeAndEnabledOnly)
{
    const int32_t count = ScriptingSnapshotComponentsImplementing(ComponentGameObject(self), interfaceClass, out,
                                                                  capacity, activeAndEnabledOnly);
    // A count above capacity means out does not hold the full result, so it is not kept and the
    // next call takes the snapshot again.
    if (count <= capacity)
        Answers().Keep(self, interfaceClass, activeAndEnabledOnly, out, count);
    return count;
}
} // namespace

// Returns the number of matches, which may exceed capacity; the caller must compare the two before
// reading out. A hit uses self only as a key and does not resolve it.
int32_t LayoutRebuildJob_CUSTOM_SnapshotLayoutComponentsInternal(ScriptingObjectPtr self,
                                                                 ScriptingClassPtr interfaceClass,
                                                                 ScriptingObjectPtr* out, int32_t capacity,
                                                                 bool activeAndEnabledOnly)
{
    LayoutAnswers& answers = Answers();
    const int32_t kept = answers.Find(self, interfaceClass, activeAndEnabledOnly, out, capacity);
    // Zero is a valid kept answer, so a component whose object has no matches also skips the
    // snapshot.
    if (__builtin_expect(kept >= 0, 1))
        return kept;
    return SnapshotAndKeep(self, interfaceClass, out, capacity, activeAndEnabledOnly);
}

uint64_t LayoutRebuildJob_CUSTOM_LayoutShapeVersionInternal()
{
    return ScriptingShapeVersion();
}

bool Component_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringArg tag)
{
    // Resolved before the tag, so a detached component raises first. An undefined tag raises as
    // well; it does not compare as false.
    GameObject& gameObject = ComponentGameObject(self);
    return ScriptingTagFromString(tag) == gameObject.GetTag();
}

// The message calls drop whether any script received the message; the options are not acted on.
void Component_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                  ScriptingObjectPtr value, int32_t)
{
    Scripting::SendMessage(ComponentGameObject(self), methodName.ToUTF8(), value);
}

void Component_CUSTOM_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                         ScriptingObjectPtr value, int32_t)
{
    Scripting::SendMessageUpwards(ComponentGameObject(self), methodName.ToUTF8(), value);
}

void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringArg methodName,
                                       ScriptingObjectPtr value, int32_t)
{
    Scripting::BroadcastMessage(ComponentGameObject(self), methodName.ToUTF8(), value);
}

// ---- OrvexEngine.ScriptableObject ------------------------------------------------------------

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateNativeScriptableObjectForWrapper(self);
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringArg className)
{
    return CreateScriptableObjectByName(className.ToUTF8());
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type, true);
}
