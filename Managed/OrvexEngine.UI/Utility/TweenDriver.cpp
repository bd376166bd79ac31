/*
 * Holds the parts of the tween driver that do not depend on the tween type: the missing-host
 * warning and the generic definitions that the closed driver and coroutine classes are inflated
 * from. DeclareTweenDriverDefinitions must run first, because it declares the warning literal and
 * the classes whose slots DeclareTweenDriver reads through the two accessors.
 */
#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"

#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_NoHost("Coroutine container not configured... did you forget to call AttachHost?");
struct TweenDriverDefinitionTag
{
};
struct TweenRoutineDefinitionTag
{
};
} // namespace

namespace detail
{
void WarnTweenWithoutHost()
{
    Debug_LogWarning(s_NoHost.Get());
}
QuarnClass*& TweenDriverDefinition()
{
    return QuarnClassOf<TweenDriverDefinitionTag>;
}
QuarnClass*& TweenRoutineDefinition()
{
    return QuarnClassOf<TweenRoutineDefinitionTag>;
}
} // namespace detail

void DeclareTweenDriverDefinitions(QuarnImage* image)
{
    s_NoHost.Declare();
    // The size is taken from the int instance; the driver holds two pointers and no T, so it fits
    // other tween types too.
    QuarnClass* driver = QuarnDeclareClassRaw(image, "OrvexEngine.UI", "TweenDriver`1",
                                              &QuarnClassOf<TweenDriverDefinitionTag>, kQuarnShapeReference,
                                              sizeof(TweenDriver<int>))
                             .GenericDefinition();
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "<Start>c__Iterator0", &QuarnClassOf<TweenRoutineDefinitionTag>,
                         kQuarnShapeReference, sizeof(QuarnObject))
        .DeclaringClass(driver)
        .Flags(kQuarnTypeSealed)
        .GenericDefinition();
}
} // namespace OrvexEngine::UI
