/*
 * Answers the script side's Application calls, mostly by forwarding to the engine and converting
 * strings on the way. Two calls do more: a screenshot name is checked before it is joined to the
 * documents folder, and the persistent data path is returned only once its folder is known to
 * exist.
 */
#include "Runtime/Player/ApplicationBindings.h"

#include <string>
#include <system_error>
#include <filesystem>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Platform/iOS/OpenURL.h"
#include "Runtime/Platform/iOS/SystemInfo.h"
#include "Runtime/Player/Screenshot.h"

namespace
{
/// A name that would leave the documents folder once joined to it.
bool LeavesDocumentsFolder(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return true;
    // Compares whole components between slashes: "a/../b" is caught at its second one, while
    // "a..b" passes as an ordinary name.
    size_t start = 0;
    while (start <= name.size())
    {
        // After the last slash find returns npos, which min turns into the end of the name, so the
        // last component is tested too.
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

std::string GetPersistentDataPath()
{
    const EngineString documents = GetUserDocumentsPath();
    if (documents.empty())
        return std::string();
    std::error_code error;
    const std::filesystem::path path(documents.c_str());
    if (std::filesystem::is_directory(path, error))
        return documents.c_str();
    // The error code overloads report failure without throwing. The result of the creation is not
    // read: the directory test below decides, so a folder that appeared in the meantime counts as
    // success.
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error) ? std::string(documents.c_str()) : std::string();
}

bool Application_Get_Custom_PropIsPlaying()
{
    return IsPlaying();
}

bool Application_Get_Custom_PropIsEditor()
{
    return false;
}

int32_t Application_Get_Custom_PropPlatform()
{
    return GetRuntimePlatform();
}

void Application_CUSTOM_CaptureScreenshot(ScriptingStringArg filename, int32_t superSize)
{
    const std::string name = filename.ToUTF8();
    // Checked before the join, while an absolute name can still be told from a relative one.
    if (LeavesDocumentsFolder(name))
    {
        ErrorString(FormatString("CaptureScreenshot: '%s' is outside the documents folder", name.c_str()).c_str());
        return;
    }
    RequestScreenshot(JoinPath(GetUserDocumentsPath().c_str(), name).c_str(), superSize);
}

ScriptingStringPtr Application_Get_Custom_PropPersistentDataPath()
{
    const std::string path = GetPersistentDataPath();
    return NewScriptingStringFromUTF8Length(path.data(), int32_t(path.size()));
}

void Application_CUSTOM_OpenURL(ScriptingStringArg url)
{
    OpenURL(url.ToUTF8().c_str());
}

int32_t Application_Get_Custom_PropSystemLanguage()
{
    return GetSystemLanguage();
}
