/*
 * Chooses a sub-shader index by tag: the wanted value comes from the caller or the object's active
 * sub-shader, and the first match wins.
 */
#include "Runtime/Camera/ReplacementShader.h"

#include "Runtime/Shaders/LumericShader.h"

int32_t FindReplacementSubShader(const Lumeric::ParsedShader& shader, const Lumeric::ParsedShader* replacement,
                                 int32_t tagId, int32_t tagValue)
{
    if (!replacement)
        return shader.activeSubShader;
    if (tagId < 0)
        return 0;
    if (tagValue < 0)
    {
        // The unsigned cast makes a negative index huge, so one comparison rejects both ends.
        const size_t active = size_t(shader.activeSubShader);
        if (active >= shader.subShaders.size())
            return -1;
        tagValue = shader.subShaders[active]->GetTag(tagId);
        if (tagValue < 0)
            return -1;
    }
    for (size_t i = 0; i < replacement->subShaders.size(); ++i)
        if (replacement->subShaders[i]->GetTag(tagId) == tagValue)
            return int32_t(i);
    return -1;
}
