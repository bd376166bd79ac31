/*
 * Exercises calls from native code into managed methods: through quarn_invoke and its no-argument
 * form, through virtual slots and interface tables, and through typed call-site templates that
 * return the result directly. Most tests look a method up by name and parameter count, run it on a
 * fresh object and compare the result or the class of the raised exception. Others watch the
 * shadow stack, whose depth must return to its starting value once an exception has unwound. The
 * rest cover exception factories, internal call names and interface lookups, the last on classes
 * declared in function-local statics so that each is declared once per process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnStackFrames.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

namespace
{
// The buffer from quarn_string_to_utf8 is owned by the caller, so its text is copied before
// quarn_free releases it. The cast is unchecked: pass string objects only. A null buffer reads as
// an empty string.
std::string Utf8(QuarnObject* s)
{
    char* p = quarn_string_to_utf8(static_cast<QuarnString*>(s));
    std::string r = p ? p : "";
    quarn_free(p);
    return r;
}

// count is the number of parameters, which tells overloads such as the two Add methods apart. A
// gtest ASSERT cannot be used in a function that returns a value, so a miss is reported here by
// name and the null still goes back to the caller.
const QuarnMethod* Find(QuarnClass* k, const char* name, int count)
{
    const QuarnMethod* m = quarn_class_method_from_name(k, name, count);
    EXPECT_NE(m, nullptr) << name;
    return m;
}

/// count frames nested in one another, alternating methods a and b; bottom runs in the innermost.
template <class Bottom> void Nest(int count, const QuarnMethod* a, const QuarnMethod* b, Bottom bottom)
{
    // bottom runs while every frame object of the outer calls is still alive, which is what lets
    // it observe the full depth.
    if (count == 0)
        return bottom();
    // An odd remaining count pushes a, an even one b: Nest(3, a, b, ...) stacks a, b, a from the
    // outside in. The innermost frame has count 1 and is therefore a. Each frame lives until its
    // own call ends, whether bottom returns or throws.
    QuarnStackFrame frame(count % 2 ? a : b);
    Nest(count - 1, a, b, bottom);
}
} // namespace

TEST(QuarnInvoke, VirtualDispatchUsesTheOverride)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnMethod* speak = Find(t.animal, "Speak", 0);
    QuarnObject* dog = quarn_object_new(t.dog);
    QuarnObject* animal = quarn_object_new(t.animal);
    // speak is the method as declared on the base class; resolving it against the object picks the
    // override. For a plain animal the same method comes back.
    const QuarnMethod* resolved = quarn_object_virtual_method(dog, speak);
    EXPECT_EQ(resolved, Find(t.dog, "Speak", 0));
    EXPECT_EQ(quarn_object_virtual_method(animal, speak), speak);
    QuarnException* ex = nullptr;
    EXPECT_EQ(Utf8(quarn_invoke(resolved, dog, nullptr, &ex)), "Woof");
    EXPECT_EQ(Utf8(quarn_invoke(speak, animal, nullptr, &ex)), "...");
    EXPECT_EQ(ex, nullptr);
    // The slot number of the base method is enough to find the override in the dog's table. The
    // result holds both the method and its code pointer.
    QuarnVirtualInvokeData data = quarn_virtual_method(speak->slot, dog);
    EXPECT_EQ(data.method, resolved);
    // The pointer type must match the native function exactly, here a string result and the object
    // as the only argument, because nothing checks the call.
    auto fn = reinterpret_cast<QuarnString* (*)(QuarnObject*)>(data.methodPointer);
    EXPECT_EQ(Utf8(fn(dog)), "Woof");
    EXPECT_EQ(quarn_object_virtual_method(dog, Find(t.animal, "GetLegs", 0)), Find(t.animal, "GetLegs", 0))
        << "non-virtual methods resolve to themselves";
}

TEST(QuarnInvoke, InterfaceDispatch)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnMethod* speak = Find(t.speaker, "Speak", 0);
    QuarnObject* dog = quarn_object_new(t.dog);
    EXPECT_EQ(quarn_object_virtual_method(dog, speak), Find(t.dog, "Speak", 0));
    // An object whose class lacks the interface resolves to null here, while
    // quarn_interface_method below throws for the same case.
    EXPECT_EQ(quarn_object_virtual_method(quarn_object_new(t.animal), speak), nullptr);
    // The slot counts within the interface, not within the dog's class, so the interface has to be
    // passed along with it.
    QuarnVirtualInvokeData data = quarn_interface_method(speak->slot, t.speaker, dog);
    EXPECT_EQ(data.method, Find(t.dog, "Speak", 0));
    EXPECT_THROW(quarn_interface_method(0, t.speaker, quarn_object_new(t.animal)), QuarnExceptionWrapper);
}

namespace
{
struct Celsius
{
    float degrees;
};
// self points at the float itself, not at the box around it. The test below relies on this: given
// the box, the function would read the object header as degrees.
QuarnString* Celsius_ToString(Celsius* self)
{
    return quarn_string_new(self->degrees > 0 ? "warm" : "cold");
}
} // namespace

TEST(QuarnInvoke, CallSitesDispatchThroughTheirSlot)
{
    const TestAssembly& t = GetTestAssembly();
    // The slot is looked up once on the base class and then serves both classes, since an override
    // takes the slot of the method it overrides.
    const int32_t speak = quarn_virtual_slot(t.animal, "Speak", 0);
    ASSERT_GE(speak, 0);
    EXPECT_EQ(Utf8(quarn_call_virtual<QuarnString*>(speak, quarn_object_new(t.dog))), "Woof");
    EXPECT_EQ(Utf8(quarn_call_virtual<QuarnString*>(speak, quarn_object_new(t.animal))), "...");
    EXPECT_EQ(quarn_virtual_slot(t.animal, "GetLegs", 0), -1) << "not virtual";
    // A null target and a slot number the class does not have both end in a managed exception
    // instead of a read through a bad pointer.
    EXPECT_THROW(quarn_call_virtual<QuarnString*>(speak, nullptr), QuarnExceptionWrapper);
    EXPECT_THROW(quarn_call_virtual<QuarnString*>(1000, quarn_object_new(t.dog)), QuarnExceptionWrapper);

    const int32_t speakerSlot = Find(t.speaker, "Speak", 0)->slot;
    EXPECT_EQ(Utf8(quarn_call_interface<QuarnString*>(speakerSlot, t.speaker, quarn_object_new(t.dog))), "Woof");
    EXPECT_THROW(quarn_call_interface<QuarnString*>(speakerSlot, t.speaker, quarn_object_new(t.animal)),
                 QuarnExceptionWrapper);

    // A value type's override runs on the boxed value.
    static QuarnClass* s_Celsius =
        QuarnDeclareValueType<Celsius>(t.image, "Tests", "Celsius").Virtual("ToString", &Celsius_ToString);
    // ToString is looked up on the root object class, yet the call must land in the Celsius
    // override. With 21.5 in the box, degrees > 0 holds and the answer is "warm".
    const int32_t toString = quarn_virtual_slot(quarn_corlib().objectClass, "ToString", 0);
    const Celsius warm{21.5f};
    EXPECT_EQ(Utf8(quarn_call_virtual<QuarnString*>(toString, quarn_value_box(s_Celsius, &warm))), "warm");
}

TEST(QuarnInvoke, ValueAndReferenceArgumentsAndResults)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    QuarnException* ex = nullptr;

    int32_t a = 2, b = 40;
    // Value arguments are passed as pointers to the values, so a and b must outlive the call. A
    // value result comes back boxed, here as an Int32 holding 2 + 40 = 42.
    void* addArgs[] = {&a, &b};
    QuarnObject* sum = quarn_invoke(Find(t.animal, "Add", 2), nullptr, addArgs, &ex);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->klass, c.int32Class);
    EXPECT_EQ(*static_cast<int32_t*>(quarn_object_unbox(sum)), 42);
    void* add3Args[] = {&a, &b, &a};
    // A method without a result returns null, so a null return alone does not mean failure; only
    // the exception out tells the two apart.
    EXPECT_EQ(quarn_invoke(Find(t.animal, "Add", 3), nullptr, add3Args, &ex), nullptr) << "void";

    TestVec2 v{1, 2};
    void* mirrorArgs[] = {&v};
    QuarnObject* mirrored = quarn_invoke(Find(t.animal, "Mirror", 1), nullptr, mirrorArgs, &ex);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(mirrored->klass, t.vec2);
    // The vector went in as {1, 2}, so an x of 2 shows that the struct was passed and returned by
    // value with its parts swapped.
    EXPECT_EQ(static_cast<TestVec2*>(quarn_object_unbox(mirrored))->x, 2);

    auto* animal = reinterpret_cast<TestAnimal*>(quarn_object_new(t.animal));
    animal->legs = 3;
    int32_t count = 4;
    // The two kinds of argument differ: a reference argument is the object pointer itself, a value
    // argument the address of the value. The result adds the 3 legs of the object and the count of
    // 4, giving "legs:7".
    void* describeArgs[] = {quarn_string_new("legs"), &count};
    EXPECT_EQ(Utf8(quarn_invoke(Find(t.animal, "Describe", 2), animal, describeArgs, &ex)), "legs:7");

    // A value type's instance method gets the value inside the box.
    TestVec2 w{3, 4};
    QuarnObject* box = quarn_value_box(t.vec2, &w);
    QuarnObject* length2 = quarn_invoke(Find(t.vec2, "Length2", 0), box, nullptr, &ex);
    // 3 * 3 + 4 * 4 = 25, which comes out only if the method reads the vector's own floats. All
    // numbers involved are exact in a float, so an exact comparison holds.
    EXPECT_EQ(*static_cast<float*>(quarn_object_unbox(length2)), 25.0f);

    auto* dog = reinterpret_cast<TestDog*>(quarn_object_new(t.dog));
    int32_t tricks = 0;
    // For a by-reference parameter the entry is again the variable's address, but the method
    // writes through it, so tricks changes in this function.
    void* trickArgs[] = {&tricks};
    quarn_invoke(Find(t.dog, "AddTrick", 1), dog, trickArgs, &ex);
    EXPECT_EQ(tricks, 1) << "by-reference arguments pass their address through";
    EXPECT_EQ(ex, nullptr);
}

TEST(QuarnInvoke, NullTargetOfAnInstanceMethodRaisesNullReference)
{
    const TestAssembly& t = GetTestAssembly();
    QuarnException* ex = nullptr;
    EXPECT_EQ(quarn_invoke(Find(t.animal, "Empty", 0), nullptr, nullptr, &ex), nullptr);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->klass, quarn_corlib().nullReferenceExceptionClass);
    // quarn_invoke runs exactly the method it is given. The dog implements Speak, but the
    // interface's own method was not resolved against the object first, so there is no body and
    // NotSupportedException is raised.
    quarn_invoke(Find(t.speaker, "Speak", 0), quarn_object_new(t.dog), nullptr, &ex);
    ASSERT_NE(ex, nullptr) << "an abstract method has no body to call";
    EXPECT_EQ(ex->klass, quarn_corlib().notSupportedExceptionClass);
}

TEST(QuarnInvoke, ExceptionCrossesANativeFrameAndCarriesTheManagedStack)
{
    const TestAssembly& t = GetTestAssembly();
    const int32_t depth = quarn_frame_depth();
    QuarnException* ex = nullptr;
    // Outer takes no target, so the null object is fine here. The failure arrives in ex and the
    // return value is null.
    EXPECT_EQ(quarn_invoke(Find(t.thrower, "Outer", 0), nullptr, nullptr, &ex), nullptr);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->klass, quarn_corlib().argumentExceptionClass);
    EXPECT_EQ(Utf8(ex->message), "bad value");
    EXPECT_EQ(Utf8(static_cast<QuarnArgumentException*>(ex)->paramName), "value");
    // The trace lists the innermost frame first, one line per managed frame.
    EXPECT_EQ(Utf8(ex->stackTrace), "Tests.Thrower:Inner ()\nTests.Thrower:Outer ()\n");
    EXPECT_EQ(quarn_frame_depth(), depth) << "frames unwind with the exception";

    // Without an exception out the exception propagates, and rethrowing keeps its trace.
    try
    {
        // With a null exception out the failure leaves quarn_invoke as a C++
        // QuarnExceptionWrapper, which the catch below unpacks.
        quarn_invoke(Find(t.thrower, "Outer", 0), nullptr, nullptr, nullptr);
        FAIL() << "no exception";
    }
    catch (const QuarnExceptionWrapper& w)
    {
        QuarnException* first = w.GetException();
        try
        {
            // Raising an exception that already has a trace must hand on the same object and must
            // neither replace nor extend that trace.
            quarn_raise_exception(first);
        }
        catch (const QuarnExceptionWrapper& again)
        {
            EXPECT_EQ(again.GetException(), first);
            EXPECT_EQ(Utf8(first->stackTrace), "Tests.Thrower:Inner ()\nTests.Thrower:Outer ()\n");
        }
    }
    EXPECT_EQ(quarn_frame_depth(), depth);
}

TEST(QuarnInvoke, ShadowStackNamesEachFrameAndCountsThosePastTheNamedOnes)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnMethod* a = Find(t.animal, "Speak", 0);
    const QuarnMethod* b = Find(t.dog, "Speak", 0);
    // All depths below are relative to base, so the test does not depend on frames that are
    // already on the stack when it starts.
    const int32_t base = quarn_frame_depth();
    constexpr int32_t kNamed = quarn_detail::kMaxNamedFrames;
    QuarnFrameInfo innermost{};
    // Frames one after another at one depth each name their own method, also where the
    // slot still holds the same one or the one a deeper call left there.
    Nest(3, a, b, [] {});
    // Nest(3, a, b) leaves a, b, a behind at depths base to base + 2, and each frame of this loop
    // sits at depth base. The first two find a already there, then b has to replace it, and the
    // last a has to replace b. A frame that skipped a needed write would report its predecessor's
    // method.
    for (const QuarnMethod* m : {a, a, b, a})
    {
        QuarnStackFrame frame(m);
        ASSERT_EQ(quarn_stack_frames(&innermost, 1, 0), 1);
        EXPECT_EQ(innermost.method, m);
    }
    EXPECT_EQ(quarn_frame_depth(), base);

    // Past the named frames the depth stays exact and the named ones keep their methods,
    // also when a managed exception unwinds through all of them.
    const int32_t count = kNamed + 44;
    // The buffer has room for one more than the named frames, so a result of kNamed shows the
    // limit of the shadow stack and not the size of the buffer.
    std::vector<QuarnFrameInfo> frames(size_t(kNamed) + 1);
    auto atBottom = [&] {
        EXPECT_EQ(quarn_frame_depth(), base + count);
        EXPECT_EQ(quarn_stack_frames(frames.data(), kNamed + 1, 0), kNamed);
        // The innermost named frame sits at depth kNamed - 1, nested count - (kNamed - 1 - base) deep.
        EXPECT_EQ(frames[0].method, (count - (kNamed - 1 - base)) % 2 ? a : b);
        // frames runs from the innermost named frame outwards, so index i stands for depth kNamed
        // - 1 - i. Index kNamed - 1 - base is thus depth base, where Nest pushed its first frame
        // with the full count.
        EXPECT_EQ(frames[size_t(kNamed - 1 - base)].method, count % 2 ? a : b) << "the outermost nested frame";
        // Two more frames go on and come off beyond the limit, checking that unnamed frames are
        // still counted exactly.
        Nest(2, b, a, [&] { EXPECT_EQ(quarn_frame_depth(), base + count + 2); });
        // Throwing from the innermost call makes all count frames unwind, named and unnamed,
        // before the depth is compared with base again.
        quarn_throw_null_reference();
    };
    EXPECT_THROW(Nest(count, a, b, atBottom), QuarnExceptionWrapper);
    EXPECT_EQ(quarn_frame_depth(), base);
    Nest(1, a, b, [&] {
        ASSERT_EQ(quarn_stack_frames(&innermost, 1, 0), 1);
        EXPECT_EQ(innermost.method, a) << "the frame overwrites what the deep calls left at its depth";
    });
}

TEST(QuarnInvoke, NoArgumentCallsBehaveAsTheGeneralInvoke)
{
    const TestAssembly& t = GetTestAssembly();
    const QuarnCorlib& c = quarn_corlib();
    const int32_t depth = quarn_frame_depth();
    // ex starts as a non-null pointer to an object that is no exception, so a call that leaves it
    // alone would be noticed. It must not be read as an exception before the first call has
    // cleared it.
    QuarnException* ex = reinterpret_cast<QuarnException*>(quarn_object_new(t.animal));

    // The direct path: an instance method without parameters or result.
    auto* animal = reinterpret_cast<TestAnimal*>(quarn_object_new(t.animal));
    // Zeroing legs makes the constructor's 4 visible as the work of this call.
    animal->legs = 0;
    quarn_invoke_noargs(Find(t.animal, ".ctor", 0), animal, &ex);
    EXPECT_EQ(animal->legs, 4);
    EXPECT_EQ(ex, nullptr) << "the exception out is cleared";

    // ex is carried from one case to the next. The last case, which raises nothing, follows one
    // that does, so it also shows that an old exception is cleared.
    struct Case
    {
        const char* what;
        const QuarnMethod* method;
        QuarnObject* target;
        QuarnClass* raised; ///< null: none
    } cases[] = {
        {"raising instance method", Find(t.thrower, ".ctor", 0), quarn_object_new(t.thrower), c.notSupportedExceptionClass},
        {"null target", Find(t.animal, "Empty", 0), nullptr, c.nullReferenceExceptionClass},
        {"no method", nullptr, animal, c.nullReferenceExceptionClass},
        {"abstract method", Find(t.speaker, "Speak", 0), quarn_object_new(t.dog), c.notSupportedExceptionClass},
        {"static method raising", Find(t.thrower, "Outer", 0), nullptr, c.argumentExceptionClass},
        {"result dropped", Find(t.animal, "GetLegs", 0), animal, nullptr},
    };
    for (const Case& k : cases)
    {
        quarn_invoke_noargs(k.method, k.target, &ex);
        if (k.raised)
        {
            ASSERT_NE(ex, nullptr) << k.what;
            EXPECT_EQ(ex->klass, k.raised) << k.what;
        }
        else
            EXPECT_EQ(ex, nullptr) << k.what;
        // The depth is compared after every case, so a frame leaked on one of the failing paths is
        // reported under that case's name.
        EXPECT_EQ(quarn_frame_depth(), depth) << k.what;
    }
    quarn_invoke_noargs(Find(t.thrower, ".ctor", 0), quarn_object_new(t.thrower), &ex);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(Utf8(ex->stackTrace), "Tests.Thrower:.ctor ()\n") << "the directly called frame is in the trace";

    // A value type's parameterless method acts on the boxed value, not on the box.
    const TestVec2 v{3, -4};
    QuarnObject* boxed = quarn_value_box(t.vec2, &v);
    quarn_invoke(Find(t.vec2, "Negate", 0), boxed, nullptr, &ex);
    EXPECT_EQ(ex, nullptr);
    // The value starts 16 bytes into the box, after the object header. Reading it there directly
    // shows that {3, -4} became {-3, 4} in place and not in a copy.
    const auto* negated = reinterpret_cast<const TestVec2*>(reinterpret_cast<const char*>(boxed) + 16);
    EXPECT_EQ(negated->x, -3);
    EXPECT_EQ(negated->y, 4);
    EXPECT_EQ(boxed->klass, t.vec2) << "the box's header is untouched";
    EXPECT_EQ(quarn_frame_depth(), depth);
}

TEST(QuarnInvoke, ExceptionFactories)
{
    const QuarnCorlib& c = quarn_corlib();
    // The factories only create exceptions and throw nothing, so they can fill a table. Null
    // messages are allowed, and the loop checks that a message is present even then.
    struct Case
    {
        QuarnException* ex;
        QuarnClass* klass;
    } cases[] = {{quarn_null_reference_exception("x"), c.nullReferenceExceptionClass},
                 {quarn_argument_exception(nullptr, "m"), c.argumentExceptionClass},
                 {quarn_index_out_of_range_exception(), c.indexOutOfRangeExceptionClass},
                 {quarn_invalid_cast_exception(nullptr), c.invalidCastExceptionClass},
                 {quarn_array_type_mismatch_exception(), c.arrayTypeMismatchExceptionClass},
                 {quarn_not_supported_exception(nullptr), c.notSupportedExceptionClass},
                 {quarn_overflow_exception(nullptr), c.overflowExceptionClass},
                 {quarn_exception_from_name(quarn_corlib_image(), "System.Security", "SecurityException", "s"),
                  c.securityExceptionClass}};
    for (const Case& k : cases)
    {
        ASSERT_NE(k.ex, nullptr);
        EXPECT_EQ(k.ex->klass, k.klass);
        EXPECT_TRUE(quarn_class_has_parent(k.ex->klass, c.exceptionClass));
        EXPECT_NE(k.ex->message, nullptr) << "every exception carries a message";
    }
    EXPECT_EQ(Utf8(quarn_exception_from_name(quarn_corlib_image(), "System", "NullReferenceException", "(null)")->message),
              "(null)");
    // Int32 exists but is no exception class, so the factory answers null instead of building an
    // object that could not be raised.
    EXPECT_EQ(quarn_exception_from_name(quarn_corlib_image(), "System", "Int32", "no"), nullptr);
    try
    {
        quarn_raise_exception(nullptr);
    }
    catch (const QuarnExceptionWrapper& w)
    {
        EXPECT_EQ(w.GetException()->klass, c.nullReferenceExceptionClass);
    }
}

TEST(QuarnInternalCalls, ExactNameFirstThenTheTextBeforeTheParameterList)
{
    // Only the addresses matter: statics give distinct pointers that stay valid for as long as the
    // registrations may be used.
    static int a, b, c;
    quarn_register_internal_call("Tests.Calls::Plain", &a);
    quarn_register_internal_call("Tests.Calls::Overload", &b);
    quarn_register_internal_call("Tests.Calls::Overload(System.Int32)", &c);
    EXPECT_EQ(quarn_resolve_internal_call("Tests.Calls::Plain"), &a);
    // The full text is not registered, so the part before the parenthesis is tried and finds &a.
    // For Overload(System.Int32) the full text is registered and wins, while
    // Overload(System.Single) falls back to the bare name and gives &b.
    EXPECT_EQ(quarn_resolve_internal_call("Tests.Calls::Plain(System.String,System.Int32)"), &a);
    EXPECT_EQ(quarn_resolve_internal_call("Tests.Calls::Overload(System.Int32)"), &c);
    EXPECT_EQ(quarn_resolve_internal_call("Tests.Calls::Overload(System.Single)"), &b);
    static int motor;
    quarn_register_internal_call("OrvexEngine.HingeJoint::INTERNAL_set_motor", &motor);
    EXPECT_EQ(quarn_resolve_internal_call("OrvexEngine.HingeJoint::INTERNAL_set_motor(OrvexEngine.JointMotor&)"),
              &motor)
        << "a by-address parameter list";
    // The fallback cuts only at the parameter list; a mere beginning of a registered name does not
    // match.
    EXPECT_EQ(quarn_resolve_internal_call("Tests.Calls::Plai"), nullptr);
    EXPECT_EQ(quarn_resolve_internal_call("Tests.Calls::Missing(System.Int32)"), nullptr);
    EXPECT_EQ(quarn_resolve_internal_call("tests.calls::plain"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(quarn_resolve_internal_call(nullptr), nullptr);
}

namespace
{
// The empty structs serve as distinct C++ types for the declaration templates, one for each
// interface or class.
struct TestBaseMark
{
};
struct TestDerivedMark
{
};
struct TestMarkHolder : QuarnObject
{
};
struct TestMarkHeir : TestMarkHolder
{
};
QuarnString* MarkHolder_Name(QuarnObject*)
{
    return quarn_string_new("holder");
}
} // namespace

TEST(QuarnInvoke, InterfaceTestsAndLookupsSeeInheritedInterfaces)
{
    const TestAssembly& t = GetTestAssembly();
    // heir derives from a holder of IDerivedMark, which extends IBaseMark.
    static QuarnClass* s_Base = QuarnDeclareInterface<TestBaseMark>(t.image, "Tests", "IBaseMark")
                                    .Abstract("Name", QuarnTypeRefOf<QuarnString*>(), {});
    static QuarnClass* s_Derived =
        QuarnDeclareInterface<TestDerivedMark>(t.image, "Tests", "IDerivedMark").Interface(s_Base);
    static QuarnClass* s_Holder = QuarnDeclareClass<TestMarkHolder>(t.image, "Tests", "MarkHolder")
                                      .Interface(s_Derived)
                                      .Virtual("Name", &MarkHolder_Name);
    static QuarnClass* s_Heir = QuarnDeclareClass<TestMarkHeir>(t.image, "Tests", "MarkHeir").Parent(s_Holder);

    // The same questions are asked before an heir object is created and again afterwards. The
    // answers must not depend on whether the class has been made ready by then.
    for (bool ready : {false, true})
    {
        SCOPED_TRACE(ready ? "ready" : "not ready");
        if (ready)
            quarn_object_new(s_Heir);
        for (QuarnClass* iface : {s_Base, s_Derived})
        {
            EXPECT_TRUE(quarn_class_is_subclass_of(s_Heir, iface, true));
            EXPECT_TRUE(quarn_class_is_assignable_from(iface, s_Heir));
        }
        // With false as the last argument interfaces are left out and only class parents count.
        EXPECT_FALSE(quarn_class_is_subclass_of(s_Heir, s_Base, false));
        EXPECT_FALSE(quarn_class_is_subclass_of(s_Heir, t.speaker, true));
        EXPECT_FALSE(quarn_class_is_assignable_from(t.speaker, s_Heir));
        EXPECT_TRUE(quarn_class_is_subclass_of(s_Heir, s_Holder, true)) << "a class parent still counts";
    }

    QuarnObject* heir = quarn_object_new(s_Heir);
    EXPECT_TRUE(quarn_object_implements(heir, s_Base));
    EXPECT_TRUE(quarn_object_implements(heir, s_Derived));
    EXPECT_FALSE(quarn_object_implements(heir, t.speaker));
    EXPECT_FALSE(quarn_object_implements(nullptr, s_Base));

    // Slot 0 is Name, the only method of IBaseMark. The heir declares neither the interface nor
    // the method itself: both reach it through its parent, and the interface additionally through
    // IDerivedMark.
    const QuarnVirtualInvokeData name = quarn_find_interface_method(0, s_Base, heir);
    ASSERT_NE(name.method, nullptr);
    EXPECT_EQ(Utf8(reinterpret_cast<QuarnString* (*)(QuarnObject*)>(name.methodPointer)(heir)), "holder");
    // The find form reports a missing interface or a null object by a null method, where
    // quarn_interface_method throws. Callers must test method before using the pointer.
    EXPECT_EQ(quarn_find_interface_method(0, t.speaker, heir).method, nullptr) << "not implemented: no call";
    EXPECT_EQ(quarn_find_interface_method(0, s_Base, nullptr).method, nullptr);
}

namespace
{
struct TestNameMark
{
};
struct TestSoundMark
{
};
struct TestTwoFaced : QuarnObject
{
};
QuarnString* TwoFaced_Name(QuarnObject*)
{
    return quarn_string_new("name");
}
QuarnString* TwoFaced_Sound(QuarnObject*)
{
    return quarn_string_new("sound");
}
} // namespace

TEST(QuarnInvoke, InterfaceLookupsAlternatingOnOneClassEachFindTheirOwnEntry)
{
    // The class remembers its last find: the answer for one interface must never serve another.
    const TestAssembly& t = GetTestAssembly();
    // Both interfaces call their method Get, so the class below names each implementation with the
    // full interface name to keep the two apart.
    static QuarnClass* s_Name = QuarnDeclareInterface<TestNameMark>(t.image, "Tests", "INameMark")
                                    .Abstract("Get", QuarnTypeRefOf<QuarnString*>(), {});
    static QuarnClass* s_Sound = QuarnDeclareInterface<TestSoundMark>(t.image, "Tests", "ISoundMark")
                                     .Abstract("Get", QuarnTypeRefOf<QuarnString*>(), {});
    static QuarnClass* s_TwoFaced = QuarnDeclareClass<TestTwoFaced>(t.image, "Tests", "TwoFaced")
                                        .Interface(s_Name)
                                        .Interface(s_Sound)
                                        .Virtual("Tests.INameMark.Get", &TwoFaced_Name)
                                        .Virtual("Tests.ISoundMark.Get", &TwoFaced_Sound);
    QuarnObject* both = quarn_object_new(s_TwoFaced);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // Both calls use slot 0, so only the interface argument separates "sound" from "name".
        // Within a round the lookups change interface repeatedly, and the next round starts with
        // s_Sound after a find for s_Name, so a stale remembered entry would give the wrong word.
        EXPECT_EQ(Utf8(quarn_call_interface<QuarnString*>(0, s_Sound, both)), "sound");
        EXPECT_EQ(Utf8(quarn_call_interface<QuarnString*>(0, s_Name, both)), "name");
        EXPECT_TRUE(quarn_object_implements(both, s_Sound));
        EXPECT_FALSE(quarn_object_implements(both, t.speaker)) << "a miss after a find";
        // The failed test just before must not have left anything behind that this lookup could
        // take for a find.
        EXPECT_THROW(quarn_call_interface<QuarnString*>(0, t.speaker, both), QuarnExceptionWrapper);
        const QuarnVirtualInvokeData name = quarn_find_interface_method(0, s_Name, both);
        ASSERT_NE(name.method, nullptr);
        EXPECT_EQ(Utf8(reinterpret_cast<QuarnString* (*)(QuarnObject*)>(name.methodPointer)(both)), "name");
    }
    // Another class's object is asked of its own table, whatever this class remembers.
    EXPECT_EQ(Utf8(quarn_call_interface<QuarnString*>(0, t.speaker, quarn_object_new(t.dog))), "Woof");
}
