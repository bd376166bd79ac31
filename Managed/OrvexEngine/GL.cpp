/*
 * Lets managed code read and set the inverted culling flag by passing each access straight to an
 * engine internal call, so no copy of the flag lives here. An accessor first yields the function
 * pointer, hence the doubled call parentheses.
 */
#include "Managed/OrvexEngine/GL.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GL_INTERNAL_CALLS(X)                                                                           \
    X(GetInvertCulling, "OrvexEngine.GL::get_invertCulling()", bool (*)())                                   \
    X(SetInvertCulling, "OrvexEngine.GL::set_invertCulling(System.Boolean)", void (*)(bool))

namespace
{
ORVEX_GL_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

bool GL_get_invertCulling() { return GetInvertCulling()(); }
void GL_set_invertCulling(bool value) { SetInvertCulling()(value); }

void DeclareGL(QuarnImage* image)
{
    QuarnDeclareClass<GL>(image, "OrvexEngine", "GL")
        .StaticMethod("get_invertCulling", &GL_get_invertCulling)
        .StaticMethod("set_invertCulling", &GL_set_invertCulling);
}
} // namespace OrvexEngine
