/*
 * Builds the managed runtime that the tests share and gives them helpers to call into it and read
 * back what happened. The first call of GetManagedTestWorld runs Declare, which starts the
 * runtime, declares the probe class, registers its internal calls, installs the bridge's hooks and
 * then registers the native classes; later calls return the same world. Probe methods write their
 * arguments to one process-wide record, or go through an internal call to a native function here.
 * Tests find them with ProbeMethod and turn managed strings and exceptions into plain text with
 * ManagedText and RaisedBy.
 */
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"

#include <gtest/gtest.h>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(ProbeGameObject, EditorExtension)
ORVEX_IMPLEMENT_OBJECT_CLASS(ProbeComponent, EditorExtension)
ORVEX_IMPLEMENT_OBJECT_CLASS(ProbeWidget, ProbeComponent)
ORVEX_IMPLEMENT_OBJECT_CLASS(ProbeScript, ProbeComponent)
ORVEX_IMPLEMENT_OBJECT_CLASS(ProbeUnmapped, EditorExtension)

namespace
{
// Adds no fields: all probe methods are static, and the type is there to give the class
// declaration a C++ type.
struct Probe : QuarnObject
{
};

// ---- managed bodies ----
bool Probe_ReturnTrue()
{
    return true;
}
// Leaves by the exception, so there is no value to return. Probe_ThrowInt does the same for an
// integer result.
bool Probe_ThrowBool()
{
    quarn_raise_exception(quarn_not_supported_exception("probe failed"));
}
int32_t Probe_ReturnSeven()
{
    return 7;
}
int32_t Probe_ThrowInt()
{
    quarn_raise_exception(quarn_not_supported_exception("probe failed"));
}
void Probe_Empty() {}
void Probe_One(int32_t value)
{
    ++GetProbeRecord().calls;
    GetProbeRecord().integer = value;
}
void Probe_Two(int32_t, int32_t)
{
    ++GetProbeRecord().calls;
}
void Probe_Five(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    ++GetProbeRecord().calls;
}
// One parameter of each kind, so a wrongly passed argument shows up in its own field. The string
// is converted to UTF-8 at once, and the record therefore holds no managed reference after the
// call.
void Probe_Record(bool b, int32_t i, float f, QuarnString* s, int32_t e, int64_t l, QuarnIntPtr p)
{
    ProbeRecord& r = GetProbeRecord();
    ++r.calls;
    r.boolean = b;
    r.integer = i;
    r.single = f;
    r.text = ScriptingStringToUTF8(s);
    r.enumValue = e;
    r.int64 = l;
    r.pointer = p.value;
}
// A null wrapper is recorded as -1 instead of being read.
void Probe_TakeWrapper(OrvexEngine::Object* wrapper)
{
    ++GetProbeRecord().calls;
    GetProbeRecord().integer = wrapper ? wrapper->m_InstanceID : -1;
}

// Managed methods whose bodies are internal calls, bound by name on first use.
int32_t Probe_GetNativeID(OrvexEngine::Object* wrapper)
{
    static InternalCallSlot<int32_t (*)(ScriptingObjectPtr)> s_Slot;
    return s_Slot.Get("Tests.Probe::Internal_GetNativeID(OrvexEngine.Object)")(wrapper);
}
void Probe_NeedsType(QuarnReflectionType* type)
{
    static InternalCallSlot<void (*)(ScriptingObjectPtr)> s_Slot;
    s_Slot.Get("Tests.Probe::Internal_NeedsType(System.Type)")(type);
}
QuarnString* Probe_Echo(QuarnString* text)
{
    static InternalCallSlot<ScriptingStringPtr (*)(ScriptingStringArg)> s_Slot;
    return s_Slot.Get("Tests.Probe::Internal_Echo(System.String)")(ScriptingStringArg{text});
}

// ---- the internal calls' native sides ----
int32_t Internal_GetNativeID(ScriptingObjectPtr self)
{
    return ResolveScriptingWrapper<Object>(self)->GetInstanceID();
}
void Internal_NeedsType(ScriptingObjectPtr type)
{
    RequireScriptingArgument(type);
}
// The brackets show that the text went through this function: "ab" comes back as "[ab]". A null
// argument also adds " null" at the end, which tells it from an empty string.
ScriptingStringPtr Internal_Echo(ScriptingStringArg text)
{
    const std::string utf8 = text;
    return NewScriptingStringFromUTF8(("[" + utf8 + "]" + (text.IsNull() ? " null" : "")).c_str());
}

// IDs 312 and 313 both get null here. ProbeWidget (312) can still end up as a Component, because
// its base class has ID 2, while ProbeUnmapped (313) has no mapped base.
ScriptingClassPtr ClassForProbeID(int32_t classID)
{
    switch (classID)
    {
    case 1:
        return QuarnClassOf<OrvexEngine::GameObject>;
    case 2:
        return QuarnClassOf<OrvexEngine::Component>;
    case 114:
        return QuarnClassOf<OrvexEngine::MonoBehaviour>;
    default:
        return nullptr;
    }
}

ManagedTestWorld Declare()
{
    quarn_init("Quarn Root Domain");
    RegisterOrvexEngineAssembly();
    ManagedTestWorld w{};
    w.engine = GetOrvexEngineImage();
    w.probes = quarn_assembly_image(quarn_register_assembly("ManagedProbes.dll"));
    w.probe = QuarnDeclareClass<Probe>(w.probes, "Tests", "Probe")
                  .StaticMethod("ReturnTrue", &Probe_ReturnTrue)
                  .StaticMethod("ThrowBool", &Probe_ThrowBool)
                  .StaticMethod("ReturnSeven", &Probe_ReturnSeven)
                  .StaticMethod("ThrowInt", &Probe_ThrowInt)
                  .StaticMethod("Empty", &Probe_Empty)
                  .StaticMethod("One", &Probe_One)
                  .StaticMethod("Two", &Probe_Two)
                  .StaticMethod("Five", &Probe_Five)
                  .StaticMethod("Record", &Probe_Record)
                  .StaticMethod("TakeWrapper", &Probe_TakeWrapper)
                  .StaticMethod("GetNativeID", &Probe_GetNativeID)
                  .StaticMethod("NeedsType", &Probe_NeedsType)
                  .StaticMethod("Echo", &Probe_Echo);
    // Run once the engine and probe classes have been declared. It is a non-fatal check, so the
    // setup goes on and the failure is reported in whichever test asked for the world first.
    EXPECT_EQ(quarn_check_declarations(), 0);

    // Registered without a parameter list, while the slots above ask for the name with one, so
    // these probes also depend on the lookup accepting the shorter form.
    RegisterInternalCall("Tests.Probe::Internal_GetNativeID",
                         reinterpret_cast<const void*>(&Internal_GetNativeID));
    RegisterInternalCall("Tests.Probe::Internal_NeedsType",
                         reinterpret_cast<const void*>(&Internal_NeedsType));
    RegisterInternalCall("Tests.Probe::Internal_Echo", reinterpret_cast<const void*>(&Internal_Echo));

    SetScriptingAssemblyImages({w.engine, w.probes});
    InstallScriptingObjectHooks();
    SetScriptingClassForClassIDFunction(&ClassForProbeID);

    RegisterClass_ProbeGameObject();
    RegisterClass_ProbeWidget();
    RegisterClass_ProbeScript();
    RegisterClass_ProbeUnmapped();
    // Comes after the registrations, since the table has to cover the probe classes.
    Object::BuildDerivationTable();
    return w;
}
} // namespace

const ManagedTestWorld& GetManagedTestWorld()
{
    static const ManagedTestWorld s_World = Declare();
    return s_World;
}

ProbeRecord& GetProbeRecord()
{
    // Lives as long as the process and is not reset between calls. The probes only increment
    // calls, so a test that needs an exact count has to clear the record first.
    static ProbeRecord s_Record;
    return s_Record;
}

const QuarnMethod* ProbeMethod(const char* name)
{
    // The count -1 accepts any number of parameters, so the same lookup finds Empty with none and
    // Record with seven.
    const QuarnMethod* method = quarn_class_method_from_name(GetManagedTestWorld().probe, name, -1);
    EXPECT_NE(method, nullptr) << name;
    return method;
}

std::string ManagedText(QuarnString* s)
{
    if (!s)
        return "<null>";
    // The buffer belongs to the caller. It is copied into the string before it is freed.
    char* utf8 = quarn_string_to_utf8(s);
    std::string text(utf8);
    quarn_free(utf8);
    return text;
}

void RegisterFakeInternalCalls(std::initializer_list<FakeInternalCall> fakes)
{
    for (const FakeInternalCall& f : fakes)
        RegisterInternalCall(f.name, f.function);
}

std::string RaisedBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const QuarnExceptionWrapper& e)
    {
        // Only managed exceptions are caught; any other C++ exception passes through to the test.
        // A missing message leaves the part after the colon empty, so the result still names the
        // class and differs from the empty string for no exception.
        char* text = quarn_string_to_utf8(quarn_exception_message(e.GetException()));
        std::string out =
            std::string(quarn_class_name(quarn_object_class(e.GetException()))) + ": " + (text ? text : "");
        quarn_free(text);
        return out;
    }
    return "";
}
