#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// Where the engine API assembly keeps the managed counterparts of native classes.
const char* const kEngineNamespaces[] = {"OrvexEngine", "OrvexEngine.Audio", "OrvexEngine.Experimental.Director"};

/// The first class of the name in the engine API assembly's namespaces; a script assembly
/// cannot stand in for an engine class.
ScriptingClassPtr FindInEngineNamespaces(ScriptingImagePtr engineImage, const char* name)
{
    if (!engineImage || !name || !*name)
        return nullptr;
    for (const char* nameSpace : kEngineNamespaces)
        if (ScriptingClassPtr klass = GetScriptingClassFromImage(engineImage, nameSpace, name))
            return klass;
    return nullptr;
}

/// A class of the native class's name counts only when it derives from the managed Object.
ScriptingClassPtr FindOwnManagedClass(ScriptingImagePtr engineImage, const char* name, ScriptingClassPtr managedRoot)
{
    ScriptingClassPtr klass = FindInEngineNamespaces(engineImage, name);
    return klass && managedRoot && IsScriptingClassSubclassOf(klass, managedRoot) ? klass : nullptr;
}
} // namespace

ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    SetManagerByIndex(ManagerContext::kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    // Deleted without the object model's clean-up: the slot must not keep a dead manager.
    if (GetManagerByIndex(ManagerContext::kMonoManager) == this)
        SetManagerByIndex(ManagerContext::kMonoManager, nullptr);
    ClearMonoScriptCacheTable();
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    dynamic_array<int> classIDs;
    Object::FindAllDerivedClasses(ClassID(Object), classIDs, false);
    int highest = 0;
    for (int classID : classIDs)
        highest = std::max(highest, classID);
    m_ClassIDToScriptingClass.assign(classIDs.empty() ? 1 : size_t(highest) + 1, nullptr);
    m_ScriptingClassToClassID.clear();

    ScriptingClassPtr managedRoot = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "Object");
    // The first assembly of the list is the engine API assembly.
    const std::vector<ScriptingImagePtr>& images = GetScriptingAssemblyImages();
    ScriptingImagePtr engineImage = images.empty() ? nullptr : images[0];
    std::vector<ScriptingClassPtr> own(m_ClassIDToScriptingClass.size(), nullptr);
    for (int classID : classIDs)
        own[size_t(classID)] = FindOwnManagedClass(engineImage, Object::ClassIDToString(classID), managedRoot);

    for (int classID : classIDs)
    {
        ScriptingClassPtr klass = nullptr;
        // Walk down to Object (class 0), which has its own managed class too.
        for (int id = classID; id >= 0 && !klass; id = id == 0 ? -1 : Object::GetSuperClassID(id))
            if (size_t(id) < own.size())
                klass = own[size_t(id)];
        m_ClassIDToScriptingClass[size_t(classID)] = klass;
        if (own[size_t(classID)])
            m_ScriptingClassToClassID.push_back({own[size_t(classID)], classID});
    }

    auto addPseudo = [this](ScriptingClassPtr klass, int32_t classID) {
        if (klass)
            m_ScriptingClassToClassID.push_back({klass, classID});
    };
    addPseudo(FindInEngineNamespaces(engineImage, "Collision"), kPseudoClassIDCollision);
    addPseudo(FindInEngineNamespaces(engineImage, "Collision2D"), kPseudoClassIDCollision2D);
    addPseudo(m_CoreScriptingClasses.boolean, kPseudoClassIDBoolean);
    addPseudo(m_CoreScriptingClasses.int32, kPseudoClassIDInt32);
    addPseudo(m_CoreScriptingClasses.floatSingle, kPseudoClassIDSingle);

    // By address; a class listed twice keeps its first pair.
    std::stable_sort(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_ScriptingClassToClassID.erase(
        std::unique(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }),
        m_ScriptingClassToClassID.end());
}

ScriptingClassPtr ScriptingManager::ClassIDToScriptingClass(int32_t classID) const
{
    if (classID < 0 || size_t(classID) >= m_ClassIDToScriptingClass.size())
        return nullptr;
    return m_ClassIDToScriptingClass[size_t(classID)];
}

int32_t ScriptingManager::ScriptingClassToClassID(ScriptingClassPtr klass) const
{
    auto it = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), klass,
                               [](const auto& pair, ScriptingClassPtr k) { return pair.first < k; });
    return it != m_ScriptingClassToClassID.end() && it->first == klass ? it->second : -1;
}

ScriptingObjectPtr ScriptingManager::NewScriptingObjectOfClass(ScriptingClassPtr klass) const
{
    return klass ? NewScriptingObject(klass) : nullptr;
}

// The cache table itself lives with the caches: the loading thread reaches it too.
MonoScriptCache* ScriptingManager::FindMonoScriptCache(uint32_t key) const
{
    return ::FindMonoScriptCache(key);
}

void ScriptingManager::RegisterMonoScriptCache(MonoScriptCache* cache)
{
    if (cache)
        ::RegisterMonoScriptCache(cache);
}

void ScriptingManager::ReleaseMonoScriptCache(uint32_t key)
{
    ReleaseMonoScriptCacheEntry(key);
}

ScriptingManager* GetScriptingManager()
{
    return static_cast<ScriptingManager*>(GetManagerByIndex(ManagerContext::kMonoManager));
}

ScriptingClassPtr GetScriptingClassForClassID(int32_t classID)
{
    ScriptingManager* manager = GetScriptingManager();
    return manager ? manager->ClassIDToScriptingClass(classID) : nullptr;
}

int32_t GetClassIDFromScriptingClass(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManager();
    if (!manager)
        return -1;
    ScriptingClassPtr scriptableObject = GetCommonScriptingClasses().scriptableObject;
    for (ScriptingClassPtr k = klass; k; k = GetScriptingClassParent(k))
    {
        if (k == scriptableObject)
            return ClassID(MonoBehaviour);
        const int32_t classID = manager->ScriptingClassToClassID(k);
        // The table also lists the pseudo classes of message parameters, which are no objects.
        if (classID >= 0 && classID < kPseudoClassIDInt32)
            return classID;
    }
    return -1;
}
