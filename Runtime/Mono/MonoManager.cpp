/*
 * Opens the script assemblies whose names were read with the manager and then brings scripting up
 * on top of them. Transfer fills the names and the script IDs; AwakeAfterLoad opens the assemblies
 * first, because the later steps look classes up in them. OpenAssemblies builds the image list
 * parallel to the name list, so an index means the same assembly in both. The destructor takes the
 * log hooks out again.
 */
#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLogCallback.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptingFormerFieldNames.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"

// MonoManager's base in the class registry is GlobalGameManager: ScriptingManager has no
// class ID of its own, so the registration is spelled out.
Object* Produce_MonoManager(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return ProduceObjectOfClass<MonoManager>(label, mode);
}

void RegisterClass_MonoManager()
{
    // The base has to be in the registry before a class can name it as its parent; the test keeps
    // it from being registered twice.
    if (!Object::GetClassRTTI(ClassID(GlobalGameManager)))
        RegisterClass_GlobalGameManager();
    Object::RegisterClass(ClassID(MonoManager), ClassID(GlobalGameManager), "MonoManager", int(sizeof(MonoManager)),
                          &Produce_MonoManager, false);
}

MonoManager::~MonoManager()
{
    // Undoes the two log installations made in AwakeAfterLoad, so that logging no longer calls
    // into scripting once the manager is gone.
    SetLogPreprocessHook(nullptr);
    RemoveScriptingLogCallback();
}

void MonoManager::OpenAssemblies()
{
    // Starts with all entries null, so a name that is empty or does not open keeps its place:
    // names {A, "", B} give images {A, null, B}, and B stays at index 2.
    m_AssemblyImages.assign(m_AssemblyNames.size(), nullptr);
    ScriptingDomainPtr domain = GetScriptingDomain();
    for (size_t i = 0; i < m_AssemblyNames.size(); i++)
    {
        if (m_AssemblyNames[i].empty())
            continue;
        // Only assemblies the runtime's metadata names open.
        if (QuarnAssembly* assembly = quarn_domain_open_assembly(domain, m_AssemblyNames[i].c_str()))
            m_AssemblyImages[i] = quarn_assembly_image(assembly);
    }
    SetScriptingAssemblyImages(m_AssemblyImages);
}

void MonoManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Must come before everything below, since the catcher, the core classes and the scripts are
    // all looked up in the opened images.
    OpenAssemblies();

    // A catcher that throws is logged; start-up goes on without it.
    ScriptingInvocation registerCatcher("OrvexEngine.dll", "OrvexEngine", "UnhandledExceptionHandler",
                                        "RegisterUECatcher");
    // An exception from the catcher is logged with this manager as its context object.
    registerCatcher.objectInstanceIDContextForException = GetInstanceID();
    if (registerCatcher.method)
        registerCatcher.InvokeIgnoringException();

    LoadCoreScriptingClasses(m_CoreScriptingClasses);
    RegisterScriptingFormerFieldNames(m_AssemblyImages);
    InstallScriptingLogCallback(GetCommonScriptingClasses().callLogCallback);
    RebuildClassIDToScriptingClass();
    // Comes after the class tables: rebuilding a script's cache checks message parameters, which
    // asks this manager for class IDs.
    RebuildMissingScriptClasses();
    SetLogPreprocessHook(&ExtractManagedStackTrace);
}

// Redoes only scripts whose cache says "missing". A script without a cache reports "not
// initialized" and is left to its own awake.
void MonoManager::RebuildMissingScriptClasses()
{
    // The loader may read the scripts of "m_Scripts" before this awake, while no assembly
    // was open: those already in memory look their classes up again. None is loaded here.
    for (int instanceID : m_ScriptRegistry.GetScriptIDs())
        if (MonoScript* script = DirectReferenceCast<MonoScript>(Object::IDToPointer(instanceID)))
            if (script->GetScriptType() == kScriptTypeClassMissing)
                script->RebuildCache();
}

ScriptingClassPtr MonoManager::FindClass(const char* assemblyName, const char* nameSpace,
                                         const char* className) const
{
    return FindScriptingClass(assemblyName, nameSpace, className);
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int index) const
{
    return index >= 0 && size_t(index) < m_AssemblyImages.size() ? m_AssemblyImages[size_t(index)] : nullptr;
}

int MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    // The list holds null for each assembly that did not open, so searching for null in {A, null,
    // B} would wrongly answer 1.
    if (!image)
        return -1;
    auto it = std::find(m_AssemblyImages.begin(), m_AssemblyImages.end(), image);
    return it == m_AssemblyImages.end() ? -1 : int(it - m_AssemblyImages.begin());
}

template <class TransferFunction>
void MonoManager::TransferScripts(TransferFunction& transfer)
{
    // Stored as a "set" of references in ascending ID order: the array form of every kind,
    // under its own type name in the type-tree kinds.
    typedef std::vector<PPtr<MonoScript>> ScriptList;
    RuntimeScriptRegistry::ScriptIDs& ids = m_ScriptRegistry.GetScriptIDs();
    ScriptList scripts;
    // The type tree needs only the shape, so one sample element is described and no ID is read or
    // changed.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer("m_Scripts", "set", &ids, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        PPtr<MonoScript> element;
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        return;
    }
    else
    {
        // When reading, the list starts empty and is filled from the data instead.
        if (!transfer.IsReading())
            for (int id : ids)
                scripts.push_back(PPtr<MonoScript>::FromInstanceID(id));
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        {
            TypeConverterFunction converter = nullptr;
            const int found = transfer.BeginTransfer("m_Scripts", "set", &converter, false);
            // Returns before the registry is rebuilt, so data without this field leaves the known
            // IDs as they are. Nothing was begun, hence no EndTransfer.
            if (found == SafeBinaryReader::kNotFound)
                return;
            if (found > 0)
                transfer.TransferSTLStyleArray(scripts);
            transfer.EndTransfer();
        }
        else
            transfer.Transfer(scripts, "m_Scripts");
        // Remapping may change the IDs in the temporary list, so the registry is rebuilt from it
        // just as after reading. Null references are dropped.
        if (transfer.IsReading() || transfer.IsRemapping())
        {
            // A repeated ID collapses into one entry.
            ids.clear();
            for (const PPtr<MonoScript>& script : scripts)
                if (!script.IsNull())
                    ids.insert(script.GetInstanceID());
        }
    }
}

template <class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout; moving one changes the format.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferScripts(transfer);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
}

ORVEX_INSTANTIATE_TRANSFER(MonoManager)

MonoManager* GetMonoManager()
{
    return static_cast<MonoManager*>(GetManagerByIndex(ManagerContext::kMonoManager));
}
