#pragma once
// The set of known MonoScripts, by instance ID: the scripts MonoManager read from the
// global managers plus those made at run time. Entries whose script is gone are dropped by
// the next search that meets them. Main thread only.
#include <functional>
#include <set>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MonoScript;

class RuntimeScriptRegistry
{
public:
    typedef std::set<int, std::less<int>, stl_allocator<int, kMemScriptManager, 16>> ScriptIDs;

    /// An ID already present is kept once; null and ID 0 are ignored.
    void Register(MonoScript* script);
    void RegisterInstanceID(int instanceID);
    /// The first script, in ID order, whose class name (no namespace) equals the name.
    MonoScript* FindByName(const char* className);
    /// The first script, in ID order, whose class is klass; null for a null class.
    MonoScript* FindByClass(ScriptingClassPtr klass);

    /// The serialized form of MonoManager's "m_Scripts".
    ScriptIDs& GetScriptIDs() { return m_Scripts; }
    const ScriptIDs& GetScriptIDs() const { return m_Scripts; }

private:
    /// Dereferences (loading when needed) in ID order, erasing dead IDs, until match says yes.
    MonoScript* FindFirst(const std::function<bool(MonoScript&)>& match);

    ScriptIDs m_Scripts;
};
