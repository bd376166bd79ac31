// The managed bodies of Component, GameObject and ScriptableObject over recording natives:
// the flags each component search passes, the cast record, the constructors and the casts
// of the generic forms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/ScriptableObject.h"
#include "Managed/OrvexEngine/StateMachineBehaviour.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"

namespace M = OrvexEngine;

namespace
{
/// What the recording natives saw, one line per call.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
// Turns four flags into four digits in the order given, so (true, false, true, false) reads
// "1010".
std::string Flags(bool a, bool b, bool c, bool d)
{
    return std::string(a ? "1" : "0") + (b ? "1" : "0") + (c ? "1" : "0") + (d ? "1" : "0");
}
std::string ClassOfType(QuarnObject* type)
{
    // A null type is recorded as "null" instead of being looked up.
    return type ? quarn_class_name(quarn_class_from_reflection_type(type)) : "null";
}

M::GameObject* g_GameObject = nullptr; ///< what Component.get_gameObject answers
// Recognised by identity: a native that receives this very object writes "list".
QuarnObject* g_List = nullptr;
// What both fast-path natives store as their result.
QuarnObject* g_FastPathResult = nullptr;
// The address the last fast-path call received, kept so a test can see that one was passed.
QuarnIntPtr g_FastPathEnd{nullptr};
// What AddComponent answers, whatever type was asked for; tests use that to provoke a mismatch.
M::Component* g_Added = nullptr;
// The array every find returns as it is, so a test decides its length and its element classes.
QuarnArray* g_Found = nullptr;
M::ScriptableObject* g_Created = nullptr;

// ---- the recording natives ----
QuarnArray* FakeGetComponentsInternal(M::GameObject* self, QuarnObject* type, bool typed, bool recursive,
                                      bool includeInactive, bool reverse, QuarnObject* list)
{
    Calls().push_back(std::string(self == g_GameObject ? "go" : "other") + " " + ClassOfType(type) + " " +
                      Flags(typed, recursive, includeInactive, reverse) + (list == g_List ? " list" : " none"));
    // In a list search the results belong in the list, so there is no array to return.
    if (list)
        return nullptr;
    // A typed search returns an array of the requested class, an untyped one an array of
    // Component. It is empty because the tests look at its class and not at its elements.
    QuarnClass* element = typed ? quarn_class_from_reflection_type(type) : QuarnClassOf<M::Component>;
    return quarn_array_new(element, 0);
}
// Separate from the search above: the list form of Component.GetComponents calls this native
// directly and does not ask for the game object.
void FakeGetComponentsForList(M::Component*, QuarnObject* type, QuarnObject* list)
{
    Calls().push_back("ForList " + ClassOfType(type) + (list == g_List ? " list" : " none"));
}
M::GameObject* FakeGetGameObject(M::Component*)
{
    return g_GameObject;
}
// The template argument yields two distinct functions, 0 for Component and 1 for GameObject, so
// the record shows which class's binding made the call.
template <int Which> void FakeFastPath(QuarnObject*, QuarnObject* type, QuarnIntPtr oneFurtherThanResult)
{
    Calls().push_back(std::string(Which ? "GameObject" : "Component") + " FastPath " + ClassOfType(type));
    g_FastPathEnd = oneFurtherThanResult;
    // The argument points one pointer past the result slot, so index -1 is the slot itself. With
    // 8-byte pointers and a passed address of 0x1008, the result is written at 0x1000.
    static_cast<QuarnObject**>(oneFurtherThanResult.value)[-1] = g_FastPathResult;
}
M::GameObject* FakeCreateGameObject(M::GameObject* self, QuarnString* name)
{
    char* text = quarn_string_to_utf8(name);
    // A null pointer must not be appended to a std::string, hence the literal "null" for a missing
    // name.
    Calls().push_back(std::string("Create ") + (text ? text : "null"));
    quarn_free(text);
    // Marks the object as created; FakeAddComponent checks for this id to prove that components
    // are added afterwards and to the same object.
    self->m_InstanceID = 42;
    return self;
}
M::Component* FakeAddComponent(M::GameObject* self, QuarnObject* type)
{
    Calls().push_back("Add " + ClassOfType(type) + (self->m_InstanceID == 42 ? " to the new object" : ""));
    return g_Added;
}
// One body for Destroy and DestroyObject, told apart by the template argument. std::to_string
// prints six decimals, so a zero delay appears as "0.000000".
template <int Which> void FakeDestroy(M::Object* object, float delay)
{
    Calls().push_back(std::string(Which ? "DestroyObject " : "Destroy ") + (object ? "o " : "null ") +
                      std::to_string(delay));
}
// Spells the flag out, so the default of the one-argument form can be read in the record.
void FakeDestroyImmediate(M::Object* object, bool allowDestroyingAssets)
{
    Calls().push_back(std::string("DestroyImmediate ") + (object ? "o " : "null ") +
                      (allowDestroyingAssets ? "true" : "false"));
}
QuarnArray* FakeFindObjectsOfType(QuarnObject* type)
{
    Calls().push_back("Find " + ClassOfType(type));
    return g_Found;
}
void FakeCreateScriptableObject(M::ScriptableObject* self)
{
    // Names the runtime class of the object, so a derived class whose constructor reaches this
    // native is seen under its own name.
    Calls().push_back(std::string("CreateScriptableObject ") + quarn_class_name(quarn_object_class(self)));
}
// Returns g_Created without regard to the type, which lets a test hand back an object of the wrong
// class.
M::ScriptableObject* FakeCreateInstanceFromType(QuarnObject* type)
{
    Calls().push_back("CreateInstanceFromType " + ClassOfType(type));
    return g_Created;
}
M::ScriptableObject* FakeCreateInstanceByName(QuarnString* name)
{
    char* text = quarn_string_to_utf8(name);
    Calls().push_back(std::string("CreateInstance ") + (text ? text : "null"));
    quarn_free(text);
    return g_Created;
}

/// The world, with every recording native registered once for the process: a binding slot
/// keeps the first function it resolved.
void RegisterFakes()
{
    // The lambda creates the world before registering, and the static keeps it to one run.
    // Clearing the record lies outside it and happens on every call.
    static const bool s_Registered = []
    {
        GetManagedTestWorld();
        // Each name must be the full managed signature the binding asks for, parameter types
        // included.
        const struct
        {
            const char* name;
            const void* fn;
        } fakes[] = {
            {"OrvexEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System."
             "Boolean,System.Boolean,System.Object)",
             reinterpret_cast<const void*>(&FakeGetComponentsInternal)},
            {"OrvexEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
             reinterpret_cast<const void*>(&FakeGetComponentsForList)},
            {"OrvexEngine.Component::get_gameObject()", reinterpret_cast<const void*>(&FakeGetGameObject)},
            {"OrvexEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
             reinterpret_cast<const void*>(&FakeFastPath<0>)},
            {"OrvexEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
             reinterpret_cast<const void*>(&FakeFastPath<1>)},
            {"OrvexEngine.GameObject::Internal_CreateGameObject(OrvexEngine.GameObject,System.String)",
             reinterpret_cast<const void*>(&FakeCreateGameObject)},
            {"OrvexEngine.GameObject::Internal_AddComponentWithType(System.Type)",
             reinterpret_cast<const void*>(&FakeAddComponent)},
            {"OrvexEngine.Object::Destroy(OrvexEngine.Object,System.Single)",
             reinterpret_cast<const void*>(&FakeDestroy<0>)},
            {"OrvexEngine.Object::DestroyObject(OrvexEngine.Object,System.Single)",
             reinterpret_cast<const void*>(&FakeDestroy<1>)},
            {"OrvexEngine.Object::DestroyImmediate(OrvexEngine.Object,System.Boolean)",
             reinterpret_cast<const void*>(&FakeDestroyImmediate)},
            {"OrvexEngine.Object::FindObjectsOfType(System.Type)",
             reinterpret_cast<const void*>(&FakeFindObjectsOfType)},
            {"OrvexEngine.ScriptableObject::Internal_CreateScriptableObject(OrvexEngine.ScriptableObject)",
             reinterpret_cast<const void*>(&FakeCreateScriptableObject)},
            {"OrvexEngine.ScriptableObject::CreateInstanceFromType(System.Type)",
             reinterpret_cast<const void*>(&FakeCreateInstanceFromType)},
            {"OrvexEngine.ScriptableObject::CreateInstance(System.String)",
             reinterpret_cast<const void*>(&FakeCreateInstanceByName)},
        };
        for (const auto& fake : fakes)
            quarn_register_internal_call(fake.name, fake.fn);
        return true;
    }();
    (void)s_Registered;
    Calls().clear();
}

// Allocates without running the managed constructor, so making a test object leaves nothing in the
// record.
template <class T> T* New()
{
    return static_cast<T*>(quarn_object_new(QuarnClassOf<T>));
}

// The form in which RaisedBy reports an exception: class name, colon, message. It returns an empty
// string when nothing was raised.
const char* const kNullReference = "NullReferenceException: Object reference not set to an instance of an object.";

TEST(ComponentApiTest, EverySearchPassesTheFlagsOfItsRow)
{
    RegisterFakes();
    g_GameObject = New<M::GameObject>();
    // A plain object is enough as the list, since the natives compare its address and add nothing
    // to it.
    g_List = quarn_object_new(quarn_corlib().objectClass);
    M::GameObject* go = g_GameObject;
    M::Component* component = New<M::Component>();
    // The forms without a type parameter take a reflection type object instead of a class.
    QuarnObject* transformType = M::Object_TypeOf(QuarnClassOf<M::Transform>);
    // flags: typed result, recursive, include inactive, reverse
    const struct
    {
        const char* form;
        // Deferred in a function so that the loop can clear the record first and catch what the
        // call raises.
        std::function<void()> call;
        const char* seen;
    } rows[] = {
        {"GameObject.GetComponents<T>()", [&] { M::GameObject_GetComponents<M::Transform>(go); },
         "go Transform 1010 none"},
        {"GameObject.GetComponents<T>(list)", [&] { M::GameObject_GetComponents<M::Transform>(go, g_List); },
         "go Transform 0010 list"},
        {"GameObject.GetComponentsInChildren<T>()",
         [&] { M::GameObject_GetComponentsInChildren<M::Transform>(go); }, "go Transform 1100 none"},
        {"GameObject.GetComponentsInChildren<T>(true)",
         [&] { M::GameObject_GetComponentsInChildren<M::Transform>(go, true); }, "go Transform 1110 none"},
        {"GameObject.GetComponentsInChildren<T>(true, list)",
         [&] { M::GameObject_GetComponentsInChildren<M::Transform>(go, true, g_List); }, "go Transform 1110 list"},
        {"GameObject.GetComponentsInChildren<T>(list)",
         [&] { M::GameObject_GetComponentsInChildren<M::Transform>(go, g_List); }, "go Transform 1100 list"},
        {"GameObject.GetComponentsInParent<T>()", [&] { M::GameObject_GetComponentsInParent<M::Transform>(go); },
         "go Transform 1101 none"},
        {"GameObject.GetComponentsInParent<T>(true)",
         [&] { M::GameObject_GetComponentsInParent<M::Transform>(go, true); }, "go Transform 1111 none"},
        {"GameObject.GetComponentsInParent<T>(true, list)",
         [&] { M::GameObject_GetComponentsInParent<M::Transform>(go, true, g_List); }, "go Transform 1111 list"},
        {"Component.GetComponents(type)", [&] { M::Component_GetComponents(component, transformType); },
         "go Transform 0010 none"},
        {"Component.GetComponentsInChildren(type)",
         [&] { M::Component_GetComponentsInChildren(component, transformType); }, "go Transform 0100 none"},
        {"Component.GetComponentsInChildren(type, true)",
         [&] { M::Component_GetComponentsInChildren(component, transformType, true); }, "go Transform 0110 none"},
        {"Component.GetComponentsInParent(type)",
         [&] { M::Component_GetComponentsInParent(component, transformType); }, "go Transform 0101 none"},
        {"Component.GetComponentsInParent(type, true)",
         [&] { M::Component_GetComponentsInParent(component, transformType, true); }, "go Transform 0111 none"},
        {"Component.GetComponents<T>(list)", [&] { M::Component_GetComponents<M::Transform>(component, g_List); },
         "ForList Transform list"},
        {"Component.GetComponents<T>()", [&] { M::Component_GetComponents<M::Transform>(component); },
         "go Transform 1010 none"},
        {"Component.GetComponentsInChildren<T>(true, list)",
         [&] { M::Component_GetComponentsInChildren<M::Transform>(component, true, g_List); },
         "go Transform 1110 list"},
        {"Component.GetComponentsInParent<T>()",
         [&] { M::Component_GetComponentsInParent<M::Transform>(component); }, "go Transform 1101 none"},
    };
    for (const auto& row : rows)
    {
        Calls().clear();
        EXPECT_EQ(RaisedBy(row.call), "") << row.form;
        // Comparing with a one-element list also proves that each form makes a single search and
        // no extra native call.
        EXPECT_EQ(Calls(), std::vector<std::string>{row.seen}) << row.form;
    }

    // The array forms hand back the search's array as a T array; the list forms nothing.
    QuarnArray* typed = M::GameObject_GetComponentsInChildren<M::Transform>(go);
    ASSERT_NE(typed, nullptr);
    // The class of a one-dimensional Transform array, which is what a script sees as Transform[].
    EXPECT_EQ(quarn_object_class(typed), quarn_array_class(QuarnClassOf<M::Transform>, 1));
    QuarnArray* untyped = M::Component_GetComponents(component, transformType);
    // Although Transform was requested, the untyped search gives a Component array.
    EXPECT_EQ(quarn_object_class(untyped), quarn_array_class(QuarnClassOf<M::Component>, 1));

    // A detached component's searches stop at its missing game object.
    g_GameObject = nullptr;
    // Clears the record left by the two searches above, so the empty check below covers just the
    // detached component.
    Calls().clear();
    // The component itself is valid; the exception comes from its null game object, before a
    // search is recorded.
    EXPECT_EQ(RaisedBy([&] { M::Component_GetComponents<M::Transform>(component); }), kNullReference);
    EXPECT_EQ(RaisedBy([&] { M::Component_GetComponentsInParent(component, transformType); }), kNullReference);
    EXPECT_TRUE(Calls().empty());
}

TEST(ComponentApiTest, GenericGetComponentReadsTheSlotJustBeforeTheAddressItPasses)
{
    RegisterFakes();
    g_FastPathResult = New<M::Component>(); // not a Transform: the form makes no cast
    // The returned pointer is typed Transform but addresses a plain Component, so it is compared
    // as an object and not used as a Transform.
    EXPECT_EQ(reinterpret_cast<QuarnObject*>(M::Component_GetComponent<M::Transform>(New<M::Component>())),
              g_FastPathResult);
    EXPECT_EQ(reinterpret_cast<QuarnObject*>(M::GameObject_GetComponent<M::Transform>(New<M::GameObject>())),
              g_FastPathResult);
    // One call per form, each through the native of its own class.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Component FastPath Transform", "GameObject FastPath Transform"}));
    EXPECT_NE(g_FastPathEnd.value, nullptr);
}

TEST(ComponentApiTest, GameObjectWithComponentsAddsThemInOrderAfterCreating)
{
    RegisterFakes();
    // The elements are reflection type objects, stored through the checked setter into an array of
    // plain objects.
    QuarnArray* types = quarn_array_new(quarn_corlib().objectClass, 2);
    quarn_array_set_ref_checked(types, 0, M::Object_TypeOf(QuarnClassOf<M::Transform>));
    quarn_array_set_ref_checked(types, 1, M::Object_TypeOf(QuarnClassOf<M::Component>));
    M::GameObject* made = M::GameObject_ctor(quarn_string_new("Part"), types);
    // The id set by the creation native, so the constructor returned the object that native was
    // given.
    EXPECT_EQ(made->m_InstanceID, 42);
    // Array order is kept, and "to the new object" appears only when the id was already set, so
    // creation came first.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Create Part", "Add Transform to the new object",
                                                 "Add Component to the new object"}));

    Calls().clear();
    // A null array raises while being read, after the native object has been made; a caller
    // passing null gets an exception and still leaves that object behind.
    EXPECT_EQ(RaisedBy([] { M::GameObject_ctor(quarn_string_new("Bare"), nullptr); }), kNullReference);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Create Bare"}) << "the object exists before the array is read";
}

TEST(ComponentApiTest, AddComponentOfTIsNullForAnotherClass)
{
    RegisterFakes();
    M::GameObject* go = New<M::GameObject>();
    // The native will answer with a plain Component even when a Transform is requested.
    g_Added = New<M::Component>();
    // The mismatch gives null and no exception, although the native did add something.
    EXPECT_EQ(M::GameObject_AddComponent<M::Transform>(go), nullptr);
    EXPECT_EQ(M::GameObject_AddComponent<M::Component>(go), g_Added);
    g_Added = New<M::Transform>();
    EXPECT_EQ(reinterpret_cast<M::Component*>(M::GameObject_AddComponent<M::Transform>(go)), g_Added);
    // Three entries: the call that returned null reached the native just like the others.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Add Transform", "Add Component", "Add Transform"}));
}

TEST(ComponentApiTest, DestroyOverloadsPassTheirDefaults)
{
    RegisterFakes();
    QuarnClass* object = QuarnClassOf<M::Object>;
    M::Object* o = New<M::Object>();
    // The methods are static, so the object is the sole argument and no self is passed.
    void* one[] = {o};
    QuarnException* thrown = nullptr;
    // The argument count of 1 selects the short overloads, which have to supply the delay or the
    // asset flag themselves.
    for (const char* name : {"Destroy", "DestroyObject", "DestroyImmediate"})
        quarn_invoke(quarn_class_method_from_name(object, name, 1), nullptr, one, &thrown);
    EXPECT_EQ(thrown, nullptr);
    // The defaults are a delay of zero for the first two and no destroying of assets for the last.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Destroy o 0.000000", "DestroyObject o 0.000000",
                                                 "DestroyImmediate o false"}));
}

TEST(ComponentApiTest, GenericFindsConvertThroughResources)
{
    RegisterFakes();
    // An empty result, not a null one: the single find must check the length before reading the
    // first element.
    g_Found = quarn_array_new(QuarnClassOf<M::Object>, 0);
    EXPECT_EQ(M::Object_FindObjectOfType<M::Transform>(), nullptr) << "none of the type";

    M::Transform* first = New<M::Transform>();
    M::Transform* second = New<M::Transform>();
    // Declared as an Object array holding Transforms, so the generic form has to convert it and
    // cannot hand it on as it is.
    g_Found = quarn_array_new(QuarnClassOf<M::Object>, 2);
    quarn_array_set_ref_checked(g_Found, 0, first);
    quarn_array_set_ref_checked(g_Found, 1, second);
    EXPECT_EQ(M::Object_FindObjectOfType<M::Transform>(), first);
    QuarnArray* all = M::Object_FindObjectsOfType<M::Transform>();
    ASSERT_NE(all, nullptr);
    // The converted array is a Transform array, whatever the element class of the one it was made
    // from.
    EXPECT_EQ(quarn_object_class(all), quarn_array_class(QuarnClassOf<M::Transform>, 1));
    ASSERT_EQ(quarn_array_length(all), 2);
    // Element 1 is read through its address, with the size of a pointer as the stride; it shows
    // that order survives the conversion.
    EXPECT_EQ(*static_cast<M::Transform**>(quarn_array_element_address(all, sizeof(void*), 1)), second);
    // The empty find, the single find and the find of all each asked the native once, and for
    // Transform.
    EXPECT_EQ(Calls(), (std::vector<std::string>(3, "Find Transform")));

    // Slot 0 still holds a valid Transform, so the conversion must check each element and not just
    // the first. A wrong one raises, where AddComponent would give null.
    quarn_array_set_ref_checked(g_Found, 1, New<M::Component>());
    EXPECT_EQ(RaisedBy([] { M::Object_FindObjectsOfType<M::Transform>(); }),
              "InvalidCastException: Unable to cast object of type 'OrvexEngine.Component' to type "
              "'OrvexEngine.Transform'.");
    // A null array is passed through as null, with no exception and no empty array.
    EXPECT_EQ(M::Resources_ConvertObjects<M::Transform>(nullptr), nullptr);
}

TEST(ComponentApiTest, ScriptableObjectConstructorsAndCreateInstance)
{
    RegisterFakes();
    // The base class and a derived one, to show that constructing either reaches the same creation
    // native.
    for (QuarnClass* klass : {QuarnClassOf<M::ScriptableObject>, QuarnClassOf<M::StateMachineBehaviour>})
    {
        QuarnException* thrown = nullptr;
        // Runs the default constructor on the allocated object and catches what it raises, so a
        // failure shows up in thrown.
        quarn_object_init_catch(quarn_object_new(klass), &thrown);
        EXPECT_EQ(thrown, nullptr);
    }
    // The second line carries the derived name, so the native received the object being built and
    // not a separate base object.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateScriptableObject ScriptableObject",
                                                 "CreateScriptableObject StateMachineBehaviour"}));

    Calls().clear();
    g_Created = New<M::StateMachineBehaviour>();
    // The generic form passes a type object and the next line a string, so two different natives
    // are called.
    EXPECT_EQ(M::ScriptableObject_CreateInstance<M::StateMachineBehaviour>(), g_Created);
    EXPECT_EQ(M::ScriptableObject_CreateInstance(quarn_string_new("Settings")), g_Created);
    // Now the native returns a base object for a request of the derived class. The generic form
    // raises on it, unlike the generic AddComponent.
    g_Created = New<M::ScriptableObject>();
    EXPECT_EQ(RaisedBy([] { M::ScriptableObject_CreateInstance<M::StateMachineBehaviour>(); }),
              "InvalidCastException: Unable to cast object of type 'OrvexEngine.ScriptableObject' to type "
              "'OrvexEngine.StateMachineBehaviour'.");
    // The last entry belongs to the failed cast: the native was called first and its result
    // checked afterwards.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateInstanceFromType StateMachineBehaviour",
                                                 "CreateInstance Settings",
                                                 "CreateInstanceFromType StateMachineBehaviour"}));
}
} // namespace
