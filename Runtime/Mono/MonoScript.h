#pragma once
// MonoScript: the asset that names a managed script class (assembly, namespace, class
// name) and its execution order. On load, and when made at run time, it looks its class
// up and holds the class's MonoScriptCache, so class and script type are plain reads.
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/TextAsset.h"

class MonoScriptCache;

class MonoScript : public TextAsset
{
    ORVEX_DECLARE_OBJECT_CLASS(MonoScript, TextAsset)

    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoScript() override;

    /// Releases the cache.
    void CleanupBeforeDestroy() override;
    /// Rebuilds the cache unless the threaded step already did (mode bit 2: loaded from disk)
    /// and found the class.
    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override { RebuildCache(); }
    bool SkipReferenceScan() const override { return true; }
    const EngineString& GetScriptClassName() const override { return m_ClassName; }

    /// The cache's class; null without a cache.
    ScriptingClassPtr GetClass() const;
    /// The cache's script type; -1 without a cache.
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    /// "Namespace.Class", or the class name alone in the global namespace.
    EngineString GetScriptFullClassName() const;
    const EngineString& GetNameSpace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    /// Sets the text and the names, zeroes the properties hash and registers the script in
    /// the ScriptingManager's registry.
    void Init(const EngineString& text, const EngineString& className, const EngineString& nameSpace,
              const EngineString& assemblyName, bool isEditorScript);
    /// Init from a managed class: its name, namespace and assembly name with ".dll".
    void InitFromClass(ScriptingClassPtr klass);
    /// Looks the class up through the loaded assemblies and takes its cache.
    void RebuildCache();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    void AttachCache(ScriptingClassPtr klass);
    void ReleaseCache();
    /// The assembly naming of data stored by layout 1 or older.
    void ConvertOldAssemblyIdentifier();

    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript = false;
};

/// A new run-time script for a managed class (for AddComponent of a class without a script
/// asset), awoken as a created object; null for a null class.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);


void RegisterClass_MonoScript();
