/*
 * Ties a script asset, stored as assembly, namespace and class name, to the managed class of that
 * name. RebuildCache looks the class up and AttachCache swaps the held MonoScriptCache, through
 * which GetClass and GetScriptType then read. The script owns one reference on that cache and
 * gives it back in ReleaseCache. The names must be set, by Transfer or Init, before an awake step
 * builds the cache.
 */
#include "Runtime/Mono/MonoScript.h"

#include <type_traits>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(MonoScript, TextAsset)

namespace
{
/// Meta flag of the script's own fields in the type tree.
constexpr uint32_t kScriptFieldFlags = 0x10;

/// The stored form of a Hash128: 16 single bytes, so no transfer kind ever swaps them.
struct StoredHash128
{
    // A reference, so bytes that are read land directly in the script's own hash.
    Hash128& hash;

    static const char* GetTypeString() { return "Hash128"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                               "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        // Views the hash as raw memory; the bytes are transferred in memory order, each as a field
        // of its own.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(hash.u64);
        for (int i = 0; i < 16; i++)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};
} // namespace

MonoScript::MonoScript(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode) {}

MonoScript::~MonoScript()
{
    // Normally released in CleanupBeforeDestroy; a script deleted without it keeps no count.
    ReleaseCache();
}

void MonoScript::CleanupBeforeDestroy()
{
    ReleaseCache();
    Super::CleanupBeforeDestroy();
}

// Mode 2 with the class already found keeps the cache from the threaded step. Mode 4, used by
// CreateMonoScriptForClass, has bit 2 clear (4 & 2 is 0) and therefore builds it here.
void MonoScript::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // A script read before its assembly opened (the loader reads the scripts the global
    // managers name before MonoManager awakes) looks again instead of keeping "missing".
    if ((awakeMode & 2) == 0 || GetScriptType() == kScriptTypeClassMissing)
        RebuildCache();
}

ScriptingClassPtr MonoScript::GetClass() const
{
    // Null means either no cache or a cache for a missing class; GetScriptType tells the two
    // apart.
    return m_ScriptCache ? m_ScriptCache->klass : nullptr;
}

int MonoScript::GetScriptType() const
{
    return m_ScriptCache ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

EngineString MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

// Changes only the stored data. A cache attached earlier stays until RebuildCache runs, so callers
// follow this with an awake or a rebuild.
void MonoScript::Init(const EngineString& text, const EngineString& className, const EngineString& nameSpace,
                      const EngineString& assemblyName, bool isEditorScript)
{
    SetScriptText(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    // Without a manager the script is still initialized but stays unregistered.
    if (ScriptingManager* manager = GetScriptingManager())
        manager->GetScriptRegistry().Register(this);
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    const char* name = GetScriptingClassName(klass);
    const char* nameSpace = GetScriptingClassNamespace(klass);
    const char* assembly = GetScriptingClassAssemblyName(klass);
    // Null names become empty strings, and the extension gives the assembly name the form in which
    // lookups and stored data use it, such as "Game" becoming "Game.dll".
    Init(EngineString(), name ? name : "", nameSpace ? nameSpace : "",
         AppendPathExtension(assembly ? assembly : "", "dll"), false);
}

void MonoScript::RebuildCache()
{
    ScriptingClassPtr klass = nullptr;
    // An empty class name skips the lookup but still attaches the cache for a missing class.
    if (!m_ClassName.empty())
        klass = FindScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    AttachCache(klass);
}

void MonoScript::AttachCache(ScriptingClassPtr klass)
{
    // If this script was the last holder, the old cache is freed here, even when the same class is
    // attached again. A pointer taken from GetScriptCache must not be kept across a rebuild.
    ReleaseCache();
    // A missing class still gets its cache (script type "missing"), which the behaviours
    // using this script report.
    m_ScriptCache = AcquireMonoScriptCache(klass, this);
}

void MonoScript::ReleaseCache()
{
    if (m_ScriptCache)
        m_ScriptCache->Release();
    // Cleanup and destructor both come through here; the null pointer makes the second call do
    // nothing.
    m_ScriptCache = nullptr;
}

// The two special names also set the namespace. Any other identifier is wrapped: "CSharp" becomes
// "Assembly - CSharp.dll".
void MonoScript::ConvertOldAssemblyIdentifier()
{
    if (m_AssemblyName == "Orvex Engine Special")
    {
        m_AssemblyName = "OrvexEngine.dll";
        m_Namespace = "OrvexEngine";
    }
    else if (m_AssemblyName == "Orvex Editor Special")
    {
        m_AssemblyName = "OrvexEditor.dll";
        m_Namespace = "OrvexEditor";
    }
    else
        m_AssemblyName = "Assembly - " + m_AssemblyName + ".dll";
}

template <class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // A script stores no text or path: TextAsset's part is skipped.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldFlags);
    StoredHash128 hash{m_PropertiesHash};
    transfer.Transfer(hash, "m_PropertiesHash", kScriptFieldFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldFlags);
    // Strings vary in length, so the stream is aligned again after each one.
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldFlags);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldFlags);
    transfer.Align();
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaFlagInternal);
    // Only this reader compares stored versions and can pick up the older field name.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            // The old identifier is read into the same member and must be converted at once,
            // before a class lookup uses it.
            transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier");
            ConvertOldAssemblyIdentifier();
        }
    }
}

ORVEX_INSTANTIATE_TRANSFER(MonoScript)

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    if (!klass)
        return nullptr;
    auto* script = static_cast<MonoScript*>(
        Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
    if (!script)
        return nullptr;
    script->Reset();
    script->InitFromClass(klass);
    // The awake builds the cache from the names, so it has to follow InitFromClass.
    script->AwakeAfterLoad(4);
    return script;
}
