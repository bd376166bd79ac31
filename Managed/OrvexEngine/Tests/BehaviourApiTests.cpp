// The managed side of behaviours: the message delivery's reflection fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace
{
// Has no fields; its methods report through Heard() instead of through the object.
struct Receiver : QuarnObject
{
};

// One list for the whole process, so a test has to clear it before counting on its content.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> s_Heard;
    return s_Heard;
}
void Receiver_Ping(Receiver*)
{
    Heard().push_back("Ping()");
}
void Receiver_Count(Receiver*, int32_t n)
{
    Heard().push_back("Count(" + std::to_string(n) + ")");
}
void Receiver_Hidden(Receiver*, QuarnObject* o)
{
    Heard().push_back(o ? "Hidden(object)" : "Hidden(null)");
}

// The static local declares the class once, on first use; later calls return the same class.
// Hidden is declared private so that the lookup of non-public methods can be tested.
QuarnClass* ReceiverClass()
{
    static QuarnClass* s_Class =
        QuarnDeclareClass<Receiver>(GetManagedTestWorld().probes, "Tests", "Receiver")
            .Method("Ping", &Receiver_Ping)
            .Method("Count", &Receiver_Count)
            .Method("Hidden", &Receiver_Hidden, kQuarnMethodPrivate);
    return s_Class;
}

// Calls the managed InvokeMember through its metadata. It is static, so the self argument is null
// and the receiver travels as the first of three arguments. A managed exception ends up in thrown.
QuarnObject* InvokeMember(QuarnObject* target, const char* name, QuarnObject* value, QuarnException** thrown)
{
    QuarnClass* setup = quarn_class_from_name(GetManagedTestWorld().engine, "OrvexEngine", "SetupCoroutine");
    const QuarnMethod* invoke = quarn_class_method_from_name(setup, "InvokeMember", 3);
    void* args[3] = {target, quarn_string_new(name), value};
    return quarn_invoke(invoke, nullptr, args, thrown);
}

TEST(SetupCoroutineTest, InvokeMemberPassesNoArrayForNullAndOneValueOtherwise)
{
    QuarnObject* receiver = quarn_object_new(ReceiverClass());
    Heard().clear();
    QuarnException* thrown = nullptr;
    const int32_t seven = 7;
    InvokeMember(receiver, "Ping", nullptr, &thrown);
    // The value parameter is an object, so the int has to be boxed before it is handed over.
    InvokeMember(receiver, "Count", quarn_value_box(quarn_corlib().int32Class, &seven), &thrown);
    InvokeMember(receiver, "Hidden", receiver, &thrown);
    EXPECT_EQ(thrown, nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Ping()", "Count(7)", "Hidden(object)"}))
        << "non-public instance methods are found too";

    // With null no argument array is built, so the call looks for a Count without parameters. That
    // raises, and the list stays at the three entries from before.
    InvokeMember(receiver, "Count", nullptr, &thrown);
    ASSERT_NE(thrown, nullptr) << "null is no argument at all, so Count(int) does not take it";
    EXPECT_EQ(Heard().size(), 3u);
}
} // namespace

namespace
{
QuarnObject* g_Released = nullptr;
bool g_ReleaseFails = false;
// Records the handle before it raises, so the test can see which object was released even though
// the release failed.
void FakeReleaseThatFails(QuarnObject* self)
{
    g_Released = self;
    // Only during the test: the collector may finalise the handle again later.
    if (g_ReleaseFails)
        quarn_raise_exception(quarn_argument_exception(nullptr, "release failed"));
}

TEST(CoroutineTest, FinaliserReleasesAndRaisesTheReleaseFailureAgain)
{
    const ManagedTestWorld& world = GetManagedTestWorld();
    // The registration outlasts this test, which is why the failure depends on a flag and not on
    // the function alone.
    quarn_register_internal_call("OrvexEngine.Coroutine::ReleaseCoroutine()",
                                 reinterpret_cast<const void*>(&FakeReleaseThatFails));
    QuarnClass* coroutine = quarn_class_from_name(world.engine, "OrvexEngine", "Coroutine");
    QuarnObject* handle = quarn_object_new(coroutine);
    QuarnException* thrown = nullptr;
    g_ReleaseFails = true;
    // Runs the finaliser directly instead of waiting for a collection. The flag is cleared right
    // after, ahead of the ASSERT below that could leave the test early.
    quarn_invoke(quarn_class_method_from_name(coroutine, "Finalize", 0), handle, nullptr, &thrown);
    g_ReleaseFails = false;
    EXPECT_EQ(g_Released, handle);
    ASSERT_NE(thrown, nullptr);
    char* text = quarn_string_to_utf8(quarn_exception_message(thrown));
    EXPECT_STREQ(text, "release failed");
    // quarn_string_to_utf8 returns an allocated copy that the caller must release with quarn_free.
    quarn_free(text);
}

TEST(WaitForSecondsTest, CarriesItsOneFloatExactly)
{
    QuarnClass* wait = quarn_class_from_name(GetManagedTestWorld().engine, "OrvexEngine", "WaitForSeconds");
    QuarnObject* w = quarn_object_new(wait);
    float seconds = 0.5f;
    // A value-type argument is passed by address, unlike a string or object reference.
    void* args[1] = {&seconds};
    QuarnException* thrown = nullptr;
    quarn_invoke(quarn_class_method_from_name(wait, ".ctor", 1), w, args, &thrown);
    ASSERT_EQ(thrown, nullptr);
    QuarnField* field = quarn_class_field_by_name(wait, "m_Seconds");
    ASSERT_NE(field, nullptr);
    float stored = 0;
    quarn_field_get_value(w, field, &stored);
    // 0.5 is exact in binary, so plain equality is a fair test that no conversion changed it.
    EXPECT_EQ(stored, 0.5f);
}
} // namespace

namespace
{
TEST(StateMachineBehaviourTest, FourteenOverridableMessages)
{
    QuarnClass* smb =
        quarn_class_from_name(GetManagedTestWorld().engine, "OrvexEngine", "StateMachineBehaviour");
    ASSERT_NE(smb, nullptr);
    const struct
    {
        const char* message;
        // Parameter count of the longer overload; a shorter one with one parameter fewer must
        // exist too.
        int withLast;
    } rows[] = {{"OnStateEnter", 3}, {"OnStateUpdate", 3},       {"OnStateExit", 3},       {"OnStateMove", 3},
                {"OnStateIK", 3},    {"OnStateMachineEnter", 2}, {"OnStateMachineExit", 2}};
    int found = 0;
    for (const auto& row : rows)
        for (int count : {row.withLast, row.withLast - 1})
        {
            const QuarnMethod* m = quarn_class_method_from_name(smb, row.message, count);
            EXPECT_NE(m, nullptr) << row.message << " with " << count;
            found += m != nullptr;
        }
    // Seven messages with two overloads each make 14. The loop uses EXPECT, so one missing
    // overload does not hide the others.
    EXPECT_EQ(found, 14);
}
} // namespace
