#pragma once
// ScriptingManager: the bridge's tables, held by the one global manager that MonoManager
// is: the run-time script registry, the core-library classes, the managed class of every
// native class ID and its reverse, and the per-script-class caches. Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Mono/RuntimeScriptRegistry.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/GameManager.h"

class MonoScriptCache;

/// Managed classes without a native class that engine messages use as parameter types.
enum ScriptingPseudoClassID : int32_t
{
    kPseudoClassIDInt32 = 100000,
    kPseudoClassIDBoolean = 100001,
    kPseudoClassIDSingle = 100002,
    kPseudoClassIDCollision = 100004,
    kPseudoClassIDCollision2D = 100007,
};

/// Never created on its own (MonoManager is its one concrete class); no class ID of its own.
class ScriptingManager : public GlobalGameManager
{
public:
    typedef GlobalGameManager Super;

    /// Takes manager slot 5 of the ManagerContext.
    ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Frees the tables; the cache table forgets its entries without releasing them.
    ~ScriptingManager() override;

    // ---- added operations, in table order ----
    /// Maps every registered native class to its managed class (or its nearest base's),
    /// and lists the own classes and the pseudo classes by address.
    virtual void RebuildClassIDToScriptingClass();

    /// Null for IDs outside the table.
    ScriptingClassPtr ClassIDToScriptingClass(int32_t classID) const;
    /// -1 when the class is not listed.
    int32_t ScriptingClassToClassID(ScriptingClassPtr klass) const;
    /// A zero-filled instance; null for a null class.
    ScriptingObjectPtr NewScriptingObjectOfClass(ScriptingClassPtr klass) const;

    MonoScriptCache* FindMonoScriptCache(uint32_t key) const;
    /// Enters the cache unless its key already has one.
    void RegisterMonoScriptCache(MonoScriptCache* cache);
    /// For a released cache that is still referenced: when only the table holds it, the
    /// entry goes and the table's reference is dropped.
    void ReleaseMonoScriptCache(uint32_t key);

    RuntimeScriptRegistry& GetScriptRegistry() { return m_ScriptRegistry; }
    CoreScriptingClasses& GetCoreScriptingClasses() { return m_CoreScriptingClasses; }
    size_t GetClassIDTableSize() const { return m_ClassIDToScriptingClass.size(); }

protected:
    RuntimeScriptRegistry m_ScriptRegistry;
    CoreScriptingClasses m_CoreScriptingClasses;
    std::vector<ScriptingClassPtr> m_ClassIDToScriptingClass;
    /// Sorted by class address, each class once.
    std::vector<std::pair<ScriptingClassPtr, int32_t>> m_ScriptingClassToClassID;
};

/// The manager in ManagerContext slot 5; null before the global managers are loaded.
ScriptingManager* GetScriptingManager();
ScriptingClassPtr GetScriptingClassForClassID(int32_t classID);
/// The engine class of a managed class: the first of it and its managed bases that stands for
/// an engine class (the scriptable-object base counting as 114); -1 when none.
int32_t GetClassIDFromScriptingClass(ScriptingClassPtr klass);
