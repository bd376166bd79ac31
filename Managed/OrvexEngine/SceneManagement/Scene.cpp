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

void DeclareScene(QuarnImage* image)
{
    QuarnDeclareValueType<Scene>(image, "OrvexEngine.SceneManagement", "Scene")
        .Field("m_Handle", &Scene::m_Handle, kQuarnFieldPrivate)
        .Method("get_name", &Scene_get_name)
        .Method("get_handle", &Scene_get_handle);
}
} // namespace OrvexEngine::SceneManagement
