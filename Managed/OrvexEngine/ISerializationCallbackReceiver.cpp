/*
 * Registers an interface with two abstract methods, both returning void and taking no parameters,
 * for the implementing scripts to supply.
 */
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"

namespace OrvexEngine
{
void DeclareISerializationCallbackReceiver(QuarnImage* image)
{
    QuarnDeclareInterface<ISerializationCallbackReceiver>(image, "OrvexEngine",
                                                          "ISerializationCallbackReceiver")
        .Abstract("OnBeforeSerialize", QuarnTypeRefOf<void>(), {})
        .Abstract("OnAfterDeserialize", QuarnTypeRefOf<void>(), {});
}
} // namespace OrvexEngine
