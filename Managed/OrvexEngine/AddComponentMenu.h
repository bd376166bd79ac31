#pragma once
// OrvexEngine.AddComponentMenu: where a component class is listed in the component menu.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AddComponentMenu : QuarnAttribute
{
    QuarnString* m_AddComponentMenu;
    int32_t m_Ordering;
};

QuarnString* AddComponentMenu_get_componentMenu(AddComponentMenu* self);

/// The attribute initialiser of a class listed under Path.
template <const char* Path> void ComponentMenuAt(QuarnObject* attribute)
{
    static_cast<AddComponentMenu*>(attribute)->m_AddComponentMenu = quarn_string_new(Path);
}

void DeclareAddComponentMenu(QuarnImage* image);
} // namespace OrvexEngine
