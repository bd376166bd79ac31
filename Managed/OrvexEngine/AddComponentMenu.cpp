#include "Managed/OrvexEngine/AddComponentMenu.h"

namespace OrvexEngine
{
QuarnString* AddComponentMenu_get_componentMenu(AddComponentMenu* self)
{
    return self->m_AddComponentMenu;
}

void DeclareAddComponentMenu(QuarnImage* image)
{
    QuarnDeclareClass<AddComponentMenu>(image, "OrvexEngine", "AddComponentMenu")
        .Parent(quarn_corlib().attributeClass)
        .Field("m_AddComponentMenu", &AddComponentMenu::m_AddComponentMenu, kQuarnFieldPrivate)
        .Field("m_Ordering", &AddComponentMenu::m_Ordering, kQuarnFieldPrivate)
        .Method("get_componentMenu", &AddComponentMenu_get_componentMenu);
}
} // namespace OrvexEngine
