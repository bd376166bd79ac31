/*
 * Applies the saved-property lines of a material's description to the material.
 * BuildSampleMaterial passes over lines of other kinds and hands the rest, in order, to ApplyLine,
 * which splits the path into kind and name, parses the value by kind and stores it. Textures are
 * named by reference and become instance IDs through the caller's resolve function. The first bad
 * line stops the work, and what earlier lines stored stays in the material.
 */
#include "Tools/SampleData/SampleMaterials.h"

#include <sstream>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const char* const kKinds[] = {"float", "colour", "texture", "tag"};

/// The kind word and the property name of a line's path, "kind NAME".
bool SplitPath(const std::string& path, std::string& kind, std::string& name)
{
    std::istringstream in(path);
    std::string rest;
    // Needs two words and no third: "float _Cutoff" passes, "float" and "float _A _B" do not.
    return bool(in >> kind >> name) && !(in >> rest);
}

/// Exactly count floats.
bool ReadFloats(std::istringstream& in, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(in >> values[i]))
            return false;
    std::string rest;
    return !(in >> rest);
}

// Stores a value after the whole of it has parsed, so a refused line leaves its own property
// unchanged.
bool ApplyLine(Material& material, const SampleFieldLine& field, int (*resolve)(const std::string&, void*),
               void* user, std::string& reason)
{
    std::string kind, name;
    if (!SplitPath(field.path, kind, name))
    {
        reason = "\"KIND NAME = VALUE\" is expected";
        return false;
    }
    // Tags are stored by name, so they are dealt with before the property ID is looked up.
    if (kind == "tag")
    {
        std::istringstream words(field.value);
        std::string value, rest;
        if (!(words >> value) || (words >> rest))
        {
            reason = "one word is expected";
            return false;
        }
        material.SetTagOverride(name.c_str(), value.c_str());
        return true;
    }
    const int id = GetPropertyIdByName(name.c_str());
    OrvexPropertySheet& saved = material.GetSavedProperties();
    std::istringstream in(field.value);
    if (kind == "float")
    {
        float value = 0;
        if (!ReadFloats(in, &value, 1))
        {
            reason = "one number is expected";
            return false;
        }
        saved.m_Floats[id] = value;
        return true;
    }
    if (kind == "colour")
    {
        float c[4];
        if (!ReadFloats(in, c, 4))
        {
            reason = "four numbers r g b a are expected";
            return false;
        }
        saved.m_Colors[id] = ColorRGBAf(c[0], c[1], c[2], c[3]);
        return true;
    }
    // The caller lets through four kinds and three are done, so this is a texture line.
    std::string reference;
    in >> reference;
    OrvexTexEnv env;
    // A lone "&" names nothing and falls through to the error about the expected form.
    if (reference.size() > 1 && reference[0] == '&')
    {
        const int instanceID = resolve(reference.substr(1), user);
        if (!instanceID)
        {
            reason = "no object is named '" + reference.substr(1) + "'";
            return false;
        }
        env.m_Texture.SetInstanceID(instanceID);
    }
    else if (reference != "none")
    {
        reason = "&NAME or none, then optionally scale x y and offset x y, is expected";
        return false;
    }
    float v[4];
    int count = 0;
    while (count < 4 && in >> v[count])
        ++count;
    std::string rest;
    // The number loop ends with the stream failed, so it is cleared before looking for leftover
    // text; otherwise "&checker wide" would pass with no numbers. Two numbers, as in "&checker 2
    // 2", are refused by the count.
    if ((count != 0 && count != 4) || (in.clear(), in >> rest))
    {
        reason = "scale x y and offset x y are four numbers";
        return false;
    }
    if (count == 4)
    {
        env.m_Scale = Vector2f(v[0], v[1]);
        env.m_Offset = Vector2f(v[2], v[3]);
    }
    // Replaces the whole entry: without the four numbers the scale and offset are those of a new
    // OrvexTexEnv.
    saved.m_TexEnvs[id] = env;
    return true;
}
} // namespace

bool IsSampleMaterialField(const std::string& path)
{
    // Without a space the kind is the whole path, and the size test then refuses it, so "float"
    // alone does not count.
    const std::string kind = path.substr(0, path.find(' '));
    for (const char* known : kKinds)
        if (kind == known && path.size() > kind.size())
            return true;
    return false;
}

bool BuildSampleMaterial(Material& material, const std::vector<SampleFieldLine>& fields,
                         int (*resolve)(const std::string& name, void* user), void* user, std::string& error)
{
    for (const SampleFieldLine& field : fields)
    {
        if (!IsSampleMaterialField(field.path))
            continue;
        std::string reason;
        if (!ApplyLine(material, field, resolve, user, reason))
        {
            error = "line " + std::to_string(field.line) + ": Material." + field.path + ": " + reason;
            return false;
        }
    }
    return true;
}
