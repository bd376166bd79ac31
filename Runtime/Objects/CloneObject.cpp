/*
 * Copies an object, or the whole Transform hierarchy it belongs to, in stages: bare copies are
 * produced, script components are bound to their scripts, and only then are the contents moved
 * over. The TempRemapTable ties the stages together: it collects source and copy IDs during
 * production, must be sorted before the first lookup, and then drives the later passes and the
 * rewriting of references. AwakeClonedObjects takes the same table as the last step, so a caller
 * can still name or place the copies before that.
 */
#include "Runtime/Objects/CloneObject.h"

#include <algorithm>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"

namespace
{
constexpr uint32_t kCloneTransferFlags = 0x4000;
constexpr uint32_t kCloneReadFlags = 0x10004000;

// Gives the remapper the ID to store for a reference it meets. With the single pair 10 to 50 in
// the table, 10 becomes 50, while 7 has no copy and stays 7. Only a reference is held, so the
// table must be sorted beforehand and outlive the functor.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t) override
    {
        const int32_t copy = m_Table.Find(oldInstanceID);
        return copy ? copy : oldInstanceID;
    }

private:
    const TempRemapTable& m_Table;
};

// Called with the object-table lock held: registration without taking it again.
Object* ProduceCopy(ClassIDType classID)
{
    return Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefaultNoLockCheck);
}

// Builds one GameObject, its components and, by recursion, its children; apart from basic fields
// and local pose they are still unfilled. The table is unsorted during this pass, so nothing here
// may call Find.
GameObject* CloneGameObjectShell(GameObject& source, TempRemapTable& table)
{
    auto* copy = static_cast<GameObject*>(ProduceCopy(ClassID(GameObject)));
    if (!copy)
        return nullptr;
    table.Add(source.GetInstanceID(), copy->GetInstanceID());
    source.CopyBasicFieldsTo(*copy);

    GameObject::Container& components = copy->GetComponentContainerInternal();
    components.reserve(source.GetComponentCount());
    Transform* sourceTransform = source.GetTransformPtr();
    Transform* copyTransform = nullptr;
    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Component& original = source.GetComponentAtIndex(i);
        auto* component = static_cast<Component*>(ProduceCopy(original.GetCachedClassID()));
        if (!component)
            continue;
        // The list is filled directly, so the owner link has to be set by hand as well. Source
        // order is kept, and a component that can't be produced is left out.
        components.push_back(GameObject::ComponentPair{original.GetCachedClassID(), component});
        component->SetGameObjectInternal(copy);
        table.Add(original.GetInstanceID(), component->GetInstanceID());
        if (&original == sourceTransform)
            copyTransform = static_cast<Transform*>(component);
    }
    if (!sourceTransform || !copyTransform)
        return copy;

    copyTransform->CopyLocalPose(*sourceTransform);
    copyTransform->GetChildrenInternal().reserve(size_t(sourceTransform->GetChildrenCount()));
    for (int i = 0; i < sourceTransform->GetChildrenCount(); ++i)
    {
        GameObject* child = sourceTransform->GetChild(i).GetGameObjectPtr();
        GameObject* childCopy = child ? CloneGameObjectShell(*child, table) : nullptr;
        Transform* childTransform = childCopy ? childCopy->GetTransformPtr() : nullptr;
        if (!childTransform)
            continue;
        // Parent and child list are two separate links and both are set here. The topmost copy has
        // no level above it, so this pass gives it no parent.
        childTransform->SetParentInternal(copyTransform);
        copyTransform->GetChildrenInternal().push_back(childTransform);
    }
    return copy;
}

// Moves the fields through a memory stream: the source writes itself, the copy reads the same
// bytes, and a last pass over the copy turns references to source objects into references to their
// copies.
void CopyBySerialization(Object& source, Object& copy, const TempRemapTable& table)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWriter writer(kCloneTransferFlags, kMemTempAlloc);
    writer.GetCachedWriter().Attach(&sink);
    source.SerializeWith(writer);
    writer.GetCachedWriter().Finish();

    MemoryCacherReadBlocks blocks(sink.GetBlocks(), sink.GetLength(), sink.GetBlockSize());
    StreamedBinaryReader reader(kCloneReadFlags, copy.GetMemoryLabel());
    reader.GetCachedReader().Attach(&blocks, 0, sink.GetLength());
    copy.SerializeWith(reader);
    reader.GetCachedReader().Detach();

    RemapFunctorTempRemapTable functor(table);
    PPtrRemapper remapper(kCloneTransferFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    copy.SerializeWith(remapper);
}

void NameAsClone(Object& copy)
{
    // Component passes both name calls on, so for a component this renames its GameObject: "Cube"
    // becomes "Cube(Clone)". Child objects keep their names.
    const EngineString name = EngineString(copy.GetName()) + "(Clone)";
    copy.SetName(name.c_str());
}

Transform* RootTransformOfCopy(Object& copy)
{
    GameObject* gameObject = nullptr;
    if (copy.IsDerivedFrom(ClassID(GameObject)))
        gameObject = static_cast<GameObject*>(&copy);
    else if (copy.IsDerivedFrom(ClassID(Component)))
        gameObject = static_cast<Component&>(copy).GetGameObjectPtr();
    return gameObject ? gameObject->GetTransformPtr() : nullptr;
}
} // namespace

TempRemapTable::TempRemapTable() : m_Pairs(kMemTempAlloc) { m_Pairs.reserve(64); }

void TempRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(), [](const Pair& a, const Pair& b) { return a.source < b.source; });
}

int32_t TempRemapTable::Find(int32_t source) const
{
    // lower_bound yields the first pair not below the ID, which may belong to another source: with
    // sources 5 and 9, asking for 7 lands on 9 and has to give 0.
    const Pair* it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source,
                                      [](const Pair& p, int32_t id) { return p.source < id; });
    return it != m_Pairs.end() && it->source == source ? it->copy : 0;
}

Object* CloneObjectHierarchy(Object& source, TempRemapTable& table)
{
    GameObject* root = nullptr;
    if (source.IsDerivedFrom(ClassID(GameObject)))
        root = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFrom(ClassID(Component)))
        root = static_cast<Component&>(source).GetGameObjectPtr();

    {
        ObjectTableLock lock;
        if (root)
            CloneGameObjectShell(*root, table);
        else if (Object* copy = ProduceCopy(source.GetCachedClassID()))
            table.Add(source.GetInstanceID(), copy->GetInstanceID());
    }
    table.Sort();

    // Script components carry the same script; binding may run script code, so not under the lock.
    // Every copy is bound before any is filled: a script field that refers to another copied
    // script component finds that copy's instance only once it has one.
    const ScriptComponentHooks& scripting = GetScriptComponentHooks();
    for (const TempRemapTable::Pair& pair : table.GetPairs())
    {
        // Looked up by ID in both passes, because script code run by an earlier binding may have
        // destroyed one of the objects; such a pair is skipped.
        Object* original = Object::IDToPointer(pair.source);
        Object* copy = Object::IDToPointer(pair.copy);
        if (!original || !copy || original->GetCachedClassID() != ClassID(MonoBehaviour) ||
            !scripting.getComponentScriptClass || !scripting.setScript)
            continue;
        ScriptingClassPtr klass = scripting.getComponentScriptClass(*static_cast<Component*>(original));
        Object* script = klass && scripting.findScriptOfClass ? scripting.findScriptOfClass(klass) : nullptr;
        scripting.setScript(*static_cast<Component*>(copy), script, klass);
    }
    for (const TempRemapTable::Pair& pair : table.GetPairs())
    {
        Object* original = Object::IDToPointer(pair.source);
        Object* copy = Object::IDToPointer(pair.copy);
        if (!original || !copy)
            continue;
        const ClassIDType classID = original->GetCachedClassID();
        // These two got their contents while the hierarchy was built. The test is for the exact
        // class, so a RectTransform goes on to the steps below.
        if (classID == ClassID(GameObject) || classID == ClassID(Transform))
            continue;
        if (classID == ClassID(RectTransform))
        {
            // Its own fields have no serialized form here: set straight, the copy is not awake yet.
            static_cast<RectTransform*>(copy)->CopyRectPropertiesFrom(*static_cast<RectTransform*>(original));
        }
        CopyBySerialization(*original, *copy, table);
    }
    return Object::IDToPointer(table.Find(source.GetInstanceID()));
}

Object* CloneObject(Object& source)
{
    TempRemapTable table;
    Object* copy = CloneObjectHierarchy(source, table);
    if (copy)
        NameAsClone(*copy);
    AwakeClonedObjects(table);
    return copy;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation,
                          TempRemapTable& table)
{
    Object* copy = CloneObjectHierarchy(source, table);
    if (!copy)
        return nullptr;
    NameAsClone(*copy);
    if (Transform* root = RootTransformOfCopy(*copy))
    {
        // A RectTransform is woken here before its pose is set, and again with the other copies in
        // AwakeClonedObjects.
        if (root->IsDerivedFrom(ClassID(RectTransform)))
            root->AwakeAfterLoad(0);
        root->SetPosition(position);
        root->SetRotation(rotation);
    }
    return copy;
}

Object* InstantiateObjectAndAwake(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    Object* copy = InstantiateObject(source, position, rotation, table);
    // Not tied to the result: the table can hold copies even when the requested one, such as a
    // single component, could not be made.
    AwakeClonedObjects(table);
    return copy;
}

void AwakeClonedObjects(TempRemapTable& table)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.GetPairs().size());
    for (const TempRemapTable::Pair& pair : table.GetPairs())
    {
        Object* copy = Object::IDToPointer(pair.copy);
        if (!copy)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    // No copy is woken until all of them are queued with their hide flags cleared.
    queue.AwakeAllInExecutionOrder(4, false);
}
