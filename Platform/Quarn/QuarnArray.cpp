// Managed arrays: vectors and multi-rank arrays, bounds and covariance checks.
#include <cstring>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"

namespace
{
// Compared with the size of the whole object, header included, and also with the running element
// count of a multi-rank array.
constexpr int64_t kMaxArrayBytes = 0x7FFFFFC7; // managed arrays index with int32

[[noreturn]] void RaiseOverflow() { quarn_raise_exception(quarn_overflow_exception(nullptr)); }

// Extra is the room needed after the elements, for padding and bounds. The elements start 32 bytes
// into the object, so ten 4-byte elements without extra take 32 + 40 = 72 bytes. The sum is
// 64-bit, so a large count is seen as too big instead of wrapping to a small size.
QuarnArray* AllocateArray(QuarnClass* arrayClass, int64_t count, size_t extra)
{
    quarn::EnsureSetup(arrayClass);
    const int64_t bytes = 32 + count * arrayClass->elementSize + static_cast<int64_t>(extra);
    if (count < 0 || bytes > kMaxArrayBytes)
        RaiseOverflow();
    auto* a = static_cast<QuarnArray*>(quarn_gc_alloc(static_cast<size_t>(bytes), arrayClass->hasReferences));
    if (!a)
        RaiseOverflow();
    a->klass = arrayClass;
    a->length = static_cast<int32_t>(count);
    return a;
}
} // namespace

QuarnArray* quarn_array_new_of_array_class(QuarnClass* arrayClass, int32_t length)
{
    if (!arrayClass || arrayClass->rank == 0)
        quarn_throw_null_reference();
    if (length < 0)
        RaiseOverflow();
    if (arrayClass->rank == 1)
        return AllocateArray(arrayClass, length, 0);
    std::vector<int32_t> lengths(arrayClass->rank, 0);
    // Only the first dimension gets the length and the others stay 0, so a rank 2 class with
    // length 5 gives a 5 by 0 array without elements.
    lengths[0] = length;
    return quarn_array_new_full(arrayClass, lengths.data(), nullptr);
}

QuarnArray* quarn_array_new(QuarnClass* elementClass, int32_t length)
{
    QuarnClass* arrayClass = quarn_array_class(elementClass, 1);
    if (!arrayClass)
        quarn_throw_null_reference();
    return quarn_array_new_of_array_class(arrayClass, length);
}

QuarnArray* quarn_array_new_full(QuarnClass* arrayClass, const int32_t* lengths, const int32_t* lowerBounds)
{
    if (!arrayClass || arrayClass->rank == 0 || !lengths)
        quarn_throw_null_reference();
    const uint32_t rank = arrayClass->rank;
    int64_t total = 1;
    for (uint32_t i = 0; i < rank; ++i)
    {
        if (lengths[i] < 0)
            RaiseOverflow();
        total *= lengths[i];
        // Checked after each factor, so the product stays below about 2^31 before the next
        // multiplication and cannot overflow int64. Lengths 65536 and 65536 give 4294967296 and
        // raise.
        if (total > kMaxArrayBytes)
            RaiseOverflow();
    }
    // A plain vector carries no bounds block. A rank 1 array with a lower bound other than 0 does.
    if (rank == 1 && (!lowerBounds || lowerBounds[0] == 0))
        return AllocateArray(arrayClass, total, 0);
    // Bounds follow the elements, 8-aligned, inside the same object.
    const int64_t dataBytes = (total * arrayClass->elementSize + 7) & ~int64_t(7);
    // Three 4-byte elements take 12 bytes, rounded up to 16: the extra is then 4 bytes of padding
    // plus the bounds, which begin at offset 32 + 16 = 48.
    QuarnArray* a = AllocateArray(arrayClass, total, rank * sizeof(QuarnArrayBounds) + (dataBytes - total * arrayClass->elementSize));
    a->bounds = reinterpret_cast<QuarnArrayBounds*>(reinterpret_cast<char*>(a) + 32 + dataBytes);
    for (uint32_t i = 0; i < rank; ++i)
    {
        a->bounds[i].length = lengths[i];
        a->bounds[i].lowerBound = lowerBounds ? lowerBounds[i] : 0;
    }
    return a;
}

void quarn_array_check_index(QuarnArray* array, int32_t index)
{
    if (!array)
        quarn_throw_null_reference();
    // The unsigned comparison covers both ends: -1 becomes 4294967295, which is beyond any length.
    // For a multi-rank array the index counts through all elements, without regard to lower
    // bounds.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(array->length))
        quarn_raise_exception(quarn_index_out_of_range_exception());
}

void quarn_array_set_ref_checked(QuarnArray* array, int32_t index, QuarnObject* value)
{
    quarn_array_check_index(array, index);
    QuarnClass* element = array->klass->elementClass;
    // The test uses the array's real element class, because a string array can be passed where an
    // object array is expected. Null fits any element class.
    if (value && !quarn_class_is_assignable_from(element, value->klass))
        quarn_raise_exception(quarn_array_type_mismatch_exception());
    array->Data<QuarnObject*>()[index] = value;
}
