/*
 * Keeps a global table that maps a pair of type names, stored and wanted, to the function that
 * converts one field. A converter reads the stored value at the reader's current field position,
 * swaps its bytes if the data has the other order, and writes the result to the destination.
 * Registration creates the table when needed, while a lookup without a table or entry gives null,
 * which callers must expect.
 */
#include "Runtime/Serialize/TypeConverterTable.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Serialize/NamePairMap.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTraits.h"

namespace
{
typedef NamePairMap<TypeConverterFunction> TypeConverterMap;

TypeConverterMap* g_TypeConverters = nullptr;

// Called both at startup and by each registration, so an existing table must be kept with its
// entries.
void CreateTypeConverterTable(void*)
{
    if (!g_TypeConverters)
        g_TypeConverters = ORVEX_NEW(TypeConverterMap, kMemSerialization)();
}

void DestroyTypeConverterTable(void*)
{
    ORVEX_DELETE(g_TypeConverters, kMemSerialization);
    // With the pointer back at null, lookups find nothing and a later registration builds a new
    // table.
    g_TypeConverters = nullptr;
}

InitCleanupRegistrar s_TypeConverterRegistrar(CreateTypeConverterTable, DestroyTypeConverterTable, -1000);

template <class Stored>
Stored ReadStored(SafeBinaryReader& reader)
{
    Stored value;
    // Reads as many bytes as Stored has, so the type must have the width used in the file.
    reader.GetCachedReader().ReadAt(&value, reader.GetCurrentFieldPosition());
    if (reader.ConvertEndianess())
        SwapEndianBytes(value);
    return value;
}

template <class Wanted>
void Store(void* data, Wanted value)
{
    // Copies exactly the wanted width and asks for no alignment of data.
    std::memcpy(data, &value, sizeof(Wanted));
}

/// Extends by the stored type's signedness, then truncates to the wanted width.
template <class Stored, class Wanted>
bool ConvertInteger(void* data, SafeBinaryReader& reader)
{
    // A stored SInt8 of -1 becomes 0xFFFFFFFF as unsigned int, whereas a stored UInt8 of 255 stays
    // 255 as int.
    const Stored stored = ReadStored<Stored>(reader);
    if constexpr (std::is_same_v<Wanted, bool>)
        Store<bool>(data, stored != 0);
    else if constexpr (std::is_signed_v<Stored>)
        Store<Wanted>(data, Wanted(int64_t(stored)));
    else
        Store<Wanted>(data, Wanted(uint64_t(stored)));
    return true;
}

template <class Stored, class Wanted>
bool ConvertArithmetic(void* data, SafeBinaryReader& reader)
{
    const Stored stored = ReadStored<Stored>(reader);
    if constexpr (std::is_same_v<Stored, double> && std::is_same_v<Wanted, float>)
    {
        // Out of float range is undefined as a cast: give the infinity it rounds to.
        if (stored > double(FLT_MAX) || stored < -double(FLT_MAX))
        {
            Store<float>(data, stored > 0 ? HUGE_VALF : -HUGE_VALF);
            return true;
        }
    }
    // NaN arrives here too, since both range comparisons are false for it. Large integers are
    // rounded: 16777217 becomes 16777216 as a float.
    Store<Wanted>(data, Wanted(stored));
    return true;
}


// The name and Stored are given separately and must agree, because nothing checks that the type
// has the width the name stands for.
template <class Stored>
void RegisterIntegerRow(const char* storedName)
{
    RegisterTypeConverter(storedName, "UInt64", &ConvertInteger<Stored, uint64_t>);
    RegisterTypeConverter(storedName, "SInt64", &ConvertInteger<Stored, int64_t>);
    RegisterTypeConverter(storedName, "int", &ConvertInteger<Stored, int32_t>);
    RegisterTypeConverter(storedName, "unsigned int", &ConvertInteger<Stored, uint32_t>);
    RegisterTypeConverter(storedName, "UInt16", &ConvertInteger<Stored, uint16_t>);
    RegisterTypeConverter(storedName, "SInt16", &ConvertInteger<Stored, int16_t>);
    RegisterTypeConverter(storedName, "UInt8", &ConvertInteger<Stored, uint8_t>);
    RegisterTypeConverter(storedName, "SInt8", &ConvertInteger<Stored, int8_t>);
    RegisterTypeConverter(storedName, "bool", &ConvertInteger<Stored, bool>);
}
} // namespace

void RegisterTypeConverter(const char* storedType, const char* wantedType, TypeConverterFunction function)
{
    // Makes registration independent of startup order. Registering a pair again replaces its
    // function.
    CreateTypeConverterTable(nullptr);
    (*g_TypeConverters)[NamePair(storedType, wantedType)] = function;
}

TypeConverterFunction FindTypeConverter(const char* storedType, const char* wantedType)
{
    if (!g_TypeConverters)
        return nullptr;
    // Uses find rather than the index operator, which would add an empty entry for each unknown
    // pair.
    TypeConverterMap::const_iterator it = g_TypeConverters->find(NamePair(storedType, wantedType));
    return it == g_TypeConverters->end() ? nullptr : it->second;
}

void RegisterAllTypeConverters()
{
    RegisterTypeConverter("float", "double", &ConvertArithmetic<float, double>);
    RegisterTypeConverter("double", "float", &ConvertArithmetic<double, float>);
    RegisterTypeConverter("int", "float", &ConvertArithmetic<int32_t, float>);

    // Each row adds nine targets, including the stored type itself where it is among them.
    RegisterIntegerRow<uint64_t>("UInt64");
    RegisterIntegerRow<int32_t>("int");
    RegisterIntegerRow<uint32_t>("unsigned int");
    RegisterIntegerRow<uint16_t>("UInt16");
    RegisterIntegerRow<int16_t>("SInt16");
    RegisterIntegerRow<uint8_t>("UInt8");
    RegisterIntegerRow<int8_t>("SInt8");
    RegisterIntegerRow<uint8_t>("bool"); // a stored bool is one byte; any nonzero is true
}

void ClearTypeConverters()
{
    // Empties the table but keeps it allocated, so converters can be registered again.
    if (g_TypeConverters)
        g_TypeConverters->clear();
}

int GetTypeConverterCount()
{
    // After RegisterAllTypeConverters on an empty table this is 3 + 8 * 9 = 75, and calling that
    // again adds none.
    return g_TypeConverters ? int(g_TypeConverters->size()) : 0;
}
