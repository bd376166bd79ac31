/*
 * Forwards three static getters to the native side through accessors generated from the macro
 * list, so another getter needs an entry there, a forwarding function and a registration line.
 */
#include "Managed/OrvexEngine/Screen.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_SCREEN_INTERNAL_CALLS(X)                                                                       \
    X(GetWidth, "OrvexEngine.Screen::get_width()", int32_t (*)())                                            \
    X(GetHeight, "OrvexEngine.Screen::get_height()", int32_t (*)())                                          \
    X(GetDpi, "OrvexEngine.Screen::get_dpi()", float (*)())

namespace
{
ORVEX_SCREEN_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

// The first parentheses fetch the bound function pointer and the second call it; no value is kept
// here, so each read asks again.
int32_t Screen_get_width() { return GetWidth()(); }
int32_t Screen_get_height() { return GetHeight()(); }
float Screen_get_dpi() { return GetDpi()(); }

void DeclareScreen(QuarnImage* image)
{
    QuarnDeclareClass<Screen>(image, "OrvexEngine", "Screen")
        .StaticMethod("get_width", &Screen_get_width)
        .StaticMethod("get_height", &Screen_get_height)
        .StaticMethod("get_dpi", &Screen_get_dpi);
}
} // namespace OrvexEngine
