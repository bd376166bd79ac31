/*
 * Keeps the managed list of displays that native code rebuilds and announces. The static
 * constructor puts one display on a null pointer into the list, so a main display exists before
 * the first rebuild. Display_RecreateDisplayList replaces the list but does not notify anyone; the
 * callback runs only through the separate Display_FireDisplaysUpdated.
 */
#include "Managed/OrvexEngine/Display.h"

namespace OrvexEngine
{
namespace
{
Display* NewDisplay(void* nativeDisplay)
{
    auto* display = static_cast<Display*>(quarn_object_new(QuarnClassOf<Display>));
    display->nativeDisplay.value = nativeDisplay;
    return display;
}

void Display_ctor(Display* self)
{
    self->nativeDisplay.value = nullptr;
}

void Display_ctorWithPointer(Display* self, QuarnIntPtr nativeDisplay)
{
    self->nativeDisplay = nativeDisplay;
}

void Display_cctor()
{
    // Display_Statics must not be used here: when it is what triggered this constructor, its
    // static local is still being initialised, and entering it again is undefined behaviour.
    DisplayStatics* statics = QuarnStatics<DisplayStatics>(QuarnClassOf<Display>);
    statics->displays = quarn_array_new(QuarnClassOf<Display>, 1);
    statics->displays->Data<Display*>()[0] = NewDisplay(nullptr);
    statics->_mainDisplay = statics->displays->Data<Display*>()[0];
    statics->onDisplaysUpdated = nullptr;
}
} // namespace

DisplayStatics* Display_Statics()
{
    return ReadyStatics<DisplayStatics, Display>();
}

void Display_RecreateDisplayList(QuarnArray* nativeDisplay)
{
    if (!nativeDisplay)
        quarn_throw_null_reference();
    DisplayStatics* statics = Display_Statics();
    const int32_t count = nativeDisplay->length;
    // The old Display objects are not reused. For native pointers p and q the new array holds two
    // new displays, and the one on p becomes the main display.
    statics->displays = quarn_array_new(QuarnClassOf<Display>, count);
    for (int32_t i = 0; i < count; ++i)
        statics->displays->Data<Display*>()[i] = NewDisplay(nativeDisplay->Data<void*>()[i]);
    // Raised before element 0 is read, so _mainDisplay keeps its earlier display while the array
    // is already the empty one.
    if (count == 0)
        quarn_raise_exception(quarn_index_out_of_range_exception());
    statics->_mainDisplay = statics->displays->Data<Display*>()[0];
}

void Display_FireDisplaysUpdated()
{
    FireEngineCallback(Display_Statics()->onDisplaysUpdated);
}

void DeclareDisplay(QuarnImage* image)
{
    QuarnClassBuilder display = QuarnDeclareClass<Display>(image, "OrvexEngine", "Display");
    DeclareEngineCallback<DisplaysUpdatedTag>(image, display, "OrvexEngine", "DisplaysUpdatedDelegate");
    display.Flags(kQuarnTypeSealed)
        .Field("nativeDisplay", &Display::nativeDisplay, kQuarnFieldPrivate)
        .StaticField("displays", &DisplayStatics::displays)
        .StaticField("_mainDisplay", &DisplayStatics::_mainDisplay, kQuarnFieldPrivate)
        .StaticField("onDisplaysUpdated", &DisplayStatics::onDisplaysUpdated, kQuarnFieldPrivate)
        .StaticConstructor(&Display_cctor)
        .Method(".ctor", &Display_ctor, kQuarnMethodPrivate)
        .Method(".ctor", &Display_ctorWithPointer, kQuarnMethodPrivate)
        .StaticMethod("FireDisplaysUpdated", &Display_FireDisplaysUpdated)
        .StaticMethod("RecreateDisplayList", &Display_RecreateDisplayList);
}
} // namespace OrvexEngine
