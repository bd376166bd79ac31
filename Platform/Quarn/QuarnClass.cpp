// Class, field, method and type queries, class set-up (reference map, vtable, interface
// tables, static data) and array classes.
#include <cstdlib>
#include <cstring>

#include <gc/gc.h>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Log/LogAssert.h"

// ---- Set-up -----------------------------------------------------------------------------

namespace
{
// Parameter types play no part in the match, only the name and the number of parameters. Both
// arguments must be non-null, which holds for the scan in SetupClass because it runs before any
// interface entries, which may be null, are appended to the vtable.
bool SameSignature(const QuarnMethod* a, const QuarnMethod* b)
{
    return a->name == b->name && a->params.size() == b->params.size();
}

// Adds iface and then, depth first, the interfaces it inherits. The output list doubles as the
// visited set, so an interface reached along two paths is listed once and later gets a single
// block of vtable entries.
void CollectInterfaces(QuarnClass* iface, std::vector<QuarnClass*>& out)
{
    for (QuarnClass* c : out)
        if (c == iface)
            return;
    out.push_back(iface);
    for (QuarnClass* inherited : iface->interfaces)
        CollectInterfaces(inherited, out);
}

// Searches from klass up through its parents, so the match in the most derived class wins. It
// needs klass's virtual slots and virtualSlotCount to be final, which is why SetupClass calls it
// only after the virtual part of the vtable is built.
const QuarnMethod* FindImplementation(QuarnClass* klass, QuarnClass* iface, const QuarnMethod* im)
{
    // A method may also carry the interface's full name: for Run of Game.IStep, both "Run" and
    // "Game.IStep.Run" match.
    const std::string explicitName = quarn::ClassFullName(iface) + "." + im->name;
    for (QuarnClass* c = klass; c; c = c->parent)
        for (const QuarnMethod* m : c->methods)
        {
            if ((m->flags & kQuarnMethodStatic) || m->params.size() != im->params.size())
                continue;
            if (m->name != im->name && m->name != explicitName)
                continue;
            // For a virtual match the answer is whatever klass's vtable holds in that slot, so an
            // interface call and a virtual call through the same slot reach the same method.
            if ((m->flags & kQuarnMethodVirtual) && m->slot >= 0 && m->slot < klass->virtualSlotCount)
                return klass->vtable[m->slot];
            return m;
        }
    return im; // abstract: calling it raises
}

// Adds to klass's reference map what one field at offset contributes: one entry for a reference,
// or an entry for each reference inside an embedded value type.
void AddReferenceOffsets(QuarnClass* klass, QuarnClass* fieldClass, int32_t offset)
{
    if (!fieldClass->valueType)
    {
        klass->referenceOffsets.push_back(offset);
        return;
    }
    // The value type's own map has to be complete before it is copied.
    quarn::EnsureSetup(fieldClass);
    // A value type's offsets count from the start of its boxed object, 16 bytes before the value,
    // and an embedded value has no such header. For a field at 24, an inner reference at 16 lands
    // at 24 + 16 - 16 = 24, and one at 24 lands at 32.
    for (int32_t r : fieldClass->referenceOffsets)
        klass->referenceOffsets.push_back(offset + r - 16);
}
} // namespace

namespace quarn
{
// Builds everything derived from the class's declaration, once. The order matters: parent,
// reference map, virtual slots, interface tables, static data, and last the flags that let other
// threads read the result without the lock.
void SetupClass(QuarnClass* klass)
{
    // The same thread takes this lock again when set-up moves on to the parent, so the mutex has
    // to allow re-entry. Holding it makes the relaxed load below sufficient.
    AutoLock lock(RegistryMutex());
    if (klass->setupDone.load(std::memory_order_relaxed))
        return;
    // The parent's reference map, vtable and interface list are copied or read below, so they must
    // be finished first.
    if (klass->parent)
        SetupClass(klass->parent);

    // Reference map: every reference an instance holds, inherited ones first.
    klass->referenceOffsets = klass->parent && !klass->valueType ? klass->parent->referenceOffsets : std::vector<int32_t>();
    if (klass->rank == 0)
    {
        for (QuarnField* f : klass->fields)
        {
            // Static fields live in the class's static block, not in instances, so they have no
            // place in the map.
            if (f->flags & kQuarnFieldStatic)
                continue;
            QuarnClass* fc = f->type.Resolve();
            if (!fc)
            {
                // A field whose type does not resolve is logged and gets no entry in the map;
                // set-up carries on with the next field.
                LogMessage(("Field '" + f->name + "' of class '" + klass->name + "' has an undeclared type").c_str(),
                           0, "", __LINE__, kError, 0);
                continue;
            }
            AddReferenceOffsets(klass, fc, f->offset);
        }
        klass->hasReferences = !klass->referenceOffsets.empty();
    }
    else
    {
        // An array's length varies by instance, so its elements get no offsets here, only a flag
        // saying whether they hold references: false for an Int32 array, true for a string array
        // or for an array of a struct with a string field.
        QuarnClass* e = klass->elementClass;
        EnsureSetup(e);
        klass->hasReferences = !e->valueType || e->hasReferences;
    }

    // Virtual slots: the parent's, overridden by name and parameter count, then new ones.
    if (!(klass->flags & kQuarnTypeInterface))
    {
        klass->vtable.clear();
        // Only the parent's virtual slots are taken over, not the interface entries behind them,
        // which are built anew for this class. With 4 virtual slots and 3 interface entries in the
        // parent, 4 are copied and the first new virtual method here gets slot 4.
        if (klass->parent)
            klass->vtable.assign(klass->parent->vtable.begin(),
                                 klass->parent->vtable.begin() + klass->parent->virtualSlotCount);
        for (QuarnMethod* m : klass->methods)
        {
            if (!(m->flags & kQuarnMethodVirtual))
                continue;
            int32_t slot = -1;
            // A method marked as new slot never overrides, even when name and count match. For the
            // others the loop runs to the end, so the highest matching slot wins: if an ancestor
            // hid a method with a new one of the same signature, the override replaces the newer
            // one.
            if (!(m->flags & kQuarnMethodNewSlot))
                for (size_t i = 0; i < klass->vtable.size(); ++i)
                    if (SameSignature(klass->vtable[i], m))
                        slot = static_cast<int32_t>(i);
            if (slot < 0)
            {
                slot = static_cast<int32_t>(klass->vtable.size());
                klass->vtable.push_back(m);
            }
            else
                klass->vtable[slot] = m;
            m->slot = slot;
        }
        // Fixed before interface entries are appended, so it marks the border between the two
        // parts of the vtable.
        klass->virtualSlotCount = static_cast<int32_t>(klass->vtable.size());
        klass->virtualCalls.clear();
        for (const QuarnMethod* m : klass->vtable)
        {
            // A value type's method expects the bare value, so its entry carries an offset of 16
            // that takes the receiver past the object header. quarn_call_virtual adds that offset
            // without testing for the case.
            const bool unbox = m && m->unboxThis;
            klass->virtualCalls.push_back({m ? m->methodPointer : nullptr, m, unbox ? 16u : 0u, unbox});
        }
        // A finalizer is recorded only when the slot holds something other than the base method.
        // An override inherited from an ancestor counts too, because it came along with the copied
        // slots.
        const QuarnMethod* finalize = quarn_corlib().finalizeMethod;
        if (finalize && finalize->slot >= 0 && finalize->slot < klass->virtualSlotCount &&
            klass->vtable[finalize->slot] != finalize)
            klass->finalizer = klass->vtable[finalize->slot];

        // Interface tables: each implemented interface's methods, most derived implementation.
        std::vector<QuarnClass*> all;
        // The parent's interfaces are resolved again for this class, so that methods overridden or
        // reimplemented here take effect in interface calls. They come first, and the class's own
        // follow without duplicates.
        if (klass->parent)
            for (const QuarnInterfaceOffset& io : klass->parent->interfaceOffsets)
                CollectInterfaces(io.interfaceClass, all);
        for (QuarnClass* iface : klass->interfaces)
            CollectInterfaces(iface, all);
        klass->interfaceOffsets.clear();
        // The remembered entry points into interfaceOffsets, which has just been emptied, so it
        // must be dropped as well.
        klass->lastInterfaceFound.store(nullptr, std::memory_order_relaxed);
        for (QuarnClass* iface : all)
        {
            // Each interface's block starts at the current end of the vtable, and a method is
            // found at offset + slot. With 5 virtual slots and interfaces of 2 and 3 methods, the
            // blocks start at 5 and 7, and slot 1 of the second is entry 8.
            klass->interfaceOffsets.push_back({iface, static_cast<int32_t>(klass->vtable.size())});
            std::vector<const QuarnMethod*> slots;
            for (const QuarnMethod* im : iface->methods)
                if (im->slot >= 0)
                {
                    // Methods need not come in slot order, so the block grows to fit each slot.
                    // Slots that no method claims stay null, and quarn_call_interface tests for
                    // that before it calls.
                    if (slots.size() <= static_cast<size_t>(im->slot))
                        slots.resize(im->slot + 1, nullptr);
                    slots[im->slot] = FindImplementation(klass, iface, im);
                }
            klass->vtable.insert(klass->vtable.end(), slots.begin(), slots.end());
        }
    }

    if (klass->staticSize > 0 && !klass->staticData)
    {
        // The collector scans uncollectable memory but never frees it, so objects held only by
        // static fields stay alive. A class with no static fields keeps a null pointer.
        klass->staticData = GC_MALLOC_UNCOLLECTABLE(klass->staticSize);
        std::memset(klass->staticData, 0, klass->staticSize);
    }
    // The release stores pair with the acquire loads on the lock-free paths in QuarnCallSites.h: a
    // thread that sees the flag or the slot count also sees the finished tables. Nothing those
    // paths read may be filled in after this point.
    klass->setupDone.store(true, std::memory_order_release);
    klass->readyVirtualSlots.store(klass->virtualSlotCount, std::memory_order_release);
}

// Builds the name recursively. An array appends brackets to its element's name, a nested class
// follows its outer class after "+", and an inflated generic lists its arguments' full names in
// brackets. A null class gives an empty string.
std::string ClassFullName(QuarnClass* klass)
{
    if (!klass)
        return std::string();
    if (klass->rank > 0)
    {
        std::string s = ClassFullName(klass->elementClass);
        s += '[';
        // One comma fewer than the rank: rank 1 gives "[]" and rank 3 gives "[,,]".
        s.append(klass->rank - 1u, ',');
        s += ']';
        return s;
    }
    std::string s;
    // The outer class's name already carries the namespace, so it is added only for classes that
    // are not nested.
    if (klass->declaringClass)
        s = ClassFullName(klass->declaringClass) + "+";
    else if (!klass->namespaceName.empty())
        s = klass->namespaceName + ".";
    s += klass->name;
    if (klass->isInflated && !klass->genericArguments.empty())
    {
        s += "[";
        for (size_t i = 0; i < klass->genericArguments.size(); ++i)
        {
            if (i)
                s += ',';
            s += ClassFullName(klass->genericArguments[i]);
        }
        s += "]";
    }
    return s;
}

std::string TypeName(const QuarnType* type)
{
    if (!type)
        return std::string();
    std::string s = ClassFullName(type->klass);
    if (type->byref)
        s += "&";
    return s;
}
} // namespace quarn

void quarn_class_init(QuarnClass* klass)
{
    if (klass)
        quarn::EnsureSetup(klass);
}

// Set-up comes first because it allocates the block. The result is null for a null class and for
// one without static storage.
void* quarn_class_static_data(QuarnClass* klass)
{
    if (!klass)
        return nullptr;
    quarn::EnsureSetup(klass);
    return klass->staticData;
}

// ---- Class queries ------------------------------------------------------------------------

const char* quarn_class_name(QuarnClass* k)
{
    return k ? (k->metadataName ? k->metadataName : k->name.c_str()) : nullptr;
}
const char* quarn_class_namespace(QuarnClass* k)
{
    return k ? (k->metadataNamespace ? k->metadataNamespace : k->namespaceName.c_str()) : nullptr;
}
const char* quarn_class_assembly_name(QuarnClass* k)
{
    return k && k->image && k->image->assembly ? k->image->assembly->name.c_str() : nullptr;
}
QuarnClass* quarn_class_parent(QuarnClass* k) { return k ? k->parent : nullptr; }
QuarnClass* quarn_class_declaring_class(QuarnClass* k) { return k ? k->declaringClass : nullptr; }
QuarnImage* quarn_class_image(QuarnClass* k) { return k ? k->image : nullptr; }
bool quarn_class_is_value_type(QuarnClass* k) { return k && k->valueType; }
bool quarn_class_is_enum(QuarnClass* k) { return k && k->isEnum; }
bool quarn_class_is_abstract(QuarnClass* k) { return k && (k->flags & kQuarnTypeAbstract); }
bool quarn_class_is_generic_definition(QuarnClass* k) { return k && k->isGenericDefinition; }
bool quarn_class_is_inflated(QuarnClass* k) { return k && k->isInflated; }
uint32_t quarn_class_flags(QuarnClass* k) { return k ? k->flags : 0; }
int32_t quarn_class_instance_size(QuarnClass* k) { return k ? k->instanceSize : 0; }
// The size a variable of this class takes: the value itself for a value type, an 8-byte pointer
// for a reference.
int32_t quarn_class_value_size(QuarnClass* k) { return k ? (k->valueType ? k->valueSize : 8) : 0; }
// The descriptor is a member of the class, so repeated calls give the same pointer and it must not
// be freed.
const QuarnType* quarn_class_type(QuarnClass* k) { return k ? &k->byvalType : nullptr; }
QuarnClass* quarn_class_generic_definition(QuarnClass* k) { return k ? k->genericDefinition : nullptr; }
QuarnClass* quarn_class_element_class(QuarnClass* k) { return k ? k->elementClass : nullptr; }
uint32_t quarn_class_rank(QuarnClass* k) { return k ? k->rank : 0; }

// An enum keeps its underlying integer class in elementClass, the field that holds the element
// class for arrays.
QuarnClass* quarn_class_enum_base_type_class(QuarnClass* k) { return k && k->isEnum ? k->elementClass : nullptr; }
const QuarnType* quarn_class_enum_base_type(QuarnClass* k)
{
    QuarnClass* base = quarn_class_enum_base_type_class(k);
    return base ? &base->byvalType : nullptr;
}

// The walk starts at klass itself, so a class counts as its own parent here.
bool quarn_class_has_parent(QuarnClass* klass, QuarnClass* parent)
{
    if (!klass || !parent)
        return false;
    for (QuarnClass* c = klass; c; c = c->parent)
        if (c == parent)
            return true;
    return false;
}

namespace
{
// The slow path for classes whose interface table is not built: it covers each ancestor's declared
// interfaces and, by recursion, the ones those inherit. It does not report an interface as
// implementing itself.
bool ImplementsInterface(QuarnClass* klass, QuarnClass* iface)
{
    for (QuarnClass* c = klass; c; c = c->parent)
        for (QuarnClass* i : c->interfaces)
            if (i == iface || ImplementsInterface(i, iface))
                return true;
    return false;
}
} // namespace

bool quarn_class_is_subclass_of(QuarnClass* klass, QuarnClass* parent, bool checkInterfaces)
{
    // A ready class lists every interface it implements, inherited ones included: one scan
    // instead of walking each ancestor's interfaces and theirs.
    if (checkInterfaces && klass && parent && (parent->flags & kQuarnTypeInterface) &&
        !(klass->flags & kQuarnTypeInterface) && klass->setupDone.load(std::memory_order_acquire))
    {
        for (const QuarnInterfaceOffset& io : klass->interfaceOffsets)
            if (io.interfaceClass == parent)
                return true;
        // The table of a ready class is complete, so a miss is final and the ancestor walk can be
        // skipped.
        return false;
    }
    if (quarn_class_has_parent(klass, parent))
        return true;
    return checkInterfaces && klass && parent && (parent->flags & kQuarnTypeInterface) &&
           ImplementsInterface(klass, parent);
}

// True when a value of class other can be stored where klass is expected. The order of the
// arguments is the reverse of quarn_class_is_subclass_of.
bool quarn_class_is_assignable_from(QuarnClass* klass, QuarnClass* other)
{
    if (!klass || !other)
        return false;
    if (klass == other || quarn_class_is_subclass_of(other, klass, true))
        return true;
    // Ranks must agree: a one-dimensional array never matches a two-dimensional one here.
    if (klass->rank > 0 && other->rank == klass->rank)
    {
        // Reference arrays are covariant; value arrays match only their own element class
        // (an enum's array and its underlying integer's array are interchangeable).
        QuarnClass* e = klass->elementClass;
        QuarnClass* oe = other->elementClass;
        if (e->valueType || oe->valueType)
        {
            // Enums are replaced by their underlying class on both sides, so arrays of two
            // different enums over Int32 match each other as well.
            auto cast = [](QuarnClass* c) { return c->isEnum ? c->elementClass : c; };
            return cast(e) == cast(oe);
        }
        // The recursion lets string[] pass as object[], and handles arrays of arrays one level at
        // a time.
        return quarn_class_is_assignable_from(e, oe);
    }
    if (other->rank > 0 && klass == quarn_corlib().arrayClass)
        return true;
    return false;
}

bool quarn_class_has_attribute(QuarnClass* klass, QuarnClass* attribute)
{
    if (!klass || !attribute)
        return false;
    // Serializable is kept as a type flag, so it is answered from the flags and not looked up in
    // the attribute list.
    if (attribute == quarn_corlib().serializableAttributeClass)
        return (klass->flags & kQuarnTypeSerializable) != 0;
    // An attribute derived from the one asked for also matches. Attributes on the class's
    // ancestors are not considered.
    for (QuarnClass* a : klass->attributes)
        if (quarn_class_has_parent(a, attribute))
            return true;
    return false;
}

// The iterator is the index of the next method stored as a pointer, so the caller starts with null
// and passes the same variable until null comes back. Only methods declared by klass itself are
// listed.
const QuarnMethod* quarn_class_next_method(QuarnClass* klass, void** iter)
{
    if (!klass || !iter)
        return nullptr;
    size_t i = reinterpret_cast<size_t>(*iter);
    if (i >= klass->methods.size())
        return nullptr;
    *iter = reinterpret_cast<void*>(i + 1);
    return klass->methods[i];
}

// Works like quarn_class_next_method. The stored value is a bare index, so one iterator must not
// be shared between classes or between fields and methods.
QuarnField* quarn_class_next_field(QuarnClass* klass, void** iter)
{
    if (!klass || !iter)
        return nullptr;
    size_t i = reinterpret_cast<size_t>(*iter);
    if (i >= klass->fields.size())
        return nullptr;
    *iter = reinterpret_cast<void*>(i + 1);
    return klass->fields[i];
}

int32_t quarn_class_num_fields(QuarnClass* k) { return k ? static_cast<int32_t>(k->fields.size()) : 0; }
int32_t quarn_class_num_methods(QuarnClass* k) { return k ? static_cast<int32_t>(k->methods.size()) : 0; }

// Searches klass before its parents, so a field that hides an inherited one of the same name is
// the one found.
QuarnField* quarn_class_field_by_name(QuarnClass* klass, const char* name)
{
    if (!name)
        return nullptr;
    for (QuarnClass* c = klass; c; c = c->parent)
        for (QuarnField* f : c->fields)
            if (f->name == name)
                return f;
    return nullptr;
}

// Looks only at klass's own methods, unlike the field lookup, which also climbs to the parents. A
// negative paramCount accepts any count, and the first match in declaration order is returned.
const QuarnMethod* quarn_class_method_from_name(QuarnClass* klass, const char* name, int paramCount)
{
    if (!klass || !name)
        return nullptr;
    for (const QuarnMethod* m : klass->methods)
        if (m->name == name && (paramCount < 0 || static_cast<size_t>(paramCount) == m->params.size()))
            return m;
    return nullptr;
}

// ---- Arrays classes -----------------------------------------------------------------------

int32_t quarn_class_array_element_size(QuarnClass* k)
{
    if (!k)
        return 0;
    return k->valueType ? k->valueSize : static_cast<int32_t>(sizeof(void*));
}

int32_t quarn_array_element_size(QuarnClass* arrayClass) { return arrayClass ? arrayClass->elementSize : 0; }

// Returns the one array class for an element class and rank, making it on first request. Ranks
// from 1 to 32 are accepted; others give null.
QuarnClass* quarn_array_class(QuarnClass* elementClass, uint32_t rank)
{
    if (!elementClass || rank == 0 || rank > 32)
        return nullptr;
    // Held across both lookup and creation, so two threads asking at once get the same class. Code
    // such as quarn_class_is_assignable_from compares classes by pointer and depends on that.
    AutoLock lock(quarn::RegistryMutex());
    if (elementClass->arrayClasses.size() >= rank && elementClass->arrayClasses[rank - 1])
        return elementClass->arrayClasses[rank - 1];
    const QuarnCorlib& core = quarn_corlib();
    std::string name = elementClass->name;
    name += '[';
    name.append(rank - 1, ',');
    name += ']';
    QuarnClass* a = quarn::NewClass(elementClass->image, elementClass->namespaceName.c_str(), name.c_str());
    a->parent = core.arrayClass;
    a->elementClass = elementClass;
    a->rank = static_cast<uint8_t>(rank);
    a->elementSize = quarn_class_array_element_size(elementClass);
    a->instanceSize = 32;
    a->flags = kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable;
    // A one-dimensional array has a type kind of its own; the higher ranks share another.
    a->byvalType = {a, static_cast<uint8_t>(rank == 1 ? kQuarnTypeSzArray : kQuarnTypeArray), 0};
    a->byrefType = {a, a->byvalType.kind, 1};
    // Entry rank - 1 holds the class. Asking for rank 3 first leaves entries 0 and 1 null, which
    // is why the lookup above tests the entry as well as the size.
    if (elementClass->arrayClasses.size() < rank)
        elementClass->arrayClasses.resize(rank, nullptr);
    elementClass->arrayClasses[rank - 1] = a;
    return a;
}

// ---- Fields ---------------------------------------------------------------------------------

const char* quarn_field_name(QuarnField* f)
{
    return f ? (f->metadataName ? f->metadataName : f->name.c_str()) : nullptr;
}
uint32_t quarn_field_flags(QuarnField* f) { return f ? f->flags : 0; }
QuarnClass* quarn_field_parent(QuarnField* f) { return f ? f->parent : nullptr; }
int32_t quarn_field_offset(QuarnField* f) { return f ? f->offset : 0; }

// Null also when the field's type does not resolve, so a null result does not prove that f was
// null.
const QuarnType* quarn_field_type(QuarnField* f)
{
    if (!f)
        return nullptr;
    QuarnClass* k = f->type.Resolve();
    return k ? &k->byvalType : nullptr;
}

bool quarn_field_has_attribute(QuarnField* f, QuarnClass* attribute)
{
    if (!f || !attribute)
        return false;
    for (QuarnClass* a : f->attributes)
        if (quarn_class_has_parent(a, attribute))
            return true;
    return false;
}

namespace
{
// A reference field holds a pointer, so its size is that of a pointer and not of the object it
// refers to.
size_t FieldValueSize(QuarnField* f)
{
    QuarnClass* k = f->type.Resolve();
    return k && k->valueType ? k->valueSize : sizeof(void*);
}
} // namespace

// Copies the field's raw bytes, so out needs room for the whole value; for a reference field it
// receives the pointer. The offset counts from the start of the object, header included. A null
// argument leaves out untouched.
void quarn_field_get_value(QuarnObject* obj, QuarnField* f, void* out)
{
    if (obj && f && out)
        std::memcpy(out, reinterpret_cast<char*>(obj) + f->offset, FieldValueSize(f));
}

// value is the address of the new value, for references too: pass a pointer to the variable
// holding the object, not the object itself.
void quarn_field_set_value(QuarnObject* obj, QuarnField* f, const void* value)
{
    if (obj && f && value)
        std::memcpy(reinterpret_cast<char*>(obj) + f->offset, value, FieldValueSize(f));
}

// A static field's offset counts from the class's static block, so instance fields are ignored
// here. Fetching the block also sets the class up if needed.
void quarn_field_static_get_value(QuarnField* f, void* out)
{
    if (f && out && (f->flags & kQuarnFieldStatic))
        std::memcpy(out, static_cast<char*>(quarn_class_static_data(f->parent)) + f->offset, FieldValueSize(f));
}

void quarn_field_static_set_value(QuarnField* f, const void* value)
{
    if (f && value && (f->flags & kQuarnFieldStatic))
        std::memcpy(static_cast<char*>(quarn_class_static_data(f->parent)) + f->offset, value, FieldValueSize(f));
}

// ---- Methods --------------------------------------------------------------------------------

const char* quarn_method_name(const QuarnMethod* m)
{
    return m ? (m->metadataName ? m->metadataName : m->name.c_str()) : nullptr;
}
uint32_t quarn_method_param_count(const QuarnMethod* m) { return m ? static_cast<uint32_t>(m->params.size()) : 0; }
QuarnClass* quarn_method_class(const QuarnMethod* m) { return m ? m->klass : nullptr; }
bool quarn_method_is_instance(const QuarnMethod* m) { return m && !(m->flags & kQuarnMethodStatic); }
bool quarn_method_is_generic_definition(const QuarnMethod* m) { return m && m->isGenericDefinition; }
bool quarn_method_is_inflated(const QuarnMethod* m) { return m && m->isInflated; }
uint32_t quarn_method_flags(const QuarnMethod* m) { return m ? m->flags : 0; }

namespace
{
// Both descriptors sit inside the class, so a by-reference parameter and a plain one of the same
// class differ only in which is returned. An unresolved reference gives null.
const QuarnType* ResolveTypeRef(const QuarnTypeRef& r)
{
    QuarnClass* k = r.Resolve();
    if (!k)
        return nullptr;
    return r.byref ? &k->byrefType : &k->byvalType;
}
} // namespace

const QuarnType* quarn_method_param_type(const QuarnMethod* m, uint32_t index)
{
    if (!m || index >= m->params.size())
        return nullptr;
    return ResolveTypeRef(m->params[index]);
}

const QuarnType* quarn_method_return_type(const QuarnMethod* m) { return m ? ResolveTypeRef(m->returnType) : nullptr; }

bool quarn_method_has_attribute(const QuarnMethod* m, QuarnClass* attribute)
{
    if (!m || !attribute)
        return false;
    for (QuarnClass* a : m->attributes)
        if (quarn_class_has_parent(a, attribute))
            return true;
    return false;
}

// ---- Types ----------------------------------------------------------------------------------

int quarn_type_kind(const QuarnType* t) { return t ? t->kind : 0; }
bool quarn_type_is_byref(const QuarnType* t) { return t && t->byref; }
QuarnClass* quarn_class_from_type(const QuarnType* t) { return t ? t->klass : nullptr; }

// Strips a single array level: an array of Int32 arrays gives the Int32 array class, not Int32.
QuarnClass* quarn_type_class_or_element_class(const QuarnType* t)
{
    if (!t || !t->klass)
        return nullptr;
    return t->klass->rank > 0 ? t->klass->elementClass : t->klass;
}

// Returns a malloc'd copy that the caller owns and releases with quarn_free. A null type gives an
// empty string, and null comes back only when the allocation fails.
char* quarn_type_name(const QuarnType* t)
{
    const std::string s = quarn::TypeName(t);
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// Must stay the counterpart of the malloc in quarn_type_name. Memory from the garbage collector
// does not belong here.
void quarn_free(void* memory) { std::free(memory); }
