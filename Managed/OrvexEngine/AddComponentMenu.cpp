/*
 * Registers the menu attribute with the runtime and supplies its two constructors, which share one
 * body so that a menu name given without an order gets order 0.
 */
#include "Managed/OrvexEngine/AddComponentMenu.h"

namespace OrvexEngine
{
QuarnString* AddComponentMenu_get_componentMenu(AddComponentMenu* self)
{
    return self->m_AddComponentMenu;
}

namespace
{
void AddComponentMenu_ctorWithOrder(AddComponentMenu* self, QuarnString* menuName, int32_t order)
{
    self->m_AddComponentMenu = menuName;
    self->m_Ordering = order;
}

void AddComponentMenu_ctor(AddComponentMenu* self, QuarnString* menuName)
{
    AddComponentMenu_ctorWithOrder(self, menuName, 0);
}
} // namespace

void DeclareAddComponentMenu(QuarnImage* image)
{
    // Both constructors are registered under the name .ctor, so only their parameter lists tell
    // them apart; m_Ordering has no accessor here.
    QuarnDeclareClass<AddComponentMenu>(image, "OrvexEngine", "AddComponentMenu")
        .Parent(quarn_corlib().attributeClass)
        .Field("m_AddComponentMenu", &AddComponentMenu::m_AddComponentMenu, kQuarnFieldPrivate)
        .Field("m_Ordering", &AddComponentMenu::m_Ordering, kQuarnFieldPrivate)
        .Method(".ctor", &AddComponentMenu_ctor)
        .Method(".ctor", &AddComponentMenu_ctorWithOrder)
        .Method("get_componentMenu", &AddComponentMenu_get_componentMenu);
}
} // namespace OrvexEngine
