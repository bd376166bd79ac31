/*
 * Gives scripts a scene's name, handle, hash and equality, resting on the one integer handle; only
 * the name asks the native side, while the others read the field.
 */
#include "Managed/OrvexEngine/SceneManagement/Scene.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine::SceneManagement
{
QuarnString* Scene_get_name(Scene* self)
{
    static InternalCallSlot<QuarnString* (*)(int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.SceneManagement.Scene::GetNameInternal")(self->m_Handle);
}

int32_t Scene_get_handle(Scene* self)
{
    return self->m_Handle;
}

int32_t Scene_GetHashCode(Scene* self)
{
    return self->m_Handle;
}

bool Scene_Equals(Scene* self, QuarnObject* other)
{
    // The class test has to come before the unboxing, whose result is cast unchecked; null and a
    // boxed value of another type compare unequal.
    if (!other || quarn_object_class(other) != QuarnClassOf<Scene>)
        return false;
    return static_cast<Scene*>(quarn_object_unbox(other))->m_Handle == self->m_Handle;
}

void DeclareScene(QuarnImage* image)
{
    QuarnDeclareValueType<Scene>(image, "OrvexEngine.SceneManagement", "Scene")
        .Field("m_Handle", &Scene::m_Handle, kQuarnFieldPrivate)
        .Method("get_name", &Scene_get_name)
        .Method("get_handle", &Scene_get_handle)
        .Virtual("GetHashCode", &Scene_GetHashCode)
        .Virtual("Equals", &Scene_Equals);
}
} // namespace OrvexEngine::SceneManagement
