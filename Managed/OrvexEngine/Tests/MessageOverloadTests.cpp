// The shorter message overloads reach the native call with their fixed defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace
{
struct Sent
{
    std::string call;
    std::string name;
    QuarnObject* value;
    int32_t options;
    // The value is compared by address: the very object that was passed in has to arrive, and
    // another string with the same text would not match.
    bool operator==(const Sent& o) const
    {
        return call == o.call && name == o.name && value == o.value && options == o.options;
    }
};
std::vector<Sent> g_Sent;

// The native signature does not say which message call was made, so the template argument does:
// each value makes a separate function with its own address to register. Call indexes kCalls and
// has to be 0, 1 or 2.
template <int Call> void Record(QuarnObject*, QuarnString* name, QuarnObject* value, int32_t options)
{
    static const char* const kCalls[] = {"SendMessage", "SendMessageUpwards", "BroadcastMessage"};
    char* text = quarn_string_to_utf8(name);
    g_Sent.push_back({kCalls[Call], text ? text : "", value, options});
    quarn_free(text);
}

/// The overload of that name whose parameters are exactly these classes.
const QuarnMethod* Overload(QuarnClass* klass, const char* name, std::vector<QuarnClass*> params)
{
    // A null iterator starts the walk, and each step moves it on until the method list ends.
    void* iter = nullptr;
    while (const QuarnMethod* m = quarn_class_next_method(klass, &iter))
    {
        // Name and parameter count are tested first, so the loop below never asks for a parameter
        // the method lacks.
        if (std::string(quarn_method_name(m)) != name || quarn_method_param_count(m) != params.size())
            continue;
        bool same = true;
        // Classes have to be identical; a base class does not count. The test finds the overloads
        // that take options by asking for the int32 class in that place.
        for (uint32_t i = 0; i < params.size(); ++i)
            same = same && quarn_class_from_type(quarn_method_param_type(m, i)) == params[i];
        if (same)
            return m;
    }
    ADD_FAILURE() << name << " has no such overload";
    return nullptr;
}

TEST(MessageOverloadTest, ShorterFormsPassNullAndRequireReceiver)
{
    GetManagedTestWorld();
    const QuarnCorlib& c = quarn_corlib();
    // Only the full three-parameter form is registered. A shorter overload can appear in the log
    // only if it fills in the remaining arguments and ends in this call.
    const char* const kSuffix = "(System.String,System.Object,OrvexEngine.SendMessageOptions)";
    const std::string component = "OrvexEngine.Component::", gameObject = "OrvexEngine.GameObject::";
    quarn_register_internal_call((component + "SendMessage" + kSuffix).c_str(),
                                 reinterpret_cast<const void*>(&Record<0>));
    quarn_register_internal_call((component + "SendMessageUpwards" + kSuffix).c_str(),
                                 reinterpret_cast<const void*>(&Record<1>));
    quarn_register_internal_call((component + "BroadcastMessage" + kSuffix).c_str(),
                                 reinterpret_cast<const void*>(&Record<2>));
    // The same fakes serve both classes, so the log does not show whether a call came from a
    // component or a game object. The order of the entries does.
    quarn_register_internal_call((gameObject + "SendMessage" + kSuffix).c_str(),
                                 reinterpret_cast<const void*>(&Record<0>));
    quarn_register_internal_call((gameObject + "BroadcastMessage" + kSuffix).c_str(),
                                 reinterpret_cast<const void*>(&Record<2>));

    QuarnObject* target = quarn_object_new(QuarnClassOf<OrvexEngine::Component>);
    QuarnObject* value = quarn_string_new("v");
    // Differs from the 0 that the forms without options pass, so an overload that dropped its
    // argument would be noticed.
    int32_t options = 1;
    QuarnString* name = quarn_string_new("OnControl");
    g_Sent.clear();
    for (const char* call : {"SendMessage", "SendMessageUpwards", "BroadcastMessage"})
    {
        QuarnClass* klass = QuarnClassOf<OrvexEngine::Component>;
        QuarnException* thrown = nullptr;
        void* nameOnly[] = {name};
        void* nameValue[] = {name, value};
        // The integer is passed by its address because it is a value type, while strings and
        // objects are passed as the object pointers themselves.
        void* nameOptions[] = {name, &options};
        quarn_invoke(Overload(klass, call, {c.stringClass}), target, nameOnly, &thrown);
        quarn_invoke(Overload(klass, call, {c.stringClass, c.objectClass}), target, nameValue, &thrown);
        quarn_invoke(Overload(klass, call, {c.stringClass, c.int32Class}), target, nameOptions, &thrown);
        EXPECT_EQ(thrown, nullptr) << call;
    }
    // Only the form with a name and options is tried on the game object, for the two calls
    // registered for it above.
    QuarnObject* go = quarn_object_new(QuarnClassOf<OrvexEngine::GameObject>);
    for (const char* call : {"SendMessage", "BroadcastMessage"})
    {
        void* nameOptions[] = {name, &options};
        QuarnException* thrown = nullptr;
        quarn_invoke(Overload(QuarnClassOf<OrvexEngine::GameObject>, call, {c.stringClass, c.int32Class}), go,
                     nameOptions, &thrown);
        EXPECT_EQ(thrown, nullptr) << call;
    }
    // Eleven entries in call order. Each of the three component calls gives three: name only
    // (null, 0), name and value (value, 0), name and options (null, 1). The last two come from the
    // game object.
    const std::vector<Sent> expected = {
        {"SendMessage", "OnControl", nullptr, 0},      {"SendMessage", "OnControl", value, 0},
        {"SendMessage", "OnControl", nullptr, 1},      {"SendMessageUpwards", "OnControl", nullptr, 0},
        {"SendMessageUpwards", "OnControl", value, 0}, {"SendMessageUpwards", "OnControl", nullptr, 1},
        {"BroadcastMessage", "OnControl", nullptr, 0}, {"BroadcastMessage", "OnControl", value, 0},
        {"BroadcastMessage", "OnControl", nullptr, 1}, {"SendMessage", "OnControl", nullptr, 1},
        {"BroadcastMessage", "OnControl", nullptr, 1},
    };
    // Compares the whole list at once, so a missing, extra or reordered call fails it. The message
    // then gives only the number of calls received.
    EXPECT_TRUE(g_Sent == expected) << g_Sent.size() << " calls";
}
} // namespace
