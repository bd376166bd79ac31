#pragma once
// MonoManager: the global manager that names the script assemblies and the script assets
// of the game. Read from the global managers file; on awake it opens the assemblies, lets
// every module look its managed classes up, builds the class tables and installs the
// managed stack-trace hook of the log.
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Mono/ScriptingManager.h"

class MonoManager : public ScriptingManager
{
    ORVEX_DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)

    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode) : ScriptingManager(label, mode) {}
    /// Removes the log's stack-trace hook.
    ~MonoManager() override;

    /// Opens the assemblies, registers the unhandled-exception catcher, loads the core
    /// classes (running the modules' after-load callbacks), rebuilds the class tables and
    /// installs the stack-trace hook.
    void AwakeAfterLoad(int awakeMode) override;

    /// The core library first, then the assemblies in list order; the assembly name only
    /// goes into messages.
    ScriptingClassPtr FindClass(const char* assemblyName, const char* nameSpace, const char* className) const;
    /// Null for an index outside the list and for an assembly that did not open.
    ScriptingImagePtr GetAssemblyImage(int index) const;
    /// -1 when the image is not in the list.
    int GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    int GetAssemblyCount() const { return int(m_AssemblyNames.size()); }
    /// The first entry is the engine API assembly, "OrvexEngine.dll".
    const std::vector<EngineString>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const std::vector<EngineString>& names) { m_AssemblyNames = names; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    template <class TransferFunction>
    void TransferScripts(TransferFunction& transfer);
    void OpenAssemblies();
    void RebuildMissingScriptClasses();

    std::vector<EngineString> m_AssemblyNames;
    std::vector<ScriptingImagePtr> m_AssemblyImages;
};

/// The manager in ManagerContext slot 5; null before the global managers are loaded.
MonoManager* GetMonoManager();

void RegisterClass_MonoManager();
