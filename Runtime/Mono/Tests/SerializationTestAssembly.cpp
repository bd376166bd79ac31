/*
 * Declares an assembly of script classes whose fields cover many shapes for the serializer:
 * arrays, lists, enums, nested and cyclic classes, native-backed objects and references.
 * GetClasses runs Declare once; that first gets the bridge tests' assemblies, adds the engine
 * types they lack, declares the scripts, and finally extends the assembly list and reloads the
 * serialization classes. Constructors and callbacks append to the log in Calls(), where a test can
 * read what ran and in which order. New and Str make the managed objects and strings that tests
 * put into these classes.
 */
#include "Runtime/Mono/Tests/SerializationTestAssembly.h"

#include <memory>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"

namespace sertest
{
namespace
{
// Only a name for the interface template to use. It is never defined, since an interface has no
// instance layout.
struct ReceiverTag;
struct SerializeFieldAttr : QuarnAttribute
{
};
struct SerializePrivateAttr : QuarnAttribute
{
};
struct GUIStyleStandIn : QuarnObject
{
    void* ptr; ///< no native style is ever made in the tests
};
void GUIStyle_InternalOnAfterDeserialize(GUIStyleStandIn*)
{
    Calls().push_back("GUIStyle.InternalOnAfterDeserialize");
}

// Native records made by the managed constructors live as long as the process.
std::vector<std::unique_ptr<AnimationCurve>>& Curves()
{
    // The vector holds pointers rather than records, so when it grows the records stay where they
    // are and the addresses stored in managed objects remain valid.
    static std::vector<std::unique_ptr<AnimationCurve>> s_Curves;
    return s_Curves;
}
std::vector<std::unique_ptr<Gradient>>& Gradients()
{
    static std::vector<std::unique_ptr<Gradient>> s_Gradients;
    return s_Gradients;
}
std::vector<std::unique_ptr<RectOffsetRecord>>& Offsets()
{
    static std::vector<std::unique_ptr<RectOffsetRecord>> s_Offsets;
    return s_Offsets;
}

// The managed object only borrows the record: ptr is a plain address, and the list above keeps
// ownership. Each construction adds one record that is not released while tests run.
void Curve_ctor(NativeBacked* self)
{
    Curves().push_back(std::make_unique<AnimationCurve>());
    self->ptr = Curves().back().get();
}
void Gradient_ctor(NativeBacked* self)
{
    Gradients().push_back(std::make_unique<Gradient>());
    self->ptr = Gradients().back().get();
}
void RectOffset_ctor(NativeBacked* self)
{
    // All four values are given explicitly, so a new offset starts at zero.
    Offsets().push_back(std::make_unique<RectOffsetRecord>(RectOffsetRecord{0, 0, 0, 0}));
    self->ptr = Offsets().back().get();
}

// The log entry is made before the change. With a = 1 it reads "a=1" and the field becomes 101; a
// second serialization of the same object logs "a=101" and leaves 201.
void Example_OnBeforeSerialize(Example* self)
{
    Calls().push_back("Example.OnBeforeSerialize a=" + std::to_string(self->a));
    self->a += 100; // a callback's change reaches the written bytes
}
void Example_OnAfterDeserialize(Example*)
{
    Calls().push_back("Example.OnAfterDeserialize");
}
// Sets values that differ from zero and null, so an object that went through this constructor can
// be told from one that was only allocated.
void Defaults_ctor(Defaults* self)
{
    Calls().push_back("Defaults.ctor");
    self->n = 7;
    self->label = quarn_string_new("dflt");
}
// Logs the value it finds, so an instance straight from the constructor shows up as n=7.
void Defaults_OnBeforeSerialize(Defaults* self)
{
    Calls().push_back("Defaults.OnBeforeSerialize n=" + std::to_string(self->n));
}
// Does nothing, but has to exist because the receiver interface declares both callbacks.
void Defaults_OnAfterDeserialize(Defaults*) {}
// Point is a value type, so self addresses the struct's own fields here.
void Point_OnBeforeSerialize(Point* self)
{
    Calls().push_back("Point.OnBeforeSerialize x=" + std::to_string(self->x));
}
void Point_OnAfterDeserialize(Point*) {}
// The field is set before the exception is raised, so a half-constructed object can be recognised
// by v = 5.
void Fragile_ctor(Fragile* self)
{
    self->v = 5;
    quarn_raise_exception(quarn_not_supported_exception("fragile"));
}

/// The bridge tests' class of that name when there is one, else a new one from declare.
template <class Declare> QuarnClass* ReuseOr(QuarnImage* image, const char* name, Declare declare)
{
    // The lookup uses the same image, namespace and name that declare has to use. An existing
    // class is returned as it is, with whatever fields and methods it was first given, and declare
    // is then not called.
    if (QuarnClass* existing = quarn_class_from_name(image, "OrvexEngine", name))
        return existing;
    return declare();
}

// Reuse is decided by name alone. V supplies the layout only when the class is new, and no fields
// are declared for it.
template <class V> QuarnClass* EngineValue(QuarnImage* image, const char* name)
{
    return ReuseOr(image, name, [&] { return QuarnDeclareValueType<V>(image, "OrvexEngine", name).Get(); });
}

Classes Declare()
{
    // This has to come first: it starts the runtime and creates the engine image, on which
    // everything below depends.
    const ScriptingTestAssemblies& bridge = GetScriptingTestAssemblies();
    const QuarnCorlib& core = quarn_corlib();
    Classes c{};
    c.engine = bridge.engine;
    c.scripts = quarn_assembly_image(quarn_register_assembly("Assembly-SerializationTests.dll"));
    c.engineObject = bridge.engineObject;
    QuarnImage* e = c.engine;

    c.monoBehaviour = ReuseOr(
        e, "MonoBehaviour",
        [&] {
            return QuarnDeclareClass<Wrapper>(e, "OrvexEngine", "MonoBehaviour").Parent(c.engineObject).Get();
        });
    // The result is not kept, because the declaration itself puts the class into the engine image,
    // where it can be found by name. The raw form has no C++ type to go by, so the shape and size
    // are passed explicitly.
    ReuseOr(e, "ScriptableObject",
            [&]
            {
                return QuarnDeclareClassRaw(e, "OrvexEngine", "ScriptableObject", nullptr,
                                            kQuarnShapeReference, sizeof(Wrapper))
                    .Parent(c.engineObject)
                    .Get();
            });
    // Classes that list this interface below supply both callbacks as virtual methods of the same
    // names.
    c.receiver = ReuseOr(e, "ISerializationCallbackReceiver",
                         [&]
                         {
                             return QuarnDeclareInterface<ReceiverTag>(e, "OrvexEngine",
                                                                       "ISerializationCallbackReceiver")
                                 .Abstract("OnBeforeSerialize", QuarnTypeRefOf<void>(), {})
                                 .Abstract("OnAfterDeserialize", QuarnTypeRefOf<void>(), {})
                                 .Get();
                         });
    // The two attributes are used at different levels: this one marks a single field in
    // Visibility, while SerializePrivateVariables marks the whole PrivateVariables class.
    QuarnClass* serializeField =
        ReuseOr(e, "SerializeField",
                [&]
                {
                    return QuarnDeclareClass<SerializeFieldAttr>(e, "OrvexEngine", "SerializeField")
                        .Parent(core.attributeClass)
                        .Get();
                });
    QuarnClass* serializePrivate = ReuseOr(e, "SerializePrivateVariables",
                                           [&]
                                           {
                                               return QuarnDeclareClass<SerializePrivateAttr>(
                                                          e, "OrvexEngine", "SerializePrivateVariables")
                                                   .Parent(core.attributeClass)
                                                   .Get();
                                           });
    // The engine value types are declared before the scripts, since a field of such a type needs
    // its class to exist. Those whose result is dropped are only registered under their names.
    QuarnClass* vec2 = EngineValue<Vec2>(e, "Vector2");
    c.vec3 = EngineValue<Vec3>(e, "Vector3");
    EngineValue<Vec4>(e, "Vector4");
    EngineValue<Rect>(e, "Rect");
    EngineValue<Quat>(e, "Quaternion");
    QuarnClass* matrix = c.matrix = EngineValue<Matrix>(e, "Matrix4x4");
    QuarnClass* bounds = EngineValue<Bounds>(e, "Bounds");
    EngineValue<Color>(e, "Color");
    QuarnClass* color32 = EngineValue<Color32>(e, "Color32");
    EngineValue<LayerMask>(e, "LayerMask");
    (void)vec2;
    // The three native-backed classes share one layout, a single private IntPtr, and differ only
    // in name and constructor. When the class already exists, the constructor passed here is not
    // used.
    auto nativeBacked = [&](const char* name, void (*ctor)(NativeBacked*))
    {
        return ReuseOr(e, name,
                       [&]
                       {
                           return QuarnDeclareClassRaw(e, "OrvexEngine", name, nullptr, kQuarnShapeReference,
                                                       sizeof(NativeBacked))
                               .Field("m_Ptr", QUARN_OFFSETOF(NativeBacked, ptr),
                                      QuarnTypeRefOfClass(core.intPtrClass), kQuarnFieldPrivate)
                               .Method(".ctor", ctor)
                               .Get();
                       });
    };
    c.animationCurve = nativeBacked("AnimationCurve", &Curve_ctor);
    c.gradient = nativeBacked("Gradient", &Gradient_ctor);
    c.rectOffset = nativeBacked("RectOffset", &RectOffset_ctor);
    // Unlike the three classes above, this one gets no constructor, so nothing here sets m_Ptr.
    // Its callback only logs that it was called.
    QuarnClass* guiStyle = c.guiStyle =
        ReuseOr(e, "GUIStyle",
                [&]
                {
                    return QuarnDeclareClass<GUIStyleStandIn>(e, "OrvexEngine", "GUIStyle")
                        .Field("m_Ptr", QUARN_OFFSETOF(GUIStyleStandIn, ptr),
                               QuarnTypeRefOfClass(core.intPtrClass), kQuarnFieldPrivate)
                        .Method("InternalOnAfterDeserialize", &GUIStyle_InternalOnAfterDeserialize)
                        .Get();
                });

    // ---- Scripts ----
    QuarnImage* s = c.scripts;
    // For the plain classes and structs that scripts hold in their fields. Scripts are not given
    // these flags; they get MonoBehaviour as their parent instead.
    const uint32_t kSerializable = kQuarnTypePublic | kQuarnTypeSerializable;
    // Array and list fields are declared by offset together with an explicit managed type, which
    // names the element class. Fields given as a member pointer leave the type to be taken from
    // the C++ member.
    auto arrayOf = [](QuarnClass* element) { return QuarnTypeRefOfClass(quarn_array_class(element, 1)); };
    auto listOf = [](QuarnClass* element) { return QuarnTypeRefOfClass(quarn_list_class(element)); };
    // The tag is a null pointer used only for its type and is never dereferenced. The builder is
    // returned still open, so each caller can chain its own fields and methods onto it.
    auto script = [&](auto* tag, const char* name)
    {
        using T = std::remove_pointer_t<decltype(tag)>;
        return QuarnDeclareClass<T>(s, "SerTests", name).Parent(c.monoBehaviour);
    };

    // A script with no fields of its own, for the case where there is nothing to write beyond the
    // base.
    c.empty = script((Wrapper*)nullptr, "Empty");
    c.boolInt = script((BoolInt*)nullptr, "BoolInt").Field("b", &BoolInt::b).Field("i", &BoolInt::i);
    c.text = script((Text*)nullptr, "Text").Field("s", &Text::s);
    c.arrays = script((Arrays*)nullptr, "Arrays")
                   .Field("ints", QUARN_OFFSETOF(Arrays, ints), arrayOf(core.int32Class))
                   .Field("bytes", QUARN_OFFSETOF(Arrays, bytes), arrayOf(core.byteClass))
                   .Field("strings", QUARN_OFFSETOF(Arrays, strings), arrayOf(core.stringClass))
                   .Field("list", QUARN_OFFSETOF(Arrays, list), listOf(core.int32Class));

    // Arrays of small numbers, flags and engine structs. The struct classes have to be declared
    // already, since their array classes are made here.
    c.valueArrays = script((ValueArrays*)nullptr, "ValueArrays")
                        .Field("shorts", QUARN_OFFSETOF(ValueArrays, shorts), arrayOf(core.int16Class))
                        .Field("flags", QUARN_OFFSETOF(ValueArrays, flags), arrayOf(core.booleanClass))
                        .Field("points", QUARN_OFFSETOF(ValueArrays, points), arrayOf(c.vec3))
                        .Field("matrices", QUARN_OFFSETOF(ValueArrays, matrices), arrayOf(matrix));
    c.inner = QuarnDeclareClass<Inner>(s, "SerTests", "Inner")
                  .Flags(kSerializable)
                  .Field("x", &Inner::x)
                  .Field("y", &Inner::y);
    // The callbacks change and log the object itself, so this class shows both that they are
    // called and that the value of a is written after OnBeforeSerialize has run.
    c.example = script((Example*)nullptr, "Example")
                    .Interface(c.receiver)
                    .Field("a", &Example::a)
                    .Field("b", &Example::b)
                    .Field("c", QUARN_OFFSETOF(Example, c), arrayOf(core.int32Class))
                    .Virtual("OnBeforeSerialize", &Example_OnBeforeSerialize)
                    .Virtual("OnAfterDeserialize", &Example_OnAfterDeserialize);

    // The enums come before the Enums script because QuarnClassOf<ShortEnum> is read while its
    // field list is being built.
    QuarnDeclareEnum<LongEnum>(s, "SerTests", "LongEnum");
    QuarnDeclareEnum<ShortEnum>(s, "SerTests", "ShortEnum");
    QuarnDeclareEnum<ByteEnum>(s, "SerTests", "ByteEnum");
    QuarnDeclareEnum<IntEnum>(s, "SerTests", "IntEnum");
    c.enums = script((Enums*)nullptr, "Enums")
                  .Field("bad", &Enums::bad)
                  .Field("small", &Enums::small)
                  .Field("wide", &Enums::wide)
                  .Field("shorts", QUARN_OFFSETOF(Enums, shorts), arrayOf(QuarnClassOf<ShortEnum>))
                  .Field("after", &Enums::after);

    // CycleA starts without fields because its next field needs cycleB, which only exists after
    // the following statement. The builder is then opened again on cycleA to add the fields and
    // close the loop.
    QuarnClass* cycleA = QuarnDeclareClass<CycleA>(s, "SerTests", "CycleA").Flags(kSerializable);
    QuarnClass* cycleB = QuarnDeclareClass<CycleB>(s, "SerTests", "CycleB")
                             .Flags(kSerializable)
                             .Field("p", &CycleB::p)
                             .Field("back", &CycleB::back);
    QuarnClassBuilder(cycleA)
        .Field("v", &CycleA::v)
        .Field("next", QUARN_OFFSETOF(CycleA, next), QuarnTypeRefOfClass(cycleB))
        .Field("list", QUARN_OFFSETOF(CycleA, list), arrayOf(core.int32Class));
    c.cycleRoot = script((CycleRoot*)nullptr, "CycleRoot").Field("start", &CycleRoot::start);

    // Each field is a separate case for choosing what to serialize: private, private with an
    // attribute, init-only, marked not serialized, a delegate, a name that is no plain identifier,
    // and an ordinary public field. MemberAttribute belongs to the field declared just before it,
    // so the order of these calls matters.
    c.visibility = script((Visibility*)nullptr, "Visibility")
                       .Field("hidden", &Visibility::hidden, kQuarnFieldPrivate)
                       .Field("shown", &Visibility::shown, kQuarnFieldPrivate)
                       .MemberAttribute(serializeField)
                       .Field("readOnly", &Visibility::readOnly, kQuarnFieldPublic | kQuarnFieldInitOnly)
                       .Field("skipped", &Visibility::skipped, kQuarnFieldPublic | kQuarnFieldNotSerialized)
                       .Field("callback", QUARN_OFFSETOF(Visibility, callback),
                              QuarnTypeRefOfClass(core.multicastDelegateClass))
                       .Field("<dotted>k.BackingField", &Visibility::dotted)
                       .Field("publicInt", &Visibility::publicInt);
    // Both fields are private and carry no attribute of their own, so only the one on the class
    // sets them apart from Visibility's hidden field.
    c.privateVariables = script((PrivateVariables*)nullptr, "PrivateVariables")
                             .Attribute(serializePrivate)
                             .Field("first", &PrivateVariables::first, kQuarnFieldPrivate)
                             .Field("second", &PrivateVariables::second, kQuarnFieldPrivate);
    // The shortest cycle: a class with a field of its own type. The class has to exist before that
    // field can name it, so the fields are added in a second step.
    QuarnClass* selfHolder = QuarnDeclareClass<SelfHolder>(s, "SerTests", "SelfHolder").Flags(kSerializable);
    QuarnClassBuilder(selfHolder)
        .Field("v", &SelfHolder::v)
        .Field("self", QUARN_OFFSETOF(SelfHolder, self), QuarnTypeRefOfClass(selfHolder));
    c.selfRoot = script((SelfRoot*)nullptr, "SelfRoot")
                     .Field("holder", QUARN_OFFSETOF(SelfRoot, holder), QuarnTypeRefOfClass(selfHolder));

    // Puts engine structs next to plain values and a char, so that fields of different sizes
    // follow each other within one object.
    c.values = script((Values*)nullptr, "Values")
                   .Field("v3", &Values::v3)
                   .Field("m", QUARN_OFFSETOF(Values, m), QuarnTypeRefOfClass(matrix))
                   .Field("c32", QUARN_OFFSETOF(Values, c32), QuarnTypeRefOfClass(color32))
                   .Field("bounds", QUARN_OFFSETOF(Values, bounds), QuarnTypeRefOfClass(bounds))
                   .Field("one", &Values::one)
                   .Field("two", &Values::two)
                   .Field("ch", QUARN_OFFSETOF(Values, ch), QuarnTypeRefOfClass(core.charClass));
    // Holds each native-backed class once, and AnimationCurve also as an array element.
    c.natives = script((Natives*)nullptr, "Natives")
                    .Field("curve", QUARN_OFFSETOF(Natives, curve), QuarnTypeRefOfClass(c.animationCurve))
                    .Field("gradient", QUARN_OFFSETOF(Natives, gradient), QuarnTypeRefOfClass(c.gradient))
                    .Field("offset", QUARN_OFFSETOF(Natives, offset), QuarnTypeRefOfClass(c.rectOffset))
                    .Field("curves", QUARN_OFFSETOF(Natives, curves), arrayOf(c.animationCurve));
    // The single reference is typed as MonoBehaviour, while the array takes any engine Object,
    // which is MonoBehaviour's parent here.
    c.refs = script((Refs*)nullptr, "Refs")
                 .Field("target", QUARN_OFFSETOF(Refs, target), QuarnTypeRefOfClass(c.monoBehaviour))
                 .Field("targets", QUARN_OFFSETOF(Refs, targets), arrayOf(c.engineObject));

    // Its constructor and its OnBeforeSerialize both log, so Calls() shows whether an instance was
    // newly made before it was written.
    c.defaults = QuarnDeclareClass<Defaults>(s, "SerTests", "Defaults")
                     .Flags(kSerializable)
                     .Interface(c.receiver)
                     .Field("n", &Defaults::n)
                     .Field("label", &Defaults::label)
                     .Method(".ctor", &Defaults_ctor)
                     .Virtual("OnBeforeSerialize", &Defaults_OnBeforeSerialize)
                     .Virtual("OnAfterDeserialize", &Defaults_OnAfterDeserialize);
    // Holds Defaults in three ways: as a single field, as array elements and as list elements.
    c.nested = script((Nested*)nullptr, "Nested")
                   .Field("single", &Nested::single)
                   .Field("many", QUARN_OFFSETOF(Nested, many), arrayOf(c.defaults))
                   .Field("none", QUARN_OFFSETOF(Nested, none), listOf(c.defaults));
    // The receiver interface on a value type: the callbacks have to reach the struct where it is
    // stored, be it in a field, in an array or inside an Item.
    QuarnClass* point = QuarnDeclareValueType<Point>(s, "SerTests", "Point")
                            .Flags(kSerializable | kQuarnTypeSealed)
                            .Interface(c.receiver)
                            .Field("x", &Point::x)
                            .Field("y", &Point::y)
                            .Virtual("OnBeforeSerialize", &Point_OnBeforeSerialize)
                            .Virtual("OnAfterDeserialize", &Point_OnAfterDeserialize);
    c.points = script((Points*)nullptr, "Points")
                   .Field("at", &Points::at)
                   .Field("path", QUARN_OFFSETOF(Points, path), arrayOf(point));
    // Adds one more level: an array of class objects that each contain a Point by value.
    QuarnClass* item = QuarnDeclareClass<Item>(s, "SerTests", "Item")
                           .Flags(kSerializable)
                           .Field("n", &Item::n)
                           .Field("p", QUARN_OFFSETOF(Item, p), QuarnTypeRefOfClass(point));
    c.items = script((Items*)nullptr, "Items").Field("items", QUARN_OFFSETOF(Items, items), arrayOf(item));

    c.baseScript = script((BaseScript*)nullptr, "BaseScript").Field("baseValue", &BaseScript::baseValue);
    // Declared without the script helper, which would make MonoBehaviour the parent. Here the
    // parent has to be baseScript, so that the object has fields from two script levels.
    c.derivedScript = QuarnDeclareClass<DerivedScript>(s, "SerTests", "DerivedScript")
                          .Parent(c.baseScript)
                          .Field("derivedValue", &DerivedScript::derivedValue);
    // Contains an array of int arrays, a list of int arrays and a GUIStyle, followed by a plain
    // field. The value of tail shows whether the data after those three is still placed correctly.
    c.unsupported =
        script((Unsupported*)nullptr, "Unsupported")
            .Field("jagged", QUARN_OFFSETOF(Unsupported, jagged),
                   QuarnTypeRefOfClass(quarn_array_class(quarn_array_class(core.int32Class, 1), 1)))
            .Field("listOfArrays", QUARN_OFFSETOF(Unsupported, listOfArrays),
                   listOf(quarn_array_class(core.int32Class, 1)))
            .Field("guiStyle", QUARN_OFFSETOF(Unsupported, guiStyle), QuarnTypeRefOfClass(guiStyle))
            .Field("tail", &Unsupported::tail);

    QuarnClass* fragile = QuarnDeclareClass<Fragile>(s, "SerTests", "Fragile")
                              .Flags(kSerializable)
                              .Field("v", &Fragile::v)
                              .Method(".ctor", &Fragile_ctor);
    // Has a field after the one whose constructor throws, so a test can see what happens to the
    // data that follows the failure.
    c.fragileHolder = script((FragileHolder*)nullptr, "FragileHolder")
                          .Field("f", QUARN_OFFSETOF(FragileHolder, f), QuarnTypeRefOfClass(fragile))
                          .Field("after", &FragileHolder::after);

    // The new image is appended to the current list, which keeps the bridge tests' assemblies
    // findable. The reload comes last, when the engine types and the extended list are in place.
    std::vector<ScriptingImagePtr> images = GetScriptingAssemblyImages();
    images.push_back(c.scripts);
    SetScriptingAssemblyImages(images);
    ReloadScriptingSerializationClasses();
    return c;
}
} // namespace

// The first call does all the declaring, and later calls return the same pointers.
const Classes& GetClasses()
{
    static const Classes s_Classes = Declare();
    return s_Classes;
}

// One log shared by all the classes above. Nothing here empties it, so a test that compares the
// whole list has to clear it first.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// Allocation and construction are separate steps. Without the second, a Defaults would lack its 7
// and "dflt", and a curve would have no native record. For Fragile, it is the second step that
// raises.
QuarnObject* New(QuarnClass* klass)
{
    QuarnObject* obj = quarn_object_new(klass);
    quarn_object_init(obj);
    return obj;
}

QuarnString* Str(const char* utf8)
{
    return quarn_string_new(utf8);
}
} // namespace sertest
