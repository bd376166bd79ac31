/*
 * Registers a script class that covers many field types, together with the flags and attributes
 * that decide how each field is treated. Members whose C++ type tells enough are passed as member
 * pointers. Arrays, lists and the delegate are passed as an offset plus an explicit type. Static
 * fields come from a separate struct, since they are not part of an instance.
 */
#include "samples/Scripts/AllFieldKinds.h"

#include "Managed/OrvexEngine/SerializeField.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

void DeclareAllFieldKinds(QuarnImage* image)
{
    using samples::AllFieldKinds;
    using Statics = samples::AllFieldKindsStatics;
    const QuarnCorlib& c = quarn_corlib();
    // The array and list classes below are built from this pointer, so QuarnClassOf<InventoryItem>
    // must already hold its class when this function runs.
    QuarnClass* item = QuarnClassOf<samples::InventoryItem>;
    QuarnClass* i4 = c.int32Class;
    // Every array member is a plain QuarnArray*, which says nothing about its elements, so the
    // type reference is built here from element class and rank. For example, arrayOf(i4) gives
    // int[], arrayOf(i4, 2) gives int[,], and passing the int[] class as the element gives
    // int[][].
    auto arrayOf = [](QuarnClass* element, uint32_t rank = 1)
    { return QuarnTypeRefOfClass(quarn_array_class(element, rank)); };
    // Order matters in this chain: MemberAttribute names no field and belongs to the one declared
    // just before it, so SerializeField lands on hiddenKept and not on hiddenSkipped. Moving
    // either line would change which private field is serialized. Each string is the name the
    // runtime sees and can differ from the C++ member, as with "backing.field" for dottedName. An
    // offset entry has to name the same member in its string and its offset, and its type must
    // match what the member really holds, because the compiler cannot check that type against a
    // bare QuarnArray* or QuarnList*.
    QuarnDeclareClass<AllFieldKinds>(image, "", "AllFieldKinds")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("enabledFlag", &AllFieldKinds::enabledFlag)
        .Field("letter", &AllFieldKinds::letter)
        .Field("tiny", &AllFieldKinds::tiny)
        .Field("octet", &AllFieldKinds::octet)
        .Field("shortValue", &AllFieldKinds::shortValue)
        .Field("ushortValue", &AllFieldKinds::ushortValue)
        .Field("intValue", &AllFieldKinds::intValue)
        .Field("uintValue", &AllFieldKinds::uintValue)
        .Field("longValue", &AllFieldKinds::longValue)
        .Field("ulongValue", &AllFieldKinds::ulongValue)
        .Field("floatValue", &AllFieldKinds::floatValue)
        .Field("doubleValue", &AllFieldKinds::doubleValue)
        .Field("text", &AllFieldKinds::text)
        .Field("vector2", &AllFieldKinds::vector2)
        .Field("vector3", &AllFieldKinds::vector3)
        .Field("vector4", &AllFieldKinds::vector4)
        .Field("rect", &AllFieldKinds::rect)
        .Field("rotation", &AllFieldKinds::rotation)
        .Field("matrix", &AllFieldKinds::matrix)
        .Field("bounds", &AllFieldKinds::bounds)
        .Field("color", &AllFieldKinds::color)
        .Field("color32", &AllFieldKinds::color32)
        .Field("layers", &AllFieldKinds::layers)
        .Field("team", &AllFieldKinds::team)
        .Field("facing", &AllFieldKinds::facing)
        .Field("difficulty", &AllFieldKinds::difficulty)
        .Field("flags", &AllFieldKinds::flags)
        .Field("curve", &AllFieldKinds::curve)
        .Field("gradient", &AllFieldKinds::gradient)
        .Field("padding", &AllFieldKinds::padding)
        .Field("target", &AllFieldKinds::target)
        .Field("anchor", &AllFieldKinds::anchor)
        .Field("item", &AllFieldKinds::item)
        .Field("stats", &AllFieldKinds::stats)
        .Field("scores", QUARN_OFFSETOF(AllFieldKinds, scores), arrayOf(i4))
        .Field("names", QUARN_OFFSETOF(AllFieldKinds, names), arrayOf(c.stringClass))
        .Field("items", QUARN_OFFSETOF(AllFieldKinds, items), arrayOf(item))
        .Field("waypoints", QUARN_OFFSETOF(AllFieldKinds, waypoints), arrayOf(QuarnClassOf<OrvexEngine::Vector3>))
        .Field("weights", QUARN_OFFSETOF(AllFieldKinds, weights), QuarnTypeRefOfClass(quarn_list_class(c.singleClass)))
        .Field("inventory", QUARN_OFFSETOF(AllFieldKinds, inventory), QuarnTypeRefOfClass(quarn_list_class(item)))
        .Field("grid", QUARN_OFFSETOF(AllFieldKinds, grid), arrayOf(i4, 2))
        .Field("jagged", QUARN_OFFSETOF(AllFieldKinds, jagged), arrayOf(quarn_array_class(i4, 1)))
        .Field("hiddenKept", &AllFieldKinds::hiddenKept, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<OrvexEngine::SerializeField>)
        .Field("hiddenSkipped", &AllFieldKinds::hiddenSkipped, kQuarnFieldPrivate)
        .Field("skippedPublic", &AllFieldKinds::skippedPublic, kQuarnFieldPublic | kQuarnFieldNotSerialized)
        .Field("readonlyValue", &AllFieldKinds::readonlyValue, kQuarnFieldPublic | kQuarnFieldInitOnly)
        .Field("onChanged", QUARN_OFFSETOF(AllFieldKinds, onChanged), QuarnTypeRefOfClass(c.multicastDelegateClass))
        .Field("backing.field", &AllFieldKinds::dottedName)
        .StaticField("instanceCount", &Statics::instanceCount)
        .StaticField("maxItems", &Statics::maxItems, kQuarnFieldPublic | kQuarnFieldLiteral);
}
