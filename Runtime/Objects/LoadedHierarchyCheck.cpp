/*
 * Checks the links between the Transforms, GameObjects and components loaded from one file, and
 * cuts or completes those that contradict each other. The constructor sorts the records by type
 * and remembers their local IDs, and four passes then run over them: parents, children, component
 * lists, owners. The order matters, because the child pass trusts the parent links and the owner
 * pass relies on the set of listed components. Objects are not destroyed, only their links change,
 * and each finding is logged as an error and counted.
 */
#include "Runtime/Objects/LoadedHierarchyCheck.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
class HierarchyCheck
{
public:
    HierarchyCheck(const char* path, const dynamic_array<LoadedObjectRecord>& objects) : m_Path(path)
    {
        for (const LoadedObjectRecord& record : objects)
        {
            // A repeated object keeps its first local ID and is left out here, so that no pass
            // handles it twice.
            if (!record.object || !m_LocalIDs.emplace(record.object, record.localID).second)
                continue;
            // Member already works here because the object has just entered the map. A Transform
            // is a component too, so it also lands in the component list.
            if (Transform* transform = Member<Transform>(record.object))
                m_Transforms.push_back(transform);
            if (GameObject* gameObject = Member<GameObject>(record.object))
                m_GameObjects.push_back(gameObject);
            if (Component* component = Member<Component>(record.object))
                m_Components.push_back(component);
        }
    }

    int Run()
    {
        CheckParents();
        CheckChildren();
        CheckComponentLists();
        CheckOwners();
        return m_Lines;
    }

private:
    /// The object when it is one of the checked objects and of class T, else null.
    template <class T>
    T* Member(Object* object) const
    {
        // The map is asked first and compares only the address, so IsDerivedFrom is called on
        // objects of this file alone.
        return object && m_LocalIDs.count(object) && object->IsDerivedFrom(T::kClassIDStatic) ? static_cast<T*>(object)
                                                                                                : nullptr;
    }

    // The object must be one of the checked ones: the map's index operator would add an unknown
    // object with local ID 0, and Member would then accept it.
    void Report(Object& object, const char* what)
    {
        ErrorString(FormatString("Damaged file '%s': the %s with local ID %lld %s.", m_Path, object.GetClassName(),
                                 static_cast<long long>(m_LocalIDs[&object]), what)
                        .c_str());
        ++m_Lines;
    }

    void CheckParents()
    {
        for (Transform* transform : m_Transforms)
        {
            Transform* parent = transform->GetParent();
            if (!parent)
                continue;
            if (parent == transform)
                Report(*transform, "names itself as its parent; the link is refused");
            else if (!Member<Transform>(parent))
                Report(*transform, "names a parent that is not a Transform of this file; the link is refused");
            else
                continue;
            // Reached by the two refused cases only. Afterwards each parent that is left is a
            // Transform of this file, which the climb below needs.
            transform->SetParentInternal(nullptr);
        }
        // A chain longer than the number of Transforms runs in a circle; each member of a
        // circle finds itself on the way up, so the first one met breaks it.
        const size_t limit = m_Transforms.size();
        for (Transform* transform : m_Transforms)
        {
            Transform* up = transform->GetParent();
            // With parents A to B, B to C and C to A, the climb from A passes B and C and meets A
            // again, so A's link is cut; B then climbs to A and ends at null. For a D whose parent
            // is A, the climb circles without meeting D, and only the step limit ends it; D keeps
            // its link.
            for (size_t steps = 0; up && up != transform && steps < limit; ++steps)
                up = up->GetParent();
            if (up != transform)
                continue;
            Report(*transform, "is its own ancestor; the link to its parent is refused");
            // If the former parent still lists this Transform, CheckChildren refuses that entry
            // because the parent no longer matches.
            transform->SetParentInternal(nullptr);
        }
    }

    void CheckChildren()
    {
        // Every child kept names its parent, so it stands in one list at most.
        std::unordered_set<Transform*> listed;
        for (Transform* transform : m_Transforms)
        {
            Transform::TransformList& children = transform->GetChildrenInternal();
            // Entries that pass are moved down over refused ones. From A, X, B with X refused, B
            // goes to index 1 and the size becomes 2. Since kept never exceeds i, no unread entry
            // is overwritten.
            size_t kept = 0;
            for (size_t i = 0; i < children.size(); ++i)
            {
                Transform* child = Member<Transform>(children[i]);
                if (!child)
                    Report(*transform, "lists a child that is not a Transform of this file; the entry is refused");
                else if (child == transform)
                    Report(*transform, "lists itself as a child; the entry is refused");
                else if (child->GetParent() != transform)
                    Report(*transform, "lists a child whose parent is another; the entry is refused");
                else if (!listed.insert(child).second)
                    Report(*transform, "lists a child more than once; the repeated entry is refused");
                else
                    children[kept++] = child;
            }
            children.resize_uninitialized(kept);
        }
        // Needs the finished set: a Transform may come before its parent in the file, when the
        // parent's list has not been read yet.
        for (Transform* transform : m_Transforms)
        {
            Transform* parent = transform->GetParent();
            if (!parent || listed.count(transform))
                continue;
            Report(*transform, "is missing from its parent's children; it is added to them");
            // The parent is known to be a Transform of this file since CheckParents. The child
            // goes to the end, as its place among its siblings is not known.
            parent->GetChildrenInternal().push_back(transform);
        }
    }

    void CheckComponentLists()
    {
        for (GameObject* gameObject : m_GameObjects)
        {
            // Taking the list for writing moves the component list version, even if no entry
            // changes.
            GameObject::Container& list = gameObject->GetComponentContainerInternal();
            std::unordered_set<Component*> seen;
            size_t kept = 0;
            for (size_t i = 0; i < list.size(); ++i)
            {
                Component* component = Member<Component>(list[i].component);
                GameObject* owner = component ? component->GetGameObjectPtr() : nullptr;
                // Tells an entry that is null from one that points outside the file; Member gives
                // null for both.
                if (!list[i].component)
                    Report(*gameObject, "lists a component that could not be loaded; the entry is refused");
                else if (!component)
                    Report(*gameObject, "lists a component that is not one of this file's; the entry is refused");
                else if (!seen.insert(component).second)
                    Report(*gameObject, "lists a component more than once; the repeated entry is refused");
                else if (owner && owner != gameObject)
                    Report(*gameObject, "lists a component of another game object; the entry is refused");
                else
                {
                    // The first GameObject that lists an ownerless component becomes its owner. A
                    // later one listing the same component then finds another owner and has its
                    // entry refused.
                    if (!owner)
                    {
                        Report(*component, "has no game object but is listed by one; it is given that one");
                        component->SetGameObjectInternal(gameObject);
                    }
                    list[kept] = list[i];
                    // The class ID comes from the component itself, not from the entry read,
                    // because the Transform search below and the GameObject's own lookups go by
                    // it.
                    list[kept++].classID = component->GetCachedClassID();
                }
            }
            list.resize_uninitialized(kept);
            // Components reach their Transform through the game object without a check.
            const bool hasTransform = std::any_of(list.begin(), list.end(), [](const GameObject::ComponentPair& pair) {
                return pair.classID == ClassID(Transform) || pair.classID == ClassID(RectTransform);
            });
            // An empty list passes without a report.
            if (!list.empty() && !hasTransform)
            {
                Report(*gameObject, "lists no Transform; its components are refused");
                // With the owner cleared, CheckOwners skips these components, so the whole list
                // costs one line.
                for (const GameObject::ComponentPair& pair : list)
                    pair.component->SetGameObjectInternal(nullptr);
                list.resize_uninitialized(0);
            }
            // Only entries that survived every check above count as listed.
            for (const GameObject::ComponentPair& pair : list)
                m_Listed.insert(pair.component);
            // Lookups take the Transform from index 0.
            for (size_t i = 1; i < list.size(); ++i)
                if (list[i].classID == ClassID(Transform) || list[i].classID == ClassID(RectTransform))
                {
                    std::rotate(list.begin(), list.begin() + i, list.begin() + i + 1);
                    break;
                }
        }
    }

    void CheckOwners()
    {
        for (Component* component : m_Components)
        {
            GameObject* owner = component->GetGameObjectPtr();
            // A component without an owner is accepted here. One that is listed already has the
            // listing GameObject as its owner, by the checks in CheckComponentLists.
            if (!owner || m_Listed.count(component))
                continue;
            if (!Member<GameObject>(owner))
                Report(*component, "names a game object that is not one of this file's; the link is refused");
            else
                Report(*component, "names a game object that does not list it; the link is refused");
            // Both cases lose the link; they differ only in the text.
            component->SetGameObjectInternal(nullptr);
        }
    }

    const char* m_Path;
    // Serves both as the test for belonging to the file and as the source of the IDs in the
    // reports.
    std::unordered_map<Object*, int64_t> m_LocalIDs;
    std::vector<Transform*> m_Transforms;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Component*> m_Components;
    std::unordered_set<Component*> m_Listed;
    int m_Lines = 0;
};
} // namespace

// Returns the number of lines logged, 0 when all links agree.
int RefuseBrokenHierarchyLinks(const char* path, const dynamic_array<LoadedObjectRecord>& objects)
{
    return HierarchyCheck(path, objects).Run();
}
