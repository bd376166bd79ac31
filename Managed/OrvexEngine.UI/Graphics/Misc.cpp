/*
 * Destroys engine objects for the UI code, choosing between the immediate and the deferred destroy
 * by whether the application is playing or is the editor; a null object is ignored.
 */
#include "Managed/OrvexEngine.UI/Graphics/Misc.h"

#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine::UI
{
void Misc_Destroy(Object* object)
{
    if (IsNullObject(object))
        return;
    // Out of play the object is gone on return, so callers must not use it afterwards.
    if (!Application_get_isPlaying())
    {
        Object_DestroyImmediate(object);
        return;
    }
    // Only game objects have a transform to detach; a component or an asset goes straight to the
    // deferred destroy.
    if (quarn_object_is_instance(object, QuarnClassOf<GameObject>))
        Transform_set_parent(GameObject_get_transform(static_cast<GameObject*>(object)), nullptr);
    Object_Destroy(object);
}

void Misc_DestroyImmediate(Object* object)
{
    if (IsNullObject(object))
        return;
    if (Application_get_isEditor())
        Object_DestroyImmediate(object);
    else
        Object_Destroy(object);
}

void DeclareMisc(QuarnImage* image)
{
    struct Misc
    {
    };
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "Misc", &QuarnClassOf<Misc>, kQuarnShapeReference,
                         sizeof(QuarnObject))
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("Destroy", &Misc_Destroy)
        .StaticMethod("DestroyImmediate", &Misc_DestroyImmediate);
}
} // namespace OrvexEngine::UI
