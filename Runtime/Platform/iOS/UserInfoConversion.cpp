/*
 * Converts notification data in both directions by walking it recursively. Towards managed code,
 * ObjectToManaged picks a conversion by the value's kind and calls itself or UserInfoToManaged for
 * nested containers. The other way, ManagedToObject picks by class and goes through
 * ManagedDictionaryToUserInfo and ListToObject, which call it again for their contents.
 * Collections are read by invoking their own managed methods, so user-written collection types
 * work as well as the built-in ones. Values that convert to nothing are dropped, while those of an
 * unsupported type raise and abandon the whole conversion.
 */
#include "Runtime/Platform/iOS/UserInfoConversion.h"

#include <cmath>
#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
constexpr double kTicksPerSecond = 1e7;
constexpr int64_t kMaxDateTimeTicks = 3155378975999999999; // 9999-12-31 23:59:59.9999999

[[noreturn]] void RaiseInvalidType()
{
    RaiseOrvexException("Invalid key/value type.");
}

QuarnClass* CollectionsInterface(const char* name)
{
    return quarn_class_from_name(quarn_corlib_image(), "System.Collections", name);
}

/// The method by its plain name, else by the name of its explicit implementation; a class
/// with neither cannot be converted.
ScriptingMethodPtr FindMethod(ScriptingObjectPtr target, const char* plain, const char* explicitName, int params)
{
    // A null explicitName means the plain name is the only one tried. Callers need no null check
    // on the result, because a failed search raises.
    ScriptingClassPtr klass = GetScriptingObjectClass(target);
    ScriptingMethodPtr method = FindScriptingMethodByName(klass, plain, params);
    if (!method && explicitName)
        method = FindScriptingMethodByName(klass, explicitName, params);
    if (!method)
        RaiseInvalidType();
    return method;
}

/// A managed exception of the call goes on to the internal call's caller.
ScriptingObjectPtr Call(ScriptingMethodPtr method, ScriptingObjectPtr target, void** args = nullptr)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(method, target, args, &exception);
    // The invocation reports a managed exception through the out parameter. Raising it again here
    // keeps callers from going on with the result of a failed call.
    if (exception)
        quarn_raise_exception(exception);
    return result;
}

bool CallBool(ScriptingMethodPtr method, ScriptingObjectPtr target)
{
    ScriptingObjectPtr boxed = Call(method, target);
    // A null result counts as false, which ends the enumeration loops that use this as their
    // condition.
    return boxed && *static_cast<bool*>(UnboxScriptingValue(boxed));
}

ScriptingObjectPtr NewArrayList()
{
    ScriptingObjectPtr list = NewScriptingObject(quarn_corlib().arrayListClass);
    RunScriptingDefaultConstructor(list);
    return list;
}

void AddToList(ScriptingObjectPtr list, ScriptingObjectPtr element)
{
    // Add takes an object, so the argument entry is the reference itself. A value-type argument is
    // passed by its address instead, as ListToObject does with its index.
    void* args[] = {element};
    Call(FindScriptingMethodByName(quarn_corlib().arrayListClass, "Add", 1), list, args);
}

ScriptingObjectPtr Box(QuarnClass* klass, const void* value)
{
    return BoxScriptingValue(klass, value);
}

ScriptingObjectPtr DateToManaged(double seconds)
{
    // Out of the type's range (a NaN included) the ticks constructor's refusal is raised;
    // the product is checked before it becomes an integer.
    const double ticks = std::trunc(seconds * kTicksPerSecond);
    // Both tests are negated because a NaN fails every comparison and would slip past plain "less
    // than" checks. Casting a double that does not fit an int64_t is undefined, hence the test on
    // the double.
    if (!(ticks >= double(-kReferenceDateTicks)) || !(ticks <= double(kMaxDateTimeTicks - kReferenceDateTicks)))
        RaiseArgumentOutOfRangeException(
            "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.\nParameter name: ticks");
    // For example, 1.5 seconds gives 15000000 ticks, and the date holds 631139040015000000.
    const QuarnDateTime date{static_cast<uint64_t>(static_cast<int64_t>(ticks) + kReferenceDateTicks)};
    return Box(quarn_corlib().dateTimeClass, &date);
}

ScriptingObjectPtr NumberToManaged(const HostValue& number)
{
    const std::string& type = number.ObjCType();
    // The switch reads a single character, so a longer or empty type code gives null, and the
    // containers then leave the number out.
    if (type.size() != 1)
        return nullptr;
    const QuarnCorlib& c = quarn_corlib();
    switch (type[0])
    {
    // A "c" number comes back as a Boolean and not as a small integer, matching the Boolean case
    // of ManagedToObject.
    case 'c':
    {
        const bool v = number.BoolValue();
        return Box(c.booleanClass, &v);
    }
    case 'd':
    {
        const double v = number.DoubleValue();
        return Box(c.doubleClass, &v);
    }
    case 'f':
    {
        const float v = number.FloatValue();
        return Box(c.singleClass, &v);
    }
    case 'i':
    {
        const int32_t v = number.IntValue();
        return Box(c.int32Class, &v);
    }
    case 'q':
    {
        const int64_t v = number.IntegerValue();
        return Box(c.int64Class, &v);
    }
    default: return nullptr;
    }
}

bool IsOfClass(ScriptingObjectPtr object, QuarnClass* klass)
{
    // A class that was not found matches nothing, so the type test is never made with a null
    // class.
    return klass && quarn_object_is_instance(object, klass) != nullptr;
}

// The first element decides for the whole list: a boxed Byte makes it data, anything else an
// array. An empty list has no first element and becomes an empty array, so empty data that was
// turned into an ArrayList returns as an array.
void ListToObject(ScriptingObjectPtr list, HostValue& out)
{
    const ScriptingMethodPtr getCount =
        FindMethod(list, "get_Count", "System.Collections.Generic.ICollection`1.get_Count", 0);
    ScriptingObjectPtr boxedCount = Call(getCount, list);
    const int32_t count = boxedCount ? *static_cast<int32_t*>(UnboxScriptingValue(boxedCount)) : 0;
    bool bytes = false;
    if (count > 0)
    {
        const ScriptingMethodPtr getItem =
            FindMethod(list, "get_Item", "System.Collections.Generic.IList`1.get_Item", 1);
        int32_t index = 0;
        // The entry is the address of index because get_Item takes an integer by value.
        void* args[] = {&index};
        ScriptingObjectPtr first = Call(getItem, list, args);
        bytes = first && GetScriptingObjectClass(first) == quarn_corlib().byteClass;
    }
    const ScriptingMethodPtr getEnumerator =
        FindMethod(list, "GetEnumerator", "System.Collections.Generic.IEnumerable`1.GetEnumerator", 0);
    ScriptingObjectPtr enumerator = Call(getEnumerator, list);
    if (!enumerator)
        RaiseInvalidType();
    const ScriptingMethodPtr moveNext = FindMethod(enumerator, "MoveNext", nullptr, 0);
    const ScriptingMethodPtr getCurrent =
        FindMethod(enumerator, "get_Current", "System.Collections.Generic.IEnumerator`1.get_Current", 0);
    // Only one of these two is filled, as the bytes flag decides. If the list counts 3 and its
    // enumerator would yield 5 bytes, data stops at 3 and MoveNext is not called again.
    std::vector<uint8_t> data;
    HostValue array = HostValue::Array();
    // Data holds what the enumeration gives, at most as many bytes as the list counts: a count
    // that overstates never becomes an allocation.
    while ((!bytes || int32_t(data.size()) < count) && CallBool(moveNext, enumerator))
    {
        ScriptingObjectPtr element = Call(getCurrent, enumerator);
        if (bytes)
        {
            // Data must be bytes throughout, so a Byte followed by a string or a null raises. A
            // Byte later in a list that began with something else raises too, since
            // ManagedToObject has no case for it.
            if (!element || GetScriptingObjectClass(element) != quarn_corlib().byteClass)
                RaiseInvalidType();
            data.push_back(*static_cast<uint8_t*>(UnboxScriptingValue(element)));
            continue;
        }
        HostValue converted;
        // Null elements are skipped and the rest move up: a list of "a", null, "b" becomes an
        // array of two.
        if (ManagedToObject(element, converted))
            array.AddObject(converted);
    }
    out = bytes ? HostValue::Data(data.data(), data.size()) : std::move(array);
}
} // namespace

ScriptingObjectPtr UserInfoToManaged(const HostValue* dictionary)
{
    const ScriptingMethodPtr add = FindScriptingMethodByName(quarn_corlib().hashtableClass, "Add", 2);
    // Made without its constructor, then initialised as the runtime initialises objects.
    ScriptingObjectPtr table = NewScriptingObject(quarn_corlib().hashtableClass);
    RunScriptingDefaultConstructor(table);
    if (!dictionary)
        return table;
    const std::vector<HostValue>& keys = dictionary->Keys();
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (!keys[i].IsString())
            RaiseInvalidType();
        ScriptingStringPtr key = NewScriptingStringFromUTF8Length(keys[i].Text().data(), int32_t(keys[i].Text().size()));
        ScriptingObjectPtr value = ObjectToManaged(dictionary->Elements()[i]);
        // A value is null here when it is a number with an unlisted type code; a Hashtable could
        // hold it, but the pair is dropped.
        if (!key || !value)
            continue;
        void* args[] = {key, value};
        // Hashtable.Add throws on a key it already holds, and Call passes that exception on.
        Call(add, table, args);
    }
    return table;
}

ScriptingObjectPtr ObjectToManaged(const HostValue& value)
{
    switch (value.GetKind())
    {
    // Nested dictionaries take the same path as the outermost one, so the string-key rule holds at
    // each depth.
    case HostValue::kDictionary: return UserInfoToManaged(&value);
    case HostValue::kArray:
    {
        ScriptingObjectPtr list = NewArrayList();
        for (const HostValue& element : value.Elements())
            if (ScriptingObjectPtr converted = ObjectToManaged(element))
                AddToList(list, converted);
        return list;
    }
    case HostValue::kString: return NewScriptingStringFromUTF8Length(value.Text().data(), int32_t(value.Text().size()));
    case HostValue::kData:
    {
        // Each byte is boxed as a Byte, the class by which ListToObject recognises data on the way
        // back.
        ScriptingObjectPtr list = NewArrayList();
        for (uint8_t byte : value.Bytes())
            AddToList(list, Box(quarn_corlib().byteClass, &byte));
        return list;
    }
    case HostValue::kDate: return DateToManaged(value.TimeIntervalSinceReferenceDate());
    case HostValue::kNumber: return NumberToManaged(value);
    case HostValue::kOther: break;
    }
    RaiseInvalidType();
}

HostValue ManagedDictionaryToUserInfo(ScriptingObjectPtr dictionary)
{
    HostValue out = HostValue::Dictionary();
    if (!dictionary)
        return out;
    ScriptingObjectPtr enumerator = Call(FindMethod(dictionary, "GetEnumerator", nullptr, 0), dictionary);
    if (!enumerator)
        RaiseInvalidType();
    const ScriptingMethodPtr moveNext = FindMethod(enumerator, "MoveNext", nullptr, 0);
    // A Hashtable's enumerator has a plain get_Key, while that of the generic Dictionary
    // implements IDictionaryEnumerator explicitly and is found by the second name.
    const ScriptingMethodPtr getKey =
        FindMethod(enumerator, "get_Key", "System.Collections.IDictionaryEnumerator.get_Key", 0);
    const ScriptingMethodPtr getValue =
        FindMethod(enumerator, "get_Value", "System.Collections.IDictionaryEnumerator.get_Value", 0);
    while (CallBool(moveNext, enumerator))
    {
        ScriptingObjectPtr key = Call(getKey, enumerator);
        // The key is checked before its value is fetched, so a non-string key raises even if its
        // value is null and would have been left out.
        if (!key || GetScriptingObjectClass(key) != quarn_corlib().stringClass)
            RaiseInvalidType();
        HostValue value;
        if (ManagedToObject(Call(getValue, enumerator), value))
            out.SetObjectForKey(value, ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(key)));
    }
    return out;
}

bool ManagedToObject(ScriptingObjectPtr object, HostValue& out)
{
    if (!object)
        return false;
    const QuarnCorlib& c = quarn_corlib();
    ScriptingClassPtr klass = GetScriptingObjectClass(object);
    // Dictionaries are tested first, so a type that implements both interfaces keeps its keys.
    // These two tests accept any implementing class, while the later ones need the exact class: an
    // enum based on Int32 is not Int32 and raises.
    if (IsOfClass(object, CollectionsInterface("IDictionary")))
    {
        out = ManagedDictionaryToUserInfo(object);
        return true;
    }
    if (IsOfClass(object, CollectionsInterface("IList")))
    {
        ListToObject(object, out);
        return true;
    }
    if (klass == c.stringClass)
    {
        out = HostValue::String(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(object)));
        return true;
    }
    // Only boxed value types have data to unbox. The pointer stays null for other classes, but
    // each branch that reads it has matched a value type first.
    void* data = klass->valueType ? UnboxScriptingValue(object) : nullptr;
    if (klass == c.dateTimeClass)
    {
        const int64_t ticks = quarn_date_time_ticks(quarn_date_time_to_universal(*static_cast<QuarnDateTime*>(data)));
        // A universal time of 631139040015000000 ticks gives 1.5 seconds, and dates before 2001
        // come out negative.
        out = HostValue::Date(double(ticks - kReferenceDateTicks) / kTicksPerSecond);
        return true;
    }
    // The type codes are the ones NumberToManaged switches on, so a number keeps its class through
    // both directions.
    if (klass == c.int32Class)
        out = HostValue::Integer(*static_cast<int32_t*>(data), "i");
    else if (klass == c.int64Class)
        out = HostValue::Integer(*static_cast<int64_t*>(data), "q");
    else if (klass == c.singleClass)
        out = HostValue::Floating(*static_cast<float*>(data), "f");
    else if (klass == c.doubleClass)
        out = HostValue::Floating(*static_cast<double*>(data), "d");
    else if (klass == c.booleanClass)
        out = HostValue::Boolean(*static_cast<bool*>(data));
    else
        RaiseInvalidType();
    return true;
}
