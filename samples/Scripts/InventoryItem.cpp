/*
 * Registers a serializable item class and the tag class nested in it, and supplies the item's
 * constructor. The field names given here are the ones the runtime knows, each tied to its place
 * in the C++ struct.
 */
#include "samples/Scripts/InventoryItem.h"

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
// Gives a new item a count of 1 and an empty tag list, so tags can be added to without a null
// check.
void InventoryItem_ctor(samples::InventoryItem* self)
{
    self->count = 1;
    self->tags = quarn_list_new(quarn_list_class(quarn_corlib().stringClass), 0);
}
} // namespace

void DeclareInventoryItem(QuarnImage* image)
{
    using samples::InventoryItem;
    using samples::ItemTag;
    const uint32_t ctorFlags = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;
    // The tags field names its type explicitly, since a bare QuarnList* doesn't say that the
    // elements are strings.
    QuarnClass* item = QuarnDeclareClass<InventoryItem>(image, "", "InventoryItem")
                           .Attribute(quarn_corlib().serializableAttributeClass)
                           .Field("name", &InventoryItem::name)
                           .Field("count", &InventoryItem::count)
                           .Field("weight", &InventoryItem::weight)
                           .Field("stats", &InventoryItem::stats)
                           .Field("color", &InventoryItem::color)
                           .Field("tags", QUARN_OFFSETOF(InventoryItem, tags),
                                  QuarnTypeRefOfClass(quarn_list_class(quarn_corlib().stringClass)))
                           .Field("tag", &InventoryItem::tag)
                           .Method(".ctor", &InventoryItem_ctor, ctorFlags);
    // Follows the item's declaration because it needs that class pointer as its declaring class.
    QuarnDeclareClass<ItemTag>(image, "", "ItemTag")
        .DeclaringClass(item)
        .Flags(kQuarnTypeNestedPublic)
        .Attribute(quarn_corlib().serializableAttributeClass)
        .Field("label", &ItemTag::label)
        .Field("priority", &ItemTag::priority);
}
