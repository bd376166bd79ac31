#pragma once
// Every GL context has its own framebuffer objects and vertex array object; the device
// keeps them per context here and switches them when the current context changes.
#include <map>

#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

class ApiLayerGLES;
class FramebufferCacheGLES;

struct ContextDataGLES
{
    /// The context's framebuffers; filled by the framebuffer cache when it exists.
    FramebufferCacheGLES* framebufferCache = nullptr;
    /// What the context draws into when no render target is bound.
    GLuint defaultFramebuffer = 0;
    /// 0 when vertex array objects are not supported.
    GLuint vertexArray = 0;
};

class ContextCacheGLES
{
public:
    /// Key 1 stands for the main context: the first one ever registered.
    static constexpr uintptr_t kMainContextKey = 1;

    ContextCacheGLES() = default;
    ~ContextCacheGLES();
    ContextCacheGLES(const ContextCacheGLES&) = delete;
    ContextCacheGLES& operator=(const ContextCacheGLES&) = delete;

    /// Selects (creating on first sight) the context's record, then invalidates the state.
    void MakeContextCurrent(ApiLayerGLES& api, const void* context);
    /// The current record's vertex array object, made anew when the driver lost it.
    GLuint ContextVertexArray(ApiLayerGLES& api);
    /// Forgets the current context after a context loss; the main record stays.
    void OnContextLost(ApiLayerGLES& api);
    /// Deletes every record and its vertex array object.
    void Destroy(ApiLayerGLES& api);

    ContextDataGLES* Current() const { return m_Current; }
    ContextDataGLES* Main() const { return m_Main; }
    size_t Count() const { return m_Contexts.size(); }
    template <typename F>
    void ForEach(F f) const
    {
        for (const auto& entry : m_Contexts)
            f(*entry.second);
    }

private:
    std::map<const void*, ContextDataGLES*> m_Contexts;
    const void* m_CurrentKey = nullptr;
    ContextDataGLES* m_Current = nullptr;
    const void* m_MainKey = nullptr;
    ContextDataGLES* m_Main = nullptr;
};
