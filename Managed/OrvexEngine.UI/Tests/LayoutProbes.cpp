/*
 * Defines a test component whose layout calls leave a trace, and registers it with the Quarn
 * runtime. The registration binds the interface slots to plain functions: the calculate and apply
 * slots append a line to ReceiverCalls, while the size and priority slots answer from the probe's
 * fields. The horizontal apply also runs a shared hook after its record, which lets a test alter
 * the tree halfway through a rebuild.
 */
#include "Managed/OrvexEngine.UI/Tests/LayoutProbes.h"

#include <string>

#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
namespace UI = OrvexEngine::UI;

// The text is a template argument, so each slot gets a function of its own to register. That needs
// the named arrays below, as a string literal can't be a template argument.
template <const char* What> void Note(LayoutProbe* self)
{
    ReceiverCalls().push_back(std::string(What) + " " + std::to_string(self->id));
}
void ApplyHorizontal(LayoutProbe* self)
{
    ReceiverCalls().push_back("apply h " + std::to_string(self->id));
    if (LayoutProbeApplyHook())
        LayoutProbeApplyHook()(self);
}
constexpr char kCalcH[] = "calc h";
constexpr char kCalcV[] = "calc v";
constexpr char kApplyV[] = "apply v";

template <int I> float Size(LayoutProbe* self)
{
    return self->sizes[I];
}
int32_t Priority(LayoutProbe* self)
{
    return self->priority;
}
void Ctor(LayoutProbe* self)
{
    for (float& s : self->sizes)
        s = -1;
}
} // namespace

std::function<void(LayoutProbe*)>& LayoutProbeApplyHook()
{
    static std::function<void(LayoutProbe*)> s_Hook;
    return s_Hook;
}

void DeclareLayoutProbes(QuarnImage* tests)
{
    QuarnDeclareClass<LayoutProbe>(tests, "Tests", "LayoutProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Interface(QuarnClassOf<UI::ILayoutSizeSource>)
        .Interface(QuarnClassOf<UI::ILayoutDriver>)
        .Field("id", &LayoutProbe::id)
        .Field("priority", &LayoutProbe::priority)
        .Method(".ctor", &Ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("CalculateHorizontalInput", &Note<kCalcH>)
        .Virtual("CalculateVerticalInput", &Note<kCalcV>)
        .Virtual("ApplyHorizontalLayout", &ApplyHorizontal)
        .Virtual("ApplyVerticalLayout", &Note<kApplyV>)
        .Virtual("get_minWidth", &Size<0>)
        .Virtual("get_preferredWidth", &Size<1>)
        .Virtual("get_flexibleWidth", &Size<2>)
        .Virtual("get_minHeight", &Size<3>)
        .Virtual("get_preferredHeight", &Size<4>)
        .Virtual("get_flexibleHeight", &Size<5>)
        .Virtual("get_layoutPriority", &Priority);
}
