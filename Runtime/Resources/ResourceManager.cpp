/*
 * Answers resource lookups from two sorted tables, one from paths to objects and one from objects
 * to the objects they depend on. A lookup takes the path's range of entries, loads the
 * dependencies of an entry's object and offers that object to a callback, going on until the
 * callback accepts one. Both tables are searched by bisection with the comparators below, so
 * filling them has to end in a sort or use a sorted insert.
 */
#include "Runtime/Resources/ResourceManager.h"

#include <algorithm>
#include <functional>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/PersistentManager.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ResourceManager, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(ResourceManager)

namespace
{
// Looks at the path alone, so entries sharing a path compare equal and an equal_range returns them
// together.
bool KeyLess(const ResourceContainerEntry& a, const ResourceContainerEntry& b) { return a.first < b.first; }

bool DependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

ClassIDType ClassOfInstanceID(int instanceID)
{
    // An object already in memory answers for itself; otherwise the persistent manager is asked by
    // ID, so an object need not be loaded to be classified.
    if (Object* object = Object::IDToPointer(instanceID))
        return object->GetCachedClassID();
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager ? manager->GetSerializedClassID(instanceID) : ClassIDType(-1);
}
} // namespace

void ResourceManager::SortAfterRead()
{
    // Stable because several objects may share one path and lookups try them in the order they
    // were read.
    std::stable_sort(m_Container.begin(), m_Container.end(), KeyLess);
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(), DependencyLess);
}

void ResourceManager::AddResource(const std::string& path, PPtr<Object> object)
{
    ResourceContainerEntry entry{path, object};
    // upper_bound places the entry behind those with an equal path, as the stable sort would. The
    // path is stored as given, so it must already be in lower case for FindResource to match it.
    m_Container.insert(std::upper_bound(m_Container.begin(), m_Container.end(), entry, KeyLess), entry);
}

void ResourceManager::AddDependencies(PPtr<Object> object, std::vector<PPtr<Object>> dependencies)
{
    ResourceManager_Dependency record{object, std::move(dependencies)};
    m_DependentAssets.insert(
        std::upper_bound(m_DependentAssets.begin(), m_DependentAssets.end(), record, DependencyLess),
        std::move(record));
}

ResourceManager::Range ResourceManager::FindResource(const std::string& path) const
{
    ResourceContainerEntry key;
    key.first = path;
    for (char& c : key.first)
        c = ToLowerAscii(c);
    return std::equal_range(m_Container.begin(), m_Container.end(), key, KeyLess);
}

void ResourceManager::PreloadPass(int instanceID, bool onlyScripts, std::vector<int>& visited)
{
    // Depth first with an explicit stack: a long dependency chain must not exhaust the
    // thread's stack. Each dependency is loaded, then visited, before its next sibling.
    typedef std::pair<const std::vector<PPtr<Object>>*, size_t> Frame;
    std::vector<Frame> frames;
    auto visit = [&](int id) {
        // Marking an object before its list is walked ends cycles: with A needing B and B needing
        // A, the second visit to A pushes nothing.
        if (std::find(visited.begin(), visited.end(), id) != visited.end())
            return;
        ResourceManager_Dependency key;
        key.m_Object = PPtr<Object>::FromInstanceID(id);
        auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, DependencyLess);
        if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != id)
            return;
        visited.push_back(id);
        // The frame points into m_DependentAssets, which therefore must not change while a pass is
        // loading objects.
        frames.emplace_back(&it->m_Dependencies, 0);
    };
    visit(instanceID);
    while (!frames.empty())
    {
        Frame& frame = frames.back();
        if (frame.second == frame.first->size())
        {
            frames.pop_back();
            continue;
        }
        // The index advances before visit runs, because its push may reallocate frames and
        // invalidate the frame reference.
        const int dependencyID = (*frame.first)[frame.second++].GetInstanceID();
        if (!onlyScripts || ClassOfInstanceID(dependencyID) == ClassID(MonoScript))
            (void)InstanceIDToObjectOrLoad(dependencyID);
        // Non-scripts are walked in the scripts pass too, though not loaded, so a script behind a
        // material is still found.
        visit(dependencyID);
    }
}

void ResourceManager::PreloadDependencies(int instanceID)
{
    std::vector<int> visited;
    PreloadPass(instanceID, true, visited);
    // Without this the second pass would find its root already visited and load nothing.
    visited.clear();
    PreloadPass(instanceID, false, visited);
}

ResourceManager* GetResourceManager()
{
    Object* manager = GetManagerByIndex(ManagerContext::kResourceManager);
    return manager && manager->IsDerivedFrom(ClassID(ResourceManager)) ? static_cast<ResourceManager*>(manager)
                                                                        : nullptr;
}

Object* FindLoadedResource(const char* path, const std::function<Object*(Object&)>& match)
{
    ResourceManager* resources = GetResourceManager();
    if (!resources || !path)
        return nullptr;
    std::string query = path;
    std::replace(query.begin(), query.end(), '\\', '/');
    const ResourceManager::Range range = resources->FindResource(query);
    for (auto it = range.first; it != range.second; ++it)
    {
        Object* object = it->second;
        if (!object)
            continue;
        resources->PreloadDependencies(object->GetInstanceID());
        if (Object* found = match(*object))
            return found;
    }
    return nullptr;
}

Object* LoadResourceOfClass(const char* path, ClassIDType classID)
{
    return FindLoadedResource(path, [classID](Object& object) -> Object* {
        if (object.IsDerivedFrom(classID))
            return &object;
        if (object.IsDerivedFrom(ClassID(GameObject)))
        {
            auto& gameObject = static_cast<GameObject&>(object);
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                if (gameObject.GetComponentAtIndex(i).IsDerivedFrom(classID))
                    return &gameObject.GetComponentAtIndex(i);
        }
        return nullptr;
    });
}
