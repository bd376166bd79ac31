/*
 * Puts drawables into the render manager that write their names to the caller's log.
 * AddLoggingRenderable creates a manager when there is none and remembers that it did, and
 * RemoveLoggingRenderables undoes both. The log is held by reference, so it has to live until
 * then.
 */
#include "Runtime/Camera/RenderLoops/Tests/RenderableTestSupport.h"

#include <memory>

#include "Runtime/Camera/RenderManager.h"

namespace renderlooptest
{
namespace
{
struct LoggingRenderable : Renderable
{
    LoggingRenderable(const char* n, std::vector<std::string>& l) : name(n), log(l) {}
    int AddAsRenderNode(void*, int) override { return -1; }
    void Render(int) override { log.push_back("Renderable(" + name + ")"); }
    std::string name;
    std::vector<std::string>& log;
};

std::vector<std::unique_ptr<LoggingRenderable>> g_Renderables;
bool g_MadeManager = false;
} // namespace

void CreateRenderManagerForTest() { CreateRenderManager(); }
void DestroyRenderManagerForTest() { DestroyRenderManager(); }
void RenderOffscreenCamerasForTest() { GetRenderManager().RenderOffscreenCameras(); }
void SetCurrentCameraForTest(Camera* camera) { GetRenderManager().SetCurrentCamera(camera); }

void AddLoggingRenderable(int queuePosition, const char* name, std::vector<std::string>& log)
{
    if (!GetRenderManagerPtr())
    {
        CreateRenderManager();
        g_MadeManager = true;
    }
    g_Renderables.push_back(std::make_unique<LoggingRenderable>(name, log));
    GetRenderManager().AddRenderable(queuePosition, *g_Renderables.back());
}

void RemoveLoggingRenderables()
{
    // The manager was given references to these objects, so they leave it before clear() destroys
    // them; a manager that existed beforehand is kept.
    for (auto& renderable : g_Renderables)
        GetRenderManager().RemoveRenderable(*renderable);
    g_Renderables.clear();
    if (g_MadeManager)
        DestroyRenderManager();
    g_MadeManager = false;
}
} // namespace renderlooptest
