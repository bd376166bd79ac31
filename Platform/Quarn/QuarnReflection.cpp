// Reflection over the runtime's descriptors: member lookup, reflective calls, attribute
// instances and type names.
#include "Platform/Quarn/QuarnReflection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnInternal.h"

namespace
{
// Answers reflection queries from the runtime's class, method and field descriptors. Method and
// constructor lookups share one walk from the class up through its parents, and their callers
// narrow the result by parameters. A reflective call turns an object[] into raw argument words,
// runs the target through quarn_invoke and wraps whatever it raises. Attribute queries gather the
// descriptors' lists first and create the instances afterwards, straight into one array. Type
// names are split into namespace, nested path, array ranks and assembly before any image is
// searched.
constexpr uint32_t kAccessMask = 0x7;

// MemberPasses applies this to field flags as well, so field and method access levels must keep
// the same numbering in these low three bits.
bool IsPublic(uint32_t memberFlags) { return (memberFlags & kAccessMask) == kQuarnMethodPublic; }
bool IsPrivate(uint32_t memberFlags) { return (memberFlags & kAccessMask) == kQuarnMethodPrivate; }

// With ignoreCase the bytes are folded one at a time, so a multi-byte UTF-8 character is not
// folded as a unit. The unsigned char casts matter because tolower is undefined for negative
// values other than EOF.
bool NameEquals(const std::string& a, const char* b, bool ignoreCase)
{
    if (!ignoreCase)
        return a == b;
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsConstructor(const QuarnMethod* m) { return m->name == ".ctor" || m->name == ".cctor"; }

// Return types are left out, so two methods that differ only there count as the same signature
// when Candidates decides what is hidden.
bool SameParameters(const QuarnMethod* a, const QuarnMethod* b)
{
    if (a->params.size() != b->params.size())
        return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].Resolve() != b->params[i].Resolve() || a->params[i].byref != b->params[i].byref)
            return false;
    return true;
}

/// Whether a member of these flags, declared in a base class when inherited, passes.
bool MemberPasses(uint32_t memberFlags, bool isStatic, bool inherited, uint32_t binding)
{
    // Kind and access are separate demands. A binding of Public alone (0x10) has neither 0x4 nor
    // 0x8 set, so it lets nothing through.
    if (!(binding & (isStatic ? kQuarnBindingStatic : kQuarnBindingInstance)))
        return false;
    // Every access level other than public falls under NonPublic, not just private.
    if (!(binding & (IsPublic(memberFlags) ? kQuarnBindingPublic : kQuarnBindingNonPublic)))
        return false;
    if (inherited && (IsPrivate(memberFlags) || (isStatic && !(binding & kQuarnBindingFlattenHierarchy))))
        return false;
    return true;
}

/// Methods of that name (constructors when name is null) passing the flags, most derived first.
std::vector<const QuarnMethod*> Candidates(QuarnClass* klass, const char* name, uint32_t binding)
{
    std::vector<const QuarnMethod*> out;
    const bool ignoreCase = binding & kQuarnBindingIgnoreCase;
    for (QuarnClass* k = klass; k; k = k->parent)
    {
        for (const QuarnMethod* m : k->methods)
        {
            // With a name given, constructors are dropped, so asking for ".ctor" by name finds
            // nothing. With a null name only constructors go on.
            if (IsConstructor(m) != (name == nullptr))
                continue;
            // IsConstructor also accepts ".cctor", so the null-name case has to drop the static
            // initializer here.
            if (name ? !NameEquals(m->name, name, ignoreCase) : m->name != ".ctor")
                continue;
            if (!MemberPasses(m->flags, m->flags & kQuarnMethodStatic, k != klass, binding))
                continue;
            // The walk goes from derived to base, so a match already in out is the more derived
            // one and wins. Only methods that passed the flags are in out and can hide others.
            // Names are compared exactly here even with IgnoreCase, so Foo(int) and foo(int) both
            // stay.
            bool hidden = false;
            for (const QuarnMethod* c : out)
                hidden = hidden || (c->name == m->name && SameParameters(c, m));
            if (!hidden)
                out.push_back(m);
        }
        // Constructors are never inherited.
        if ((binding & kQuarnBindingDeclaredOnly) || !name)
            break;
    }
    return out;
}

// A count of -1 with null classes accepts any signature. An empty vector's data() may also be
// null, but then count is 0 and the size check has already demanded a method without parameters. A
// by-reference parameter never matches a given class.
bool ParametersAre(const QuarnMethod* m, QuarnClass* const* classes, int32_t count)
{
    if (count >= 0 && m->params.size() != static_cast<size_t>(count))
        return false;
    if (!classes)
        return true;
    for (int32_t i = 0; i < count; ++i)
        if (m->params[i].Resolve() != classes[i] || m->params[i].byref)
            return false;
    return true;
}

// Replaces an enum by its elementClass, so that an enum and a boxed value of that class are
// accepted for each other.
QuarnClass* UnboxClass(QuarnClass* k) { return k && k->isEnum ? k->elementClass : k; }

/// Whether a boxed value or reference (or null) can be passed for a parameter of class p.
bool ArgumentFits(QuarnClass* p, QuarnObject* arg)
{
    if (!p)
        return false;
    // Null fits value types too; ArgumentWords then passes a zeroed value in its place.
    if (!arg)
        return true;
    // Value types must match exactly apart from the enum mapping. There is no widening: a boxed
    // Int32 does not fit an Int64 parameter.
    if (p->valueType)
        return UnboxClass(arg->klass) == UnboxClass(p);
    return quarn_class_is_assignable_from(p, arg->klass);
}

std::string FullName(QuarnClass* k) { return quarn::ClassFullName(k); }

[[noreturn]] void RaiseWithInner(QuarnClass* klass, const char* message, QuarnException* inner)
{
    auto* ex = static_cast<QuarnException*>(quarn_object_new(klass));
    ex->message = quarn_string_new(message);
    ex->innerException = inner;
    quarn_raise_exception(ex);
}

QuarnObject* Call(const QuarnMethod* m, QuarnObject* target, QuarnArray* args)
{
    // Must outlive quarn_invoke, because words can hold pointers into it.
    quarn::ArgumentStorage storage;
    std::vector<void*> words = quarn::ArgumentWords(m->params.data(), m->params.size(), args, storage);
    // Only what the invoked method raises lands here and gets wrapped. Errors from ArgumentWords
    // are raised before the call and reach the caller unwrapped.
    QuarnException* thrown = nullptr;
    QuarnObject* result = quarn_invoke(m, target, words.empty() ? nullptr : words.data(), &thrown);
    if (thrown)
        RaiseWithInner(quarn_corlib().targetInvocationExceptionClass,
                       "Exception has been thrown by the target of an invocation.", thrown);
    return result;
}

/// One attribute instance: constructor, then the declared arguments.
QuarnObject* NewAttribute(QuarnClass* klass, QuarnAttributeInit init)
{
    QuarnObject* a = quarn_object_new(klass);
    // Has to come before init, or the constructor could overwrite the declared arguments that init
    // stores.
    quarn_object_init(a);
    if (init)
        init(a);
    return a;
}

// Borrows two lists from one descriptor and owns neither. They are parallel: inits[i] belongs to
// classes[i], though inits may be shorter.
struct AttributeSource
{
    const std::vector<QuarnClass*>* classes;
    const std::vector<QuarnAttributeInit>* inits;
};

/// Fills an object[] from the sources in order, keeping what passes the filter. The count
/// comes first so that no instance waits in memory the collector does not scan.
QuarnArray* Instantiate(const std::vector<AttributeSource>& sources, QuarnClass* filter, bool serializable)
{
    QuarnClass* serializableClass = quarn_corlib().serializableAttributeClass;
    auto passes = [&](QuarnClass* a) { return !filter || quarn_class_has_parent(a, filter); };
    // Serializable is a type flag, not an entry in the attribute lists, so it is counted on its
    // own and placed first. With that flag, two listed attributes and a filter that accepts only
    // one of the two plus SerializableAttribute, count is 2.
    int32_t count = serializable && passes(serializableClass) ? 1 : 0;
    for (const AttributeSource& s : sources)
        for (QuarnClass* a : *s.classes)
            count += passes(a) ? 1 : 0;
    QuarnArray* out = quarn_array_new(quarn_corlib().objectClass, count);
    int32_t at = 0;
    if (serializable && passes(serializableClass))
        quarn_array_set_ref_checked(out, at++, NewAttribute(serializableClass, nullptr));
    // Must visit the sources with the same test as the counting loop, since count fixed the
    // array's length. An attribute beyond the end of inits gets no init step.
    for (const AttributeSource& s : sources)
        for (size_t i = 0; i < s.classes->size(); ++i)
            if (passes((*s.classes)[i]))
                quarn_array_set_ref_checked(
                    out, at++, NewAttribute((*s.classes)[i], i < s.inits->size() ? (*s.inits)[i] : nullptr));
    return out;
}

// The result is a view into the caller's characters, so it lives no longer than they do.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

/// Position of the first ',' outside brackets; npos when none.
size_t AssemblySeparator(std::string_view s)
{
    // In "T[,], Core" the comma at index 2 has depth 1 and is skipped, so the result is 4.
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '[')
            ++depth;
        else if (s[i] == ']')
            --depth;
        else if (s[i] == ',' && depth == 0)
            return i;
    }
    return std::string_view::npos;
}

QuarnClass* FindInImage(QuarnImage* image, const std::string& ns, const std::string& path)
{
    return quarn_class_from_name(image, ns.c_str(), path.c_str());
}
} // namespace

namespace quarn
{
std::vector<void*> ArgumentWords(const QuarnTypeRef* params, size_t paramCount, QuarnArray* args,
                                 ArgumentStorage& storage)
{
    const int32_t count = args ? args->length : 0;
    // The counts must be equal; a null args stands for zero arguments, and no default values are
    // filled in.
    if (static_cast<size_t>(count) != paramCount)
        RaiseCorlib(quarn_corlib().targetParameterCountExceptionClass, "Parameter count mismatch.");
    std::vector<void*> words(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        QuarnClass* p = params[i].Resolve();
        QuarnObject* arg = args->Data<QuarnObject*>()[i];
        if (params[i].byref)
            quarn_raise_exception(
                quarn_not_supported_exception("By-reference parameters cannot be passed by reflection."));
        if (!ArgumentFits(p, arg))
            quarn_raise_exception(quarn_argument_exception(
                nullptr, ("Object of type '" + FullName(arg->klass) + "' cannot be converted to type '" + FullName(p) +
                          "'.")
                             .c_str()));
        // A reference parameter's word is the object pointer itself, a value parameter's word the
        // address of its bytes. ArgumentFits has already refused a null p, so the dereference
        // holds.
        if (!p->valueType)
            words[i] = arg;
        else if (arg)
            words[i] = quarn_object_unbox(arg);
        else
        {
            // A zeroed value holds no reference, so native memory serves.
            storage.emplace_back(static_cast<size_t>(p->valueSize > 0 ? p->valueSize : 1), '\0');
            // The word keeps a raw pointer, so earlier buffers must not move while storage grows.
            // The minimum of one byte gives even a zero-sized value a real buffer.
            words[i] = storage.back().data();
        }
    }
    return words;
}
} // namespace quarn

QuarnObject* quarn_class_reflection_object(QuarnClass* klass)
{
    return klass ? quarn_type_reflection_object(quarn_class_type(klass)) : nullptr;
}

QuarnObject* quarn_object_get_type(QuarnObject* obj)
{
    if (!obj)
        quarn_throw_null_reference();
    return quarn_class_reflection_object(obj->klass);
}

const QuarnMethod* quarn_class_find_method(QuarnClass* klass, const char* name, uint32_t bindingFlags,
                                           QuarnClass* const* paramClasses, int32_t paramCount)
{
    if (!klass || !name)
        return nullptr;
    const QuarnMethod* found = nullptr;
    // The loop runs on after the first match to detect ambiguity. Overridden methods are already
    // gone from the list, so Foo(int) beside Foo(string) with paramCount -1 raises, while an
    // override beside its base method does not.
    for (const QuarnMethod* m : Candidates(klass, name, bindingFlags))
    {
        if (!ParametersAre(m, paramClasses, paramCount))
            continue;
        if (found)
            quarn::RaiseCorlib(quarn_corlib().ambiguousMatchExceptionClass, "Ambiguous match found.");
        found = m;
    }
    return found;
}

const QuarnMethod* quarn_class_find_constructor(QuarnClass* klass, QuarnClass* const* paramClasses, int32_t paramCount)
{
    if (!klass)
        return nullptr;
    // Candidates stops at klass itself for constructors, so a base class's constructor is never
    // returned. Non-public ones are left out by the flags.
    for (const QuarnMethod* m : Candidates(klass, nullptr, kQuarnBindingInstance | kQuarnBindingPublic))
        if (ParametersAre(m, paramClasses, paramCount))
            return m;
    return nullptr;
}

QuarnField* quarn_class_find_field(QuarnClass* klass, const char* name, uint32_t bindingFlags)
{
    if (!klass || !name)
        return nullptr;
    const bool ignoreCase = bindingFlags & kQuarnBindingIgnoreCase;
    // The first match wins, so a derived field hides a base field of the same name without any
    // ambiguity check. A field the flags reject hides nothing, and the walk goes on.
    for (QuarnClass* k = klass; k; k = k->parent)
    {
        for (QuarnField* f : k->fields)
            if (NameEquals(f->name, name, ignoreCase) &&
                MemberPasses(f->flags, f->flags & kQuarnFieldStatic, k != klass, bindingFlags))
                return f;
        if (bindingFlags & kQuarnBindingDeclaredOnly)
            break;
    }
    return nullptr;
}

QuarnObject* quarn_reflection_invoke(const QuarnMethod* method, QuarnObject* target, QuarnArray* args)
{
    if (!method)
        quarn_throw_null_reference();
    if (!(method->flags & kQuarnMethodStatic))
    {
        if (!target)
            quarn::RaiseCorlib(quarn_corlib().targetExceptionClass, "Non-static method requires a target.");
        // Passing either test is enough; the error is raised only when both fail.
        if (!quarn_class_has_parent(target->klass, method->klass) &&
            !quarn_class_is_subclass_of(target->klass, method->klass, true))
            quarn::RaiseCorlib(quarn_corlib().targetExceptionClass, "Object does not match target type.");
        // Dispatches on the target's class, so a method descriptor taken from a base class runs
        // the target's override. This needs the target checks above to have passed.
        if (method->flags & kQuarnMethodVirtual)
            method = quarn_object_virtual_method(target, method);
    }
    return Call(method, (method->flags & kQuarnMethodStatic) ? nullptr : target, args);
}

QuarnObject* quarn_reflection_invoke_member(QuarnClass* klass, const char* name, uint32_t bindingFlags,
                                            QuarnObject* target, QuarnArray* args)
{
    if (!klass || !name)
        quarn_raise_exception(quarn_argument_exception("name", "Value cannot be null."));
    if (!(bindingFlags & kQuarnBindingInvokeMethod))
        quarn_raise_exception(quarn_argument_exception("bindingFlags", "Must specify binding flags describing the "
                                                                       "invoke operation required."));
    // Defaults apply only when none of the four bits is set. InvokeMethod alone (0x100) becomes
    // 0x11c, but 0x110 already names Public, stays as it is and matches neither kind of member.
    if (!(bindingFlags & (kQuarnBindingPublic | kQuarnBindingNonPublic | kQuarnBindingInstance | kQuarnBindingStatic)))
        bindingFlags |= kQuarnBindingPublic | kQuarnBindingInstance | kQuarnBindingStatic;
    const int32_t count = args ? args->length : 0;
    for (const QuarnMethod* m : Candidates(klass, name, bindingFlags))
    {
        if (m->params.size() != static_cast<size_t>(count))
            continue;
        bool fits = true;
        // Overloads are not ranked: the first that fits is called, most derived class first. Null
        // fits any parameter that resolves to a class, so with null arguments the order decides.
        for (int32_t i = 0; i < count && fits; ++i)
            fits = !m->params[i].byref && ArgumentFits(m->params[i].Resolve(), args->Data<QuarnObject*>()[i]);
        if (fits)
            return quarn_reflection_invoke(m, target, args);
    }
    quarn::RaiseCorlib(quarn_corlib().missingMethodExceptionClass,
                       ("Method '" + FullName(klass) + "." + name + "' not found.").c_str());
}

QuarnObject* quarn_reflection_construct(const QuarnMethod* constructor, QuarnArray* args)
{
    if (!constructor)
        quarn_throw_null_reference();
    QuarnClass* k = constructor->klass;
    if (k->flags & (kQuarnTypeAbstract | kQuarnTypeInterface))
        quarn_raise_exception(quarn_exception_from_name(quarn_corlib_image(), "System", "MemberAccessException",
                                                        "Cannot create an abstract class."));
    QuarnObject* obj = quarn_object_new(k);
    // Goes to Call directly, since the target was just created from the constructor's own class.
    // The call's result is dropped and the object returned.
    Call(constructor, obj, args);
    return obj;
}

QuarnArray* quarn_class_get_custom_attributes(QuarnClass* klass, QuarnClass* filter, bool inherit)
{
    std::vector<AttributeSource> sources;
    // Without inherit the step yields null and only klass is visited. A null klass leaves no
    // sources, which gives an empty array.
    for (QuarnClass* k = klass; k; k = inherit ? k->parent : nullptr)
        sources.push_back({&k->attributes, &k->attributeInits});
    // SerializableAttribute is not inherited: only the class's own flag counts.
    return Instantiate(sources, filter, klass && (klass->flags & kQuarnTypeSerializable));
}

QuarnArray* quarn_method_get_custom_attributes(const QuarnMethod* method, QuarnClass* filter, bool inherit)
{
    std::vector<AttributeSource> sources;
    if (method)
    {
        sources.push_back({&method->attributes, &method->attributeInits});
        // The methods a virtual one overrides share its slot up the hierarchy.
        if (inherit && (method->flags & kQuarnMethodVirtual) && method->slot >= 0)
            for (QuarnClass* k = method->klass->parent; k; k = k->parent)
                for (const QuarnMethod* m : k->methods)
                    if ((m->flags & kQuarnMethodVirtual) && m->slot == method->slot && m->name == method->name)
                        sources.push_back({&m->attributes, &m->attributeInits});
    }
    return Instantiate(sources, filter, false);
}

QuarnArray* quarn_field_get_custom_attributes(QuarnField* field, QuarnClass* filter)
{
    std::vector<AttributeSource> sources;
    if (field)
        sources.push_back({&field->attributes, &field->attributeInits});
    return Instantiate(sources, filter, false);
}

bool quarn_class_is_defined(QuarnClass* klass, QuarnClass* attribute, bool inherit)
{
    if (!attribute)
        return false;
    // Ignores inherit, in line with quarn_class_get_custom_attributes, where only the class's own
    // flag counts.
    if (attribute == quarn_corlib().serializableAttributeClass)
        return quarn_class_has_attribute(klass, attribute);
    for (QuarnClass* k = klass; k; k = inherit ? k->parent : nullptr)
        if (quarn_class_has_attribute(k, attribute))
            return true;
    return false;
}

char* quarn_qualify_type_name(const char* typeName, const char* assemblyName)
{
    if (!typeName || !*typeName)
        return nullptr;
    std::string s(Trim(typeName));
    // Commas inside brackets do not count, so "T[,]" still gets the assembly appended.
    if (AssemblySeparator(s) == std::string::npos && assemblyName && *assemblyName)
        s += std::string(", ") + assemblyName;
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

QuarnClass* quarn_class_from_qualified_name(const char* name)
{
    if (!name)
        return nullptr;
    std::string_view text = Trim(name);
    std::string_view typePart = text;
    std::string_view assemblyPart;
    if (size_t comma = AssemblySeparator(text); comma != std::string_view::npos)
    {
        // "A.B, Core, Version=1" splits into "A.B" and "Core"; the properties after the second
        // comma are ignored.
        typePart = Trim(text.substr(0, comma));
        assemblyPart = text.substr(comma + 1);
        assemblyPart = Trim(assemblyPart.substr(0, assemblyPart.find(',')));
        if (assemblyPart.empty())
            return nullptr;
    }
    // Array suffixes, innermost last: "T[][,]" is an array of rank 2 of T[].
    std::vector<uint32_t> ranks;
    while (typePart.size() >= 2 && typePart.back() == ']')
    {
        const size_t open = typePart.rfind('[');
        // When there is no '[', open is npos and open + 1 wraps to 0, so substr stays in range
        // until the next check refuses the name.
        std::string_view inside = typePart.substr(open + 1, typePart.size() - open - 2);
        if (open == std::string_view::npos || inside.find_first_not_of(',') != std::string_view::npos)
            return nullptr; // generic arguments are not looked up by name
        // Suffixes are read from the right but stored left to right. "T[][,]" yields 2 and then 1,
        // kept as {1, 2}, so the final loop builds T[] first and wraps it in rank 2.
        ranks.insert(ranks.begin(), static_cast<uint32_t>(inside.size() + 1));
        typePart = typePart.substr(0, open);
    }
    if (typePart.empty() || typePart.find_first_of("[]*&, ") != std::string_view::npos)
        return nullptr;
    // "Ns.Outer+Inner": the namespace ends at the last '.' before the first '+'.
    const size_t plus = typePart.find('+');
    const size_t dot = typePart.substr(0, plus).rfind('.');
    std::string ns = dot == std::string_view::npos ? std::string() : std::string(typePart.substr(0, dot));
    std::string path(typePart.substr(dot == std::string_view::npos ? 0 : dot + 1));
    // "Outer+Inner" becomes "Outer/Inner", the form in which nested names are handed to the image
    // lookup.
    for (char& c : path)
        if (c == '+')
            c = '/';
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return nullptr;

    QuarnClass* found = nullptr;
    // A named assembly is the only one searched; a miss there does not fall back to the others.
    if (!assemblyPart.empty())
    {
        QuarnAssembly* assembly = quarn_domain_open_assembly(quarn_domain_current(), std::string(assemblyPart).c_str());
        found = assembly ? FindInImage(quarn_assembly_image(assembly), ns, path) : nullptr;
    }
    else
    {
        found = FindInImage(quarn_corlib_image(), ns, path);
        for (QuarnImage* image : quarn::AllImages())
        {
            if (found)
                break;
            // Applies to the fallback images only; the core library was searched before without
            // this filter.
            if (image->assembly && quarn::MetadataAllowsAssembly(image->assembly->name))
                found = FindInImage(image, ns, path);
        }
    }
    for (uint32_t rank : ranks)
        found = found ? quarn_array_class(found, rank) : nullptr;
    return found;
}

QuarnClass* quarn_class_find_generic_instance(QuarnClass* definition, QuarnClass* const* arguments, int32_t count)
{
    if (!definition || !definition->isGenericDefinition || count < 0 || (count > 0 && !arguments))
        return nullptr;
    // Held for the whole walk, so that the class list is not read while another holder of the
    // mutex changes it.
    AutoLock lock(quarn::RegistryMutex());
    for (QuarnClass* k : quarn::AllClasses())
        if (k->isInflated && k->genericDefinition == definition && k->genericArguments.size() == size_t(count) &&
            std::equal(k->genericArguments.begin(), k->genericArguments.end(), arguments))
            return k;
    return nullptr;
}

char* quarn_class_assembly_qualified_name(QuarnClass* klass)
{
    if (!klass)
        return nullptr;
    const char* assembly = quarn_class_assembly_name(klass);
    // The properties are fixed text; quarn_class_from_qualified_name cuts them off when it reads
    // such a name back.
    const std::string s = FullName(klass) + ", " + (assembly ? assembly : "") +
                          ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}
