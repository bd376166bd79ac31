/*
 * Builds the managed assembly the tests run against by binding small native functions to declared
 * classes. GetTestAssembly runs Declare once, which starts the runtime, registers the image and
 * then declares the types, so that a handle is filled in before a later declaration reads it. The
 * function bodies give results that are easy to tell apart, so a test can see which one ran. Some
 * of them call GetTestAssembly themselves and so must not run until Declare has returned.
 */
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"

namespace
{
QuarnString* Animal_Speak(TestAnimal*) { return quarn_string_new("..."); }
// Registered under the same name as Animal_Speak but with another text, so the result shows which
// body a virtual call reached.
QuarnString* Dog_Speak(TestDog*) { return quarn_string_new("Woof"); }
int32_t Animal_GetLegs(TestAnimal* self) { return self->legs; }
void Animal_ctor(TestAnimal* self) { self->legs = 4; }
// Shares the name "Add" with the function below; only the parameter count, two against three,
// separates them in a lookup.
int32_t Animal_Add(int32_t a, int32_t b) { return a + b; }
void Animal_Add3(int32_t, int32_t, int32_t) {}
// A null prefix counts as empty. With prefix "n", count 2 and the constructor's 4 legs the result
// is "n:6".
QuarnString* Animal_Describe(TestAnimal* self, QuarnString* prefix, int32_t count)
{
    char* p = quarn_string_to_utf8(prefix);
    std::string s = std::string(p ? p : "") + ":" + std::to_string(count + self->legs);
    quarn_free(p);
    return quarn_string_new(s.c_str());
}
// Takes and returns the struct by value: (1, 2) comes back as (2, 1).
TestVec2 Animal_Mirror(TestVec2 v) { return {v.y, v.x}; }
void Animal_Empty(TestAnimal*) {}
void Animal_Generic(TestAnimal*) {}
// The squared length, without a root: (3, 4) gives 25. TestVec2 has no object header, so self
// points straight at the floats.
float Vec2_Length2(TestVec2* self) { return self->x * self->x + self->y * self->y; }
// Writes through self, so the change lands in the value the caller passed and not in a copy.
void Vec2_Negate(TestVec2* self)
{
    self->x = -self->x;
    self->y = -self->y;
}
// Counts first and then stores, so out receives the new total: 1 on the first call if tricks was
// 0. It must not be null.
void Dog_AddTrick(TestDog* self, int32_t* out)
{
    ++self->tricks;
    *out = self->tricks;
}


// Managed code that calls a native helper, which raises from its own frame.
void NativeHelperThatRaises() { quarn_raise_exception(quarn_argument_exception("value", "bad value")); }
void Thrower_Inner() { NativeHelperThatRaises(); }
void Thrower_Outer()
{
    // A managed-to-managed call through the runtime, as converted code does with delegates.
    const QuarnMethod* inner = quarn_class_method_from_name(GetTestAssembly().thrower, "Inner", 0);
    quarn_invoke(inner, nullptr, nullptr, nullptr);
}
// Raises before anything is set up, so construction through this method never completes.
void Thrower_ctor(QuarnObject*) { quarn_raise_exception(quarn_not_supported_exception("no")); }

// Adds one instead of setting a value, so a repeated run would show in the counter.
void Holder_cctor() { ++QuarnStatics<TestStatics>(GetTestAssembly().holder)->counter; }

TestAssembly Declare()
{
    // Has to come first: registering the assembly and reading the core classes both rely on a
    // started runtime.
    quarn_init("Quarn Root Domain");
    TestAssembly t{};
    t.image = quarn_assembly_image(quarn_register_assembly("QuarnTests.dll"));
    const QuarnCorlib& core = quarn_corlib();

    t.speaker = QuarnDeclareInterface<TestSpeaker>(t.image, "Tests", "ISpeaker")
                    .Abstract("Speak", QuarnTypeRefOf<QuarnString*>(), {});
    // Declared ahead of Animal, which reads this handle in its own chain; until this assignment it
    // is null.
    t.attribute = QuarnDeclareClass<TestAttribute>(t.image, "Tests", "MarkAttribute").Parent(core.attributeClass);
    t.animal = QuarnDeclareClass<TestAnimal>(t.image, "Tests", "Animal")
                   .Attribute(t.attribute)
                   .Field("legs", &TestAnimal::legs)
                   .MemberAttribute(t.attribute)
                   .Field("name", &TestAnimal::name)
                   .Field("friendRef", &TestAnimal::friendRef, kQuarnFieldPrivate | kQuarnFieldNotSerialized)
                   .Method(".ctor", &Animal_ctor)
                   .Virtual("Speak", &Animal_Speak)
                   .Method("GetLegs", &Animal_GetLegs)
                   .StaticMethod("Add", &Animal_Add)
                   .StaticMethod("Add", &Animal_Add3)
                   .Method("Describe", &Animal_Describe)
                   .MemberAttribute(t.attribute)
                   .StaticMethod("Mirror", &Animal_Mirror)
                   .Method("Empty", &Animal_Empty)
                   .Method("Generic", &Animal_Generic)
                   .OpenGeneric();
    // Dog follows its parent and the interface. Animal has a Speak as well but does not list
    // ISpeaker, so only Dog is declared as a speaker.
    t.dog = QuarnDeclareClass<TestDog>(t.image, "Tests", "Dog")
                .Parent(QuarnClassOf<TestAnimal>)
                .Interface(t.speaker)
                .Field("weight", &TestDog::weight)
                .Field("tricks", &TestDog::tricks)
                .Virtual("Speak", &Dog_Speak)
                .Method("AddTrick", &Dog_AddTrick);
    t.vec2 = QuarnDeclareValueType<TestVec2>(t.image, "Tests", "Vec2")
                 .Field("x", &TestVec2::x)
                 .Field("y", &TestVec2::y)
                 .Method("Length2", &Vec2_Length2)
                 .Method("Negate", &Vec2_Negate);
    t.color = QuarnDeclareEnum<TestColor>(t.image, "Tests", "Color");
    // A void* does not tell which managed type it holds, so m_CachedPtr is given by offset and
    // with the IntPtr class.
    t.wrapper = QuarnDeclareClass<TestWrapper>(t.image, "Tests", "Wrapper")
                    .Field("m_InstanceID", &TestWrapper::instanceID)
                    .Field("m_CachedPtr", QUARN_OFFSETOF(TestWrapper, cachedPtr), QuarnTypeRefOfClass(core.intPtrClass));
    // A QuarnArray* carries no element type, so items names its class outright: a one-dimensional
    // array of objects. The static fields live in TestStatics, apart from the instance layout.
    t.holder = QuarnDeclareClass<TestHolder>(t.image, "Tests", "Holder")
                   .Field("position", &TestHolder::position)
                   .Field("payload", &TestHolder::payload)
                   .Field("items", QUARN_OFFSETOF(TestHolder, items), QuarnTypeRefOfClass(quarn_array_class(core.objectClass, 1)))
                   .StaticField("s_Keep", &TestStatics::keep)
                   .StaticField("s_Counter", &TestStatics::counter)
                   .StaticConstructor(&Holder_cctor);
    // Has no C++ struct of its own, so the size is passed by hand; it is the bare object header,
    // as there are no fields.
    t.thrower = QuarnDeclareClassRaw(t.image, "Tests", "Thrower", nullptr, kQuarnShapeReference, sizeof(QuarnObject))
                    .StaticMethod("Inner", &Thrower_Inner)
                    .StaticMethod("Outer", &Thrower_Outer)
                    .Method(".ctor", &Thrower_ctor);
    t.outer = QuarnDeclareClassRaw(t.image, "Tests", "Outer", nullptr, kQuarnShapeReference, 16);
    // Outer must already be declared, since its handle is passed here to make Inner a nested
    // class.
    t.inner = QuarnDeclareClassRaw(t.image, "Tests", "Inner", nullptr, kQuarnShapeReference, 16).DeclaringClass(t.outer);
    return t;
}

} // namespace

// The local static is initialised once even if several threads arrive together, and each caller
// gets the same object. Calling this from within Declare would re-enter an unfinished
// initialisation, which C++ leaves undefined.
const TestAssembly& GetTestAssembly()
{
    static TestAssembly assembly = Declare();
    return assembly;
}
