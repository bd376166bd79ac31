/*
 * Passes script text to the engine's log, turning native text into a runtime string first where
 * needed.
 */
#include "samples/Scripts/SampleScriptLog.h"

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"

void LogFromSampleScript(QuarnString* text)
{
    OrvexEngine::Debug_Log(text);
}

void LogFromSampleScript(const char* composedText)
{
    OrvexEngine::Debug_Log(quarn_string_new(composedText));
}

std::string GameObjectNameOf(OrvexEngine::Component* script)
{
    char* name = quarn_string_to_utf8(OrvexEngine::Object_get_name(OrvexEngine::Component_get_gameObject(script)));
    // The name is copied before its buffer is freed; a null name becomes empty text.
    std::string text = name ? name : "";
    quarn_free(name);
    return text;
}
