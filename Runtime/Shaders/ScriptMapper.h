#pragma once
// The global manager that maps shader names to the shaders the game ships, with a fixed table
// of old names that still find their current shaders. Engine code and shader loading (fallbacks,
// dependencies, use passes) find shaders by name through it.
#include <map>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Shader;

/// One stored entry of "m_ObjectToName".
struct ShaderNameEntry
{
    PPtr<Shader> first;
    EngineString second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
        transfer.Align();
    }
};
class NameToObjectMap
{
public:
    typedef std::map<PPtr<Shader>, EngineString> ObjectToName;
    typedef std::multimap<EngineString, PPtr<Shader>> NameIndex;

    static const char* GetTypeString() { return "NameToObjectMap"; }

    /// The last resolvable entry of the name not hidden with all of flags 61, else the
    /// first resolvable one; null when none resolves.
    Shader* Find(const char* name) const;
    /// Adds an entry as a read would (the first entry of a shader wins); for building and tests.
    void Add(PPtr<Shader> shader, const EngineString& name);
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameIndex& GetNameIndex() const { return m_NameIndex; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void RebuildNameIndex();

    ObjectToName m_ObjectToName;
    NameIndex m_NameIndex;
};

class ScriptMapper : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)

    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    Shader* FindShader(const char* name) const;
    /// Looks a shader up for a loading shader: only in its dependency list with the flag,
    /// else through the manager, appending what it finds to the list once.
    static Shader* FindShaderForDependency(const char* name, dynamic_array<int32_t>& dependencyList,
                                           bool useDependencyListOnly);

    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

/// The manager in slot 4, null when it is not loaded.
ScriptMapper* GetScriptMapper();
/// The current name of an old shader name, null when the legacy table has no such row.
const char* FindLegacyShaderName(const char* oldName);
/// The transfer option under which shaders are written only when they are preloaded.
enum
{
    kTransferOnlyPreloadedShaders = 0x02000000,
};

void RegisterClass_ScriptMapper();
