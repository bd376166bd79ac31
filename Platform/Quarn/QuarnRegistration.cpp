// Declaring classes and their members.
#include "Platform/Quarn/QuarnRegistration.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Log/LogAssert.h"

// Builds the runtime's class records in place: QuarnDeclareClassRaw creates a class, sets its
// shape, fills its slot and enters it in the image's name table, and the returned builder edits
// that same record call by call. The table is keyed by namespace, a zero byte and name, and
// nesting or inflating a class later rewrites its key under the registry mutex. Member types stay
// unresolved references while declaring, so quarn_check_declarations can judge them only once all
// classes are in. BoxResult serves the invoker thunks, boxing results that are not pointers by the
// method's declared return type.
QuarnObject* quarn_detail::BoxResult(const QuarnMethod* method, const void* value)
{
    return quarn_value_box(method->returnType.Resolve(), value);
}

QuarnClassBuilder QuarnDeclareClassRaw(QuarnImage* image, const char* namespaceName, const char* name,
                                       QuarnClass** slot, QuarnClassShape shape, int32_t size, QuarnClass* enumBase)
{
    const QuarnCorlib& core = quarn_corlib();
    // Only logs: the class is still created, and a reference class made this early keeps a null
    // parent unless Parent is called. Classes in "System" are exempt because Object itself has to
    // be declared before objectClass can be set.
    if (!core.objectClass && namespaceName && std::string(namespaceName) != "System")
        LogMessage("Managed classes are declared after quarn_init; this one has no base class", 0, "", __LINE__,
                   kError, 0);
    QuarnClass* k = quarn::NewClass(image, namespaceName, name);
    uint8_t kind = kQuarnTypeClass;
    switch (shape)
    {
    case kQuarnShapeReference:
        k->parent = core.objectClass;
        k->instanceSize = size;
        break;
    case kQuarnShapeValue:
    case kQuarnShapeEnum:
        k->parent = shape == kQuarnShapeEnum ? core.enumClass : core.valueTypeClass;
        k->valueType = true;
        k->valueSize = size;
        // A boxed value sits behind a 16-byte header, so a 4-byte value has valueSize 4 and
        // instanceSize 20. AddField adds the same 16 to field offsets; the two must agree.
        k->instanceSize = 16 + size;
        k->flags |= kQuarnTypeSealed;
        kind = kQuarnTypeValueType;
        if (shape == kQuarnShapeEnum)
        {
            k->isEnum = true;
            // The class pointer is taken now, not through its slot, so the underlying integer type
            // must be declared before the enum. Otherwise this stays null and
            // quarn_check_declarations reports it.
            k->elementClass = enumBase;
        }
        break;
    case kQuarnShapeInterface:
        k->parent = nullptr;
        k->flags |= kQuarnTypeInterface | kQuarnTypeAbstract;
        break;
    }
    k->byvalType = {k, kind, 0};
    k->byrefType = {k, kind, 1};
    // Type references made by QuarnTypeRefOf hold the slot's address, so filling it also completes
    // references from classes declared earlier.
    if (slot)
    {
        if (*slot)
            LogMessage(("Class slot of '" + std::string(name) + "' declared twice; the later class wins").c_str(), 0,
                       "", __LINE__, kError, 0);
        *slot = k;
    }
    if (image)
    {
        // The zero byte keeps "A" + "BC" apart from "AB" + "C". Declaring the same key again
        // replaces the table entry, while classList keeps both classes.
        std::string key = k->namespaceName;
        key.push_back('\0');
        key += k->name;
        AutoLock lock(quarn::RegistryMutex());
        image->classes[key] = k;
        image->classList.push_back(k);
    }
    return QuarnClassBuilder(k);
}

QuarnClassBuilder& QuarnClassBuilder::Parent(QuarnClass* parent)
{
    m_Class->parent = parent;
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::Flags(uint32_t typeAttributes)
{
    // Replaces all flags except the interface bit, which AddMethod needs for slot numbering.
    // Sealed from a value shape or Serializable from an earlier Attribute call is dropped unless
    // passed again, so call Flags before Attribute.
    m_Class->flags = typeAttributes | (m_Class->flags & kQuarnTypeInterface);
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::Interface(QuarnClass* interfaceClass)
{
    if (interfaceClass)
        m_Class->interfaces.push_back(interfaceClass);
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::Attribute(QuarnClass* attributeClass, QuarnAttributeInit init)
{
    if (!attributeClass)
        return *this;
    if (attributeClass == quarn_corlib().serializableAttributeClass)
    {
        m_Class->flags |= kQuarnTypeSerializable;
        return *this;
    }
    m_Class->attributes.push_back(attributeClass);
    // Pushed even when null, so that attributes and attributeInits stay parallel by index.
    m_Class->attributeInits.push_back(init);
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::DeclaringClass(QuarnClass* outer)
{
    if (!outer)
        return *this;
    QuarnImage* image = m_Class->image;
    AutoLock lock(quarn::RegistryMutex());
    if (image)
    {
        // The old key must be built and erased before the namespace below is overwritten. One lock
        // spans removal and reinsertion, so no holder of the mutex finds the class missing in
        // between.
        std::string key = m_Class->namespaceName;
        key.push_back('\0');
        key += m_Class->name;
        image->classes.erase(key);
    }
    m_Class->declaringClass = outer;
    m_Class->namespaceName = outer->namespaceName;
    if (image)
    {
        std::string path; // "A/B/C" from the outermost class
        // For C inside B inside A the path grows from "B/" to "A/B/", giving "A/B/C". The chain is
        // read now, so the outer class must already have its own declaring class.
        for (QuarnClass* c = outer; c; c = c->declaringClass)
            path = c->name + "/" + path;
        std::string key = m_Class->namespaceName;
        key.push_back('\0');
        key += path + m_Class->name;
        image->classes[key] = m_Class;
    }
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::GenericDefinition()
{
    m_Class->isGenericDefinition = true;
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::Inflated(QuarnClass* definition, std::initializer_list<QuarnClass*> arguments)
{
    m_Class->isInflated = true;
    m_Class->genericDefinition = definition;
    m_Class->genericArguments.assign(arguments.begin(), arguments.end());
    // Inflated value types keep the value type kind; only reference types and interfaces become
    // generic instances.
    if (!m_Class->valueType)
    {
        m_Class->byvalType.kind = kQuarnTypeGenericInst;
        m_Class->byrefType.kind = kQuarnTypeGenericInst;
    }
    // Lookups by name find the definition; instances are reached through their slots.
    if (QuarnImage* image = m_Class->image)
    {
        std::string key = m_Class->namespaceName;
        key.push_back('\0');
        key += m_Class->name;
        AutoLock lock(quarn::RegistryMutex());
        auto it = image->classes.find(key);
        // If the instance was declared under its definition's name, it displaced the definition
        // from the table, and the entry is handed back here. An entry since taken by another class
        // is left alone.
        if (it != image->classes.end() && it->second == m_Class)
        {
            if (definition && definition->image == image && definition->name == m_Class->name &&
                definition->namespaceName == m_Class->namespaceName)
                it->second = definition;
            else
                image->classes.erase(it);
        }
    }
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::StaticConstructor(void (*fn)())
{
    m_Class->staticConstructor = reinterpret_cast<QuarnMethodPointer>(fn);
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::MemberAttribute(QuarnClass* attributeClass, QuarnAttributeInit init)
{
    if (!attributeClass)
        return *this;
    // AddField and AddMethod each clear the other's pointer, so at most one is set. Both live in
    // the builder, so a new builder on the same class starts with neither and this call does
    // nothing until a member is added.
    if (m_LastMethod)
    {
        m_LastMethod->attributes.push_back(attributeClass);
        m_LastMethod->attributeInits.push_back(init);
    }
    else if (m_LastField)
    {
        m_LastField->attributes.push_back(attributeClass);
        m_LastField->attributeInits.push_back(init);
    }
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::OpenGeneric()
{
    if (m_LastMethod)
        m_LastMethod->isGenericDefinition = true;
    return *this;
}

void QuarnClassBuilder::GrowStatics(size_t size)
{
    // Takes the maximum, not the sum: all static fields share one block starting at offset 0, so
    // three fields of a 24-byte struct leave the size at 24.
    if (static_cast<int32_t>(size) > m_Class->staticSize)
        m_Class->staticSize = static_cast<int32_t>(size);
}

// A value type's field at struct offset 4 is stored as 20; a static field at 4 stays 4, since it
// counts from the static data block.
QuarnClassBuilder& QuarnClassBuilder::AddField(const char* name, int32_t offset, QuarnTypeRef type, uint32_t flags)
{
    QuarnField* f = new QuarnField();
    f->name = name;
    f->parent = m_Class;
    f->type = type;
    f->flags = flags;
    // Offsets count from the object start; a value type's C++ struct has no header.
    f->offset = (m_Class->valueType && !(flags & kQuarnFieldStatic)) ? offset + 16 : offset;
    m_Class->fields.push_back(f);
    m_LastField = f;
    m_LastMethod = nullptr;
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::AddMethod(const char* name, const quarn_detail::MethodSignature& sig,
                                                uint32_t flags)
{
    QuarnMethod* m = new QuarnMethod();
    m->name = name;
    m->klass = m_Class;
    m->returnType = sig.returnType;
    // Copied because Abstract passes an initializer list whose storage ends with the call.
    m->params.assign(sig.params, sig.params + sig.paramCount);
    m->flags = flags;
    m->methodPointer = sig.fn;
    m->invoker = sig.invoker;
    m->unboxThis = m_Class->valueType && !(flags & kQuarnMethodStatic);
    // Comparing the invoker's address proves the signature: an instance method returning void with
    // no arguments besides its object. One returning bool uses another instantiation and does not
    // qualify.
    m->directNoArgs = sig.fn && sig.invoker == &quarn_detail::Invoker<void>::Instance && !m->unboxThis &&
                      !(flags & kQuarnMethodStatic);
    if ((m_Class->flags & kQuarnTypeInterface) && (flags & kQuarnMethodVirtual))
    {
        // Interface slots follow declaration order: with two slotted methods already present, the
        // next one gets 2. Reordering declarations therefore renumbers them.
        int32_t slot = 0;
        for (const QuarnMethod* other : m_Class->methods)
            if (other->slot >= 0)
                ++slot;
        m->slot = slot;
    }
    m_Class->methods.push_back(m);
    m_LastMethod = m;
    m_LastField = nullptr;
    return *this;
}

QuarnClassBuilder& QuarnClassBuilder::Abstract(const char* name, QuarnTypeRef returnType,
                                               std::initializer_list<QuarnTypeRef> params, uint32_t flags)
{
    quarn_detail::MethodSignature sig{nullptr, nullptr, returnType, params.begin(), params.size()};
    return AddMethod(name, sig, flags | kQuarnMethodVirtual | kQuarnMethodAbstract);
}

int quarn_check_declarations()
{
    // The list is copied under the lock and examined after its release, so resolving and logging
    // run without holding the registry.
    std::vector<QuarnClass*> classes;
    {
        AutoLock lock(quarn::RegistryMutex());
        classes = quarn::AllClasses();
    }
    const QuarnCorlib& core = quarn_corlib();
    int problems = 0;
    auto report = [&](QuarnClass* k, const std::string& what) {
        ++problems;
        LogMessage(("Managed class '" + quarn::ClassFullName(k) + "': " + what).c_str(), 0, "", __LINE__, kError, 0);
    };
    for (QuarnClass* k : classes)
    {
        // Object and interfaces are the only classes allowed to have no parent.
        if (!k->parent && k != core.objectClass && !(k->flags & kQuarnTypeInterface))
            report(k, "no base class");
        if (k->isEnum && !k->elementClass)
            report(k, "enum without an underlying type");
        for (const QuarnField* f : k->fields)
            if (!f->type.Resolve())
                report(k, "field '" + f->name + "' has an undeclared type");
        for (const QuarnMethod* m : k->methods)
        {
            // Void is no exception: its reference points at the slot of void, which must have been
            // declared as a class too.
            if (!m->returnType.Resolve())
                report(k, "method '" + m->name + "' returns an undeclared type");
            for (const QuarnTypeRef& p : m->params)
                if (!p.Resolve())
                    report(k, "method '" + m->name + "' takes an undeclared type");
        }
    }
    // Counts problems, not classes; one class can add several, and 0 means none were found.
    return problems;
}
