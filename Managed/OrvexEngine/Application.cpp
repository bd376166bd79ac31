#include "Managed/OrvexEngine/Application.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
void Application_CallLogCallback(QuarnString*, QuarnString*, int32_t, bool) {}

void Application_CaptureScreenshotDefault(QuarnString* filename)
{
    Application_CaptureScreenshot(filename);
}
void Application_CaptureScreenshotSized(QuarnString* filename, int32_t superSize)
{
    Application_CaptureScreenshot(filename, superSize);
}
} // namespace

bool Application_get_isPlaying()
{
    static InternalCallSlot<bool (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_isPlaying()")();
}

bool Application_get_isEditor()
{
    static InternalCallSlot<bool (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_isEditor()")();
}

int32_t Application_get_platform()
{
    static InternalCallSlot<int32_t (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_platform()")();
}

QuarnString* Application_get_persistentDataPath()
{
    static InternalCallSlot<QuarnString* (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_persistentDataPath()")();
}

int32_t Application_get_systemLanguage()
{
    static InternalCallSlot<int32_t (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_systemLanguage()")();
}

void Application_CaptureScreenshot(QuarnString* filename, int32_t superSize)
{
    static InternalCallSlot<void (*)(QuarnString*, int32_t)> s_Call;
    s_Call.Get("OrvexEngine.Application::CaptureScreenshot(System.String,System.Int32)")(filename, superSize);
}

void Application_CaptureScreenshot(QuarnString* filename)
{
    Application_CaptureScreenshot(filename, 0);
}

void Application_OpenURL(QuarnString* url)
{
    static InternalCallSlot<void (*)(QuarnString*)> s_Call;
    s_Call.Get("OrvexEngine.Application::OpenURL(System.String)")(url);
}

void DeclareApplication(QuarnImage* image)
{
    QuarnDeclareClass<Application>(image, "OrvexEngine", "Application")
        .StaticMethod("CallLogCallback", &Application_CallLogCallback)
        .StaticMethod("get_isPlaying", &Application_get_isPlaying)
        .StaticMethod("get_isEditor", &Application_get_isEditor)
        .StaticMethod("get_platform", &Application_get_platform)
        .StaticMethod("get_persistentDataPath", &Application_get_persistentDataPath)
        .StaticMethod("get_systemLanguage", &Application_get_systemLanguage)
        .StaticMethod("CaptureScreenshot", &Application_CaptureScreenshotDefault)
        .StaticMethod("CaptureScreenshot", &Application_CaptureScreenshotSized)
        .StaticMethod("OpenURL", &Application_OpenURL);
}
} // namespace OrvexEngine
