#pragma once
// The runtime with the engine API assembly and a small probe assembly, the bridge's
// assembly list, and native test classes whose IDs map to the engine's wrapper classes:
//   EditorExtension (18)
//     ProbeGameObject (1)      -> OrvexEngine.GameObject
//     ProbeComponent (2)       -> OrvexEngine.Component
//       ProbeWidget (312)     -> no class of its own: OrvexEngine.Component
//       ProbeScript (114)      -> never wrapped here
//     ProbeUnmapped (313)     -> nothing up to the root
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Objects/EditorExtension.h"

class ProbeGameObject : public EditorExtension
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(ProbeGameObject, EditorExtension, 1, false)
    ProbeGameObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};
class ProbeComponent : public EditorExtension
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(ProbeComponent, EditorExtension, 2, false)
    ProbeComponent(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};
class ProbeWidget : public ProbeComponent
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(ProbeWidget, ProbeComponent, 312, false)
    ProbeWidget(MemLabelIdentifier label, ObjectCreationMode mode) : ProbeComponent(label, mode) {}
};
class ProbeScript : public ProbeComponent
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(ProbeScript, ProbeComponent, 114, false)
    ProbeScript(MemLabelIdentifier label, ObjectCreationMode mode) : ProbeComponent(label, mode) {}
};
class ProbeUnmapped : public EditorExtension
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(ProbeUnmapped, EditorExtension, 313, false)
    ProbeUnmapped(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

/// What the probe methods saw on their last call.
struct ProbeRecord
{
    int calls = 0;
    bool boolean = false;
    int32_t integer = 0;
    float single = 0;
    int32_t enumValue = 0;
    int64_t int64 = 0;
    void* pointer = nullptr;
    std::string text;
};

struct ManagedTestWorld
{
    QuarnImage* engine;
    QuarnImage* probes;
    QuarnClass* probe; ///< "Tests"."Probe": static methods that return, record and throw
};

/// Starts the runtime once per process, declares the assemblies, installs the assembly
/// list, the object hooks and the class-ID lookup, and registers the probe classes.
const ManagedTestWorld& GetManagedTestWorld();
ProbeRecord& GetProbeRecord();
/// The probe method of that name; fails the test when it is missing.
const QuarnMethod* ProbeMethod(const char* name);
/// The string as UTF-8; "<null>" for a null string.
std::string ManagedText(QuarnString* s);
/// A recording stand-in of a native internal call, registered under the exact name.
struct FakeInternalCall
{
    const char* name;
    const void* function;
};
void RegisterFakeInternalCalls(std::initializer_list<FakeInternalCall> fakes);
/// "Class: message" of the managed exception call raised; empty when it raised none.
std::string RaisedBy(const std::function<void()>& call);
