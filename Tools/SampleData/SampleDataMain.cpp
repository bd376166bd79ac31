// orvex-sample-data: builds a player Data folder from a sample description (usage below).
// Objects of classes this engine does not register yet are left out and listed, one class
// per line, in MISSING_LIST; the layout options serve the fuzz seeds, written in every layout.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Classes/PlayerAssemblies.h"
#include "Managed/Game/GameLiterals.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCompression.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/LightProbeFixture/LightProbeFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Tools/SampleData/FieldValues.h"
#include "Tools/SampleData/SampleAssetBundles.h"
#include "Tools/SampleData/SampleAudioClips.h"
#include "Tools/SampleData/SampleAvatars.h"
#include "Tools/SampleData/SampleClips.h"
#include "Tools/SampleData/SampleControllers.h"
#include "Tools/SampleData/SampleDescription.h"
#include "Tools/SampleData/SampleFonts.h"
#include "Tools/SampleData/SampleMaterials.h"
#include "Tools/SampleData/SampleMeshes.h"
#include "Tools/SampleData/SampleNavMesh.h"
#include "Tools/SampleData/SampleTextures.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Tools/SampleData/SampleInputAxes.h"
#include "Tools/ShaderBuilder/ShaderGLCheck.h"
#include "Tools/ToolCommandLine.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
// One engine object with the description it came from. file and description point into
// BuildDataFolder's list of parsed files, which must not change while these live; comparing file
// pointers is how the objects of one file are told apart.
struct MadeObject
{
    const SampleFileDescription* file;
    const SampleObjectDescription* description;
    Object* object;
    /// A shader built from its "source" line, written in place of the object's own form.
    std::shared_ptr<BuiltShader> shader;
};

// Every named object's instance ID, filled before any field is set, so a reference may point
// forward to an object described later. A name used twice keeps the last object.
std::map<std::string, int> g_Names;
/// The description's tags, once its TagManager is built: GameObjects may name their tag.
const TagManager* g_Tags = nullptr;

// The resolver handed to the field setter and to the builders that take names. An unknown name
// gives 0, the ID of no object; the second argument is there only to fit the callback type.
int ResolveName(const std::string& name, void*)
{
    auto it = g_Names.find(name);
    return it == g_Names.end() ? 0 : it->second;
}

// The object's bytes as its own transfer writes them. ApplyStoredFields edits these by field name
// and gives them back through ReadInMemoryForm, so both must use the same streamed form.
std::vector<uint8_t> WriteInMemoryForm(Object& object)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter sink(buffer);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    object.SerializeWith(writer);
    // The cached writer may still hold bytes of its own; finishing it puts them in the buffer
    // before the copy.
    writer.GetCachedWriter().Finish();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The inverse of WriteInMemoryForm: the object reads its whole stored form from the bytes, so
// fields the description did not touch come back with the values they were written with.
void ReadInMemoryForm(Object& object, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedBinaryReader reader;
    reader.GetCachedReader().Attach(&source, 0, buffer.size());
    object.SerializeWith(reader);
    reader.GetCachedReader().Detach();
}

/// A script component takes its script first, so that its layout holds the script's fields.
void SetScriptFirst(const MadeObject& made)
{
    // Does nothing for other classes, so it can be called on any object. It can run twice for a
    // script component: once for all of them before any is filled, and again from
    // ApplyStoredFields when there are stored lines.
    if (!made.object->IsDerivedFrom(ClassID(MonoBehaviour)))
        return;
    for (const SampleFieldLine& field : made.description->fields)
        if (field.path == "m_Script" && field.value.size() > 1 && field.value[0] == '&')
            static_cast<MonoBehaviour*>(made.object)->SetScript(ResolveName(field.value.substr(1), nullptr), nullptr);
}

// The description's stored fields (a mesh's geometry lines, a texture's picture lines and a
// material's saved-property lines aside), set in the layout the class's own transfer writes
// and read back through that transfer.
bool IsSampleLightProbesField(const std::string& path);

/// "sprite = &TEXTURE PIXELS_PER_UNIT LEFT BOTTOM RIGHT TOP": a full-rect sprite over the
/// whole of a texture described earlier in the file, pivot at its centre.
bool BuildSampleSprite(Sprite& sprite, const SampleFileDescription& file, const std::vector<SampleFieldLine>& fields)
{
    for (const SampleFieldLine& field : fields)
    {
        if (field.path != "sprite")
            continue;
        std::istringstream in(field.value);
        std::string name;
        float pixelsPerUnit = 0;
        Vector4f border;
        in >> name >> pixelsPerUnit >> border.x >> border.y >> border.z >> border.w;
        // The reference must start with & and name a Texture2D; anything else leaves texture null
        // and is reported below.
        Object* named = name.size() > 1 && name[0] == '&' ? Object::IDToPointer(ResolveName(name.substr(1), nullptr))
                                                          : nullptr;
        auto* texture = named && named->IsDerivedFrom(ClassID(Texture2D)) ? static_cast<Texture2D*>(named) : nullptr;
        // The negated comparison refuses zero, a negative size and NaN alike, and in.fail() covers
        // a missing or unreadable number.
        if (in.fail() || !texture || !(pixelsPerUnit > 0))
        {
            std::fprintf(stderr, "%s:%d: a sprite needs &texture, pixels per unit and four border widths\n",
                         file.name.c_str(), field.line);
            return false;
        }
        // The rectangle is read from the texture itself, 64 by 32 pixels giving Rectf(0, 0, 64,
        // 32), so the texture's picture must have been built by now; that is why it has to come
        // earlier in the description.
        sprite.Initialize(texture, Rectf(0, 0, float(texture->GetDataWidth()), float(texture->GetDataHeight())),
                          Vector2f(0.5f, 0.5f), pixelsPerUnit, 1, kSpriteMeshTypeFullRect, border, false, nullptr);
        return true;
    }
    std::fprintf(stderr, "%s: a sprite without a sprite line\n", file.name.c_str());
    return false;
}

// Sets the lines that are plain stored fields. The flags name the class whose own lines are to be
// left out for its builder. The rest are written into the object's serialized bytes by field path
// and read back in one go, so a field the class transfers can be set without code for it here.
bool ApplyStoredFields(const MadeObject& made, bool isMesh, bool isTexture, bool isMaterial, bool isProbes = false,
                       bool isFont = false)
{
    std::vector<const SampleFieldLine*> stored;
    for (const SampleFieldLine& field : made.description->fields)
        if (!(isMesh && IsSampleMeshField(field.path)) && !(isTexture && IsSampleTextureField(field.path)) &&
            !(isMaterial && IsSampleMaterialField(field.path)) && !(isProbes && IsSampleLightProbesField(field.path)) &&
            !(isFont && IsSampleFontField(field.path)))
            stored.push_back(&field);
    // With nothing to set, the round trip through bytes is skipped altogether.
    if (stored.empty())
        return true;
    // Before the type tree and the bytes are made: a script adds its fields to the component's
    // layout, and both must describe that same layout.
    SetScriptFirst(made);
    TypeTree tree;
    BuildTypeTreeOfObject(*made.object, tree, 0);
    const std::vector<uint8_t> bytes = WriteInMemoryForm(*made.object);
    FieldValues values(tree);
    // Parse lays the tree over the bytes; a mismatch means the class's transfer and its type tree
    // disagree, and no field could be placed reliably.
    if (!values.Parse(bytes.data(), bytes.size()))
    {
        std::fprintf(stderr, "%s: the stored form of %s does not follow its type tree\n", made.file->name.c_str(),
                     made.description->className.c_str());
        return false;
    }
    const bool isGameObject = made.object->IsDerivedFrom(ClassID(GameObject));
    for (const SampleFieldLine* field : stored)
    {
        std::string error;
        std::string value = field->value;
        // "m_Tag = Water": the tag's number from the description's TagManager.
        if (isGameObject && field->path == "m_Tag" && !value.empty() && !std::isdigit(static_cast<unsigned char>(value[0])))
        {
            // A value that starts with a digit is taken as the number itself and skips this
            // lookup. Without a TagManager the result is -1 as for an unknown tag, and the message
            // says which it was.
            const int tag = g_Tags ? g_Tags->StringToTag(value) : -1;
            if (tag < 0)
            {
                std::fprintf(stderr, "line %d: GameObject.m_Tag: no tag is named '%s'%s\n", field->line, value.c_str(),
                             g_Tags ? "" : " (the description has no TagManager before it)");
                return false;
            }
            value = std::to_string(tag);
        }
        if (!values.Set(field->path, value, &ResolveName, nullptr, error))
        {
            std::fprintf(stderr, "line %d: %s.%s: %s\n", field->line, made.description->className.c_str(),
                         field->path.c_str(), error.c_str());
            return false;
        }
    }
    // The fields reach the object only here, so a refused line returns before any of them is
    // applied.
    ReadInMemoryForm(*made.object, values.Write());
    // A script's class is looked up once its names are read, as after a load.
    if (made.object->IsDerivedFrom(ClassID(MonoScript)))
        static_cast<MonoScript*>(made.object)->RebuildCache();
    return true;
}

bool ReadText(const char* path, std::string& out);

/// The audio clips' samples, packed into one bank once every field is set; their reference
/// files go to this folder when one is given.
std::vector<SampleAudio> g_SampleAudio;
std::string g_AudioReferenceFolder;

/// Whether built shaders are compiled and linked on GL as well.
bool g_CheckShadersOnGL = false;

// A shader's one line names its authored source, relative to the description's folder.
bool BuildShaderObject(MadeObject& made, const std::string& descriptionFolder)
{
    const std::vector<SampleFieldLine>& fields = made.description->fields;
    if (fields.size() != 1 || fields[0].path != "source")
    {
        std::fprintf(stderr, "%s: a Shader takes one line, source = FILE\n", made.file->name.c_str());
        return false;
    }
    // Joined without a separator, so the folder must be empty or end in a slash.
    const std::string path = descriptionFolder + fields[0].value;
    std::string text, error;
    if (!ReadText(path.c_str(), text))
    {
        std::fprintf(stderr, "line %d: cannot read '%s'\n", fields[0].line, path.c_str());
        return false;
    }
    // From here on a non-null shader marks the object as built from source for LinkBuiltShaders
    // and for the file writer.
    made.shader = std::make_shared<BuiltShader>();
    // The GL check needs the built shader and runs only if the build succeeded.
    if (!BuildShaderFromSource(text, path, *made.shader, error) ||
        (g_CheckShadersOnGL && !CheckShaderOnGL(*made.shader, path, error)))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// Bakes from the objects of the same file, the NavMeshData itself included in the list. Those
// objects must already have their fields, so this is called after the others are filled.
// NavMeshData never passes through ApplyFields, which is why its name is set here by hand.
bool BakeNavMeshObject(MadeObject& made, const std::vector<MadeObject>& all)
{
    std::vector<Object*> sameFile;
    for (const MadeObject& other : all)
        if (other.file == made.file)
            sameFile.push_back(other.object);
    NavMeshData& data = *static_cast<NavMeshData*>(made.object);
    for (const SampleFieldLine& field : made.description->fields)
        if (field.path == "m_Name")
            data.SetName(field.value.c_str());
    std::string error;
    if (!BakeSampleNavMesh(data, made.description->fields, sameFile, error))
    {
        std::fprintf(stderr, "%s: %s\n", made.file->name.c_str(), error.c_str());
        return false;
    }
    return true;
}

/// A LightProbes object's lines: "tetrahedron = CX CY CZ SIZE" places four probes at the
/// centre ± SIZE on alternate corners of a cube, "colour = R G B" lights them all with one
/// constant colour.
bool IsSampleLightProbesField(const std::string& path)
{
    return path == "tetrahedron" || path == "colour";
}

// The tetrahedron line is required; the colour line is not and defaults to 1 1 1. Lines are read
// into locals first and the probes are built once at the end, so the order of the two does not
// matter and a repeated line overrides the earlier one.
bool BuildSampleLightProbes(LightProbes& probes, const std::vector<SampleFieldLine>& fields)
{
    float centre[3] = {0, 0, 0}, size = 1.0f, colour[3] = {1, 1, 1};
    bool placed = false;
    for (const SampleFieldLine& field : fields)
    {
        // A line with fewer than four readable numbers sets placed to false, which is reported
        // after the loop.
        if (field.path == "tetrahedron")
            placed = std::sscanf(field.value.c_str(), "%f %f %f %f", &centre[0], &centre[1], &centre[2], &size) == 4;
        else if (field.path == "colour" &&
                 std::sscanf(field.value.c_str(), "%f %f %f", &colour[0], &colour[1], &colour[2]) != 3)
        {
            std::fprintf(stderr, "line %d: colour = R G B\n", field.line);
            return false;
        }
    }
    if (!placed)
    {
        std::fprintf(stderr, "a LightProbes object takes tetrahedron = CX CY CZ SIZE\n");
        return false;
    }
    const Vector3f c(centre[0], centre[1], centre[2]);
    // Every second corner of the cube, which makes all six edges equally long. Centre 0 1 0 with
    // size 2 puts the corners at (2, 3, 2), (2, -1, -2), (-2, 3, -2) and (-2, -1, 2).
    const Vector3f corners[4] = {c + size * Vector3f(1, 1, 1), c + size * Vector3f(1, -1, -1),
                                 c + size * Vector3f(-1, 1, -1), c + size * Vector3f(-1, -1, 1)};
    SphericalHarmonicsL2 sh[4];
    for (SphericalHarmonicsL2& probe : sh)
        probe = ConstantColorProbe(colour[0], colour[1], colour[2]);
    return BuildTetrahedronLightProbes(probes, corners, sh);
}

/// Sets the stored fields only: the lines `built` accepts are for the object's own builder.
bool ApplyStoredFieldsBut(const MadeObject& made, bool (*built)(const std::string& path))
{
    // Works on a copy, because the caller still needs the full list of lines for the builder. The
    // copy lives only for this call, and so does the MadeObject that points to it.
    SampleObjectDescription storedOnly = *made.description;
    std::erase_if(storedOnly.fields, [built](const SampleFieldLine& f) { return built(f.path); });
    MadeObject stored = made;
    stored.description = &storedOnly;
    return ApplyStoredFields(stored, false, false, false);
}

// Chooses by class how an object's lines are applied. Where a class has a builder, the stored
// fields are set first and the builder runs second, because a builder may go by stored values: a
// clip's m_Legacy decides whether it is baked. False stops the whole build.
bool ApplyFields(const MadeObject& made, const std::string& descriptionFolder)
{
    if (made.object->IsDerivedFrom(ClassID(LightProbes)))
        return ApplyStoredFields(made, false, false, false, true) &&
               BuildSampleLightProbes(*static_cast<LightProbes*>(made.object), made.description->fields);
    if (made.object->IsDerivedFrom(ClassID(AnimationClip)))
    {
        // The curve and event lines build the clip; the others are its stored fields.
        std::string error;
        if (ApplyStoredFieldsBut(made, &IsSampleClipField) &&
            BuildSampleClip(*static_cast<AnimationClip*>(made.object), made.description->fields, error))
            return true;
        // error is empty when the stored fields failed, since ApplyStoredFields has printed its
        // own message; only a builder's reason is printed here. The avatar, controller, audio,
        // bundle and font branches do the same.
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (made.object->IsDerivedFrom(ClassID(Avatar)))
    {
        // The node lines build the avatar through the builder; m_Name is stored.
        std::string error;
        if (ApplyStoredFieldsBut(made, &IsSampleAvatarField) &&
            BuildSampleAvatar(*static_cast<Avatar*>(made.object), made.description->fields, error))
            return true;
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (made.object->IsDerivedFrom(ClassID(AnimatorController)))
    {
        // The controller lines build the constant through the builder; m_Name is stored.
        std::string error;
        if (ApplyStoredFieldsBut(made, &IsSampleControllerField) &&
            BuildSampleController(*static_cast<AnimatorController*>(made.object), made.description->fields,
                                  &ResolveName, nullptr, error))
            return true;
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (made.object->IsDerivedFrom(ClassID(Sprite)))
    {
        return ApplyStoredFieldsBut(made, [](const std::string& path) { return path == "sprite"; }) &&
               BuildSampleSprite(*static_cast<Sprite*>(made.object), *made.file, made.description->fields);
    }
    if (made.object->IsDerivedFrom(ClassID(AudioClip)))
    {
        std::string error;
        SampleAudio audio;
        if (ApplyStoredFieldsBut(made, &IsSampleAudioClipField) &&
            BuildSampleAudioClip(*static_cast<AudioClip*>(made.object), made.description->fields, descriptionFolder,
                                 audio, error))
        {
            g_SampleAudio.push_back(std::move(audio));
            return true;
        }
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (made.object->IsDerivedFrom(ClassID(AssetBundle)))
    {
        std::string error;
        if (ApplyStoredFieldsBut(made, &IsSampleAssetBundleEntry) &&
            BuildSampleAssetBundle(*static_cast<AssetBundle*>(made.object), made.description->fields,
                                   [](const std::string& name) { return ResolveName(name, nullptr); }, error))
            return true;
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (made.object->IsDerivedFrom(ClassID(Font)))
    {
        std::string error;
        if (ApplyStoredFields(made, false, false, false, false, true) &&
            BuildSampleFont(*static_cast<Font*>(made.object), made.description->fields, error))
            return true;
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // A mesh's geometry lines go through the editing operations once its stored fields are
    // set: a compression level set first would otherwise drop the raw geometry on the way.
    // A texture's picture likewise: its size and pixels are not stored fields to set by name.
    const bool isMesh = made.object->IsDerivedFrom(ClassID(Mesh));
    const bool isTexture = made.object->IsDerivedFrom(ClassID(Texture2D));
    const bool isMaterial = made.object->IsDerivedFrom(ClassID(Material));
    if (!ApplyStoredFields(made, isMesh, isTexture, isMaterial))
        return false;
    if (!isMesh && !isTexture && !isMaterial)
        return true;
    std::string error;
    const std::vector<SampleFieldLine>& fields = made.description->fields;
    // The last case is a material by the test above. Textures get the folder their picture files
    // are named from, materials the name lookup for the objects they refer to.
    const bool built =
        isMesh      ? BuildSampleMesh(*static_cast<Mesh*>(made.object), fields, error)
        : isTexture ? BuildSampleTexture(*static_cast<Texture2D*>(made.object), fields, error, descriptionFolder)
                    : BuildSampleMaterial(*static_cast<Material*>(made.object), fields, &ResolveName, nullptr, error);
    if (!built)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// Makes a default object of the named class. Null means the class is unknown or has no registered
// type, which BuildDataFolder counts as missing and PrintFields reports; StartObjectModel must
// have run before.
Object* MakeObject(const std::string& className)
{
    const ClassIDType classID = Object::StringToClassID(className.c_str());
    if (classID < 0 || !Object::GetClassRTTI(classID))
        return nullptr;
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    // Reset gives the object its defaults, so fields the description leaves out hold those.
    if (object)
        object->Reset();
    return object;
}

bool ReadText(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// The engine API class named after the native class or its nearest ancestor: without one, a
// script field referring to an asset would read back as null and be written so.
ScriptingClassPtr EngineClassForClassID(int32_t classID)
{
    // Climbs from the class to its ancestors and stops at the first that has a scripting class.
    // Class 0 ends the climb by setting id to -1, so its superclass is never asked for.
    for (int id = classID; id >= 0; id = id == 0 ? -1 : Object::GetSuperClassID(id))
        if (ScriptingClassPtr klass = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", Object::ClassIDToString(id)))
            return klass;
    return nullptr;
}

// Brings up class registration and scripting. Each mode of the tool calls it once before its first
// MakeObject, which finds only registered classes.
void StartObjectModel()
{
    ExecuteInitCallbacks();
    RunClassRegistrationList();
    RegisterAllClasses();
    // Modules lend the serializer what their script types need (the GUI style's storage).
    RunModuleRegistrationList();
    // Script components carry their script's fields: the tool declares the player's
    // assemblies, as the player does.
    quarn_init("Quarn Root Domain");
    // Script constructors may reach the engine (a layout group makes its padding record).
    RunInternalCallRegistrationList();
    // The assemblies are registered after the domain is made above, and before their images are
    // collected for the class lookup.
    for (QuarnAssemblyRegistration registration : kPlayerAssemblies)
        registration();
    SetScriptingAssemblyImages(
        {GetOrvexEngineImage(), GetOrvexEngineUIImage(), GetGameImage(), GetSampleScriptsImage()});
    InstallScriptingObjectHooks();
    SetScriptingClassForClassIDFunction(&EngineClassForClassID);
}

int PrintFields(const char* className)
{
    StartObjectModel();
    Object* object = MakeObject(className);
    if (!object)
    {
        std::fprintf(stderr, "no registered class '%s'\n", className);
        return 1;
    }
    // The listing comes from the same kind of tree that ApplyStoredFields sets fields through, so
    // the printed names are the ones it accepts.
    TypeTree tree;
    BuildTypeTreeOfObject(*object, tree, 0);
    std::fputs(FieldValues::Describe(tree).c_str(), stdout);
    if (object->IsDerivedFrom(ClassID(AnimatorController)))
        std::printf("controller lines:\n%s", kSampleControllerLines);
    if (object->IsDerivedFrom(ClassID(Avatar)))
        std::printf("avatar lines:\n%s", kSampleAvatarLines);
    return 0;
}

// A built shader's dependencies are the built shaders its lines name; a script mapper
// without fields lists every built shader under its name.
bool LinkBuiltShaders(std::vector<MadeObject>& made)
{
    // All shaders are gathered before any dependency is looked up, so a shader may depend on one
    // described after it.
    std::map<std::string, int> shaders;
    for (const MadeObject& object : made)
        if (object.shader)
            shaders[object.shader->shaderName] = object.object->GetInstanceID();
    for (MadeObject& object : made)
    {
        if (object.shader)
            for (const std::string& name : object.shader->dependencyNames)
            {
                auto found = shaders.find(name);
                if (found == shaders.end())
                {
                    std::fprintf(stderr, "%s: no built shader is named '%s'\n", object.shader->shaderName.c_str(),
                                 name.c_str());
                    return false;
                }
                // A dependency named several times is added once.
                std::vector<int32_t>& dependencies = object.shader->asset.dependencies;
                if (std::find(dependencies.begin(), dependencies.end(), found->second) == dependencies.end())
                    dependencies.push_back(found->second);
            }
        // A mapper with lines of its own keeps what they set. The map hands the shaders over
        // sorted by name, whatever their order in the description.
        if (object.object->IsDerivedFrom(ClassID(ScriptMapper)) && object.description->fields.empty())
            for (const auto& shader : shaders)
            {
                PPtr<Shader> reference;
                reference.SetInstanceID(shader.second);
                static_cast<ScriptMapper*>(object.object)->GetShaders().Add(reference, shader.first.c_str());
            }
    }
    return true;
}

// Other files name the built-in resource files by the paths the player remaps.
std::string ExternalPathOf(const std::string& fileName)
{
    // "orvex default resources" becomes "library/orvex default resources", and the extra file's
    // folder changes to lower case; any other name passes unchanged.
    if (fileName == "orvex default resources")
        return "library/" + fileName;
    if (fileName == "Resources/orvex_builtin_extra")
        return "resources/orvex_builtin_extra";
    return fileName;
}

// The build from description to written files. Its steps depend on each other: all objects are
// made and named, then filled in the order tags, plain objects, scripts, then linked, baked and
// streamed, and only then written, because the writer stores the objects as they stand. A failure
// ends the build with 1, and files written before it stay.
int BuildDataFolder(const char* descriptionPath, const std::string& dataFolder, const char* missingListPath,
                    const SerializedFileWriterOptions& layout)
{
    std::string text, error;
    std::vector<SampleFileDescription> files;
    if (!ReadText(descriptionPath, text))
    {
        std::fprintf(stderr, "cannot read '%s'\n", descriptionPath);
        return 1;
    }
    const std::string descriptionText = descriptionPath;
    const size_t slash = descriptionText.rfind('/');
    SampleDescriptionSources sources;
    // The slash stays on the folder: "data/sample.txt" gives "data/", and a bare file name gives
    // an empty folder.
    sources.folder = slash == std::string::npos ? "" : descriptionText.substr(0, slash + 1);
    sources.read = [](const std::string& path, std::string& out) { return ReadText(path.c_str(), out); };
    // The game's literals, from the table its scripts read.
    sources.literal = [](const std::string& name) { return GameLiterals::Find(name); };
    if (!ParseSampleDescription(text, files, error, sources))
    {
        std::fprintf(stderr, "%s: %s\n", descriptionPath, error.c_str());
        return 1;
    }
    StartObjectModel();

    std::vector<MadeObject> made;
    std::vector<std::string> missing;
    for (const SampleFileDescription& file : files)
        for (const SampleObjectDescription& description : file.objects)
        {
            Object* object = MakeObject(description.className);
            // A class that cannot be made is no error. Its name is kept once for the list, and its
            // objects never enter g_Names, so references to them find nothing.
            if (!object)
            {
                if (std::find(missing.begin(), missing.end(), description.className) == missing.end())
                    missing.push_back(description.className);
                continue;
            }
            if (!description.name.empty())
                g_Names[description.name] = object->GetInstanceID();
            made.push_back({&file, &description, object, nullptr});
        }
    // The tags first, so that game objects can name theirs. Shader sources and pictures are
    // named from the description that names them.
    for (MadeObject& object : made)
        if (object.object->IsDerivedFrom(ClassID(TagManager)))
        {
            if (!ApplyFields(object, object.description->folder))
                return 1;
            // Published only once its fields are read, as it is the table that m_Tag names are
            // looked up in.
            g_Tags = static_cast<TagManager*>(object.object);
        }
    // Script components last, each given its script before any sets its fields: a reference
    // to a script component of a given class (a field's label Text) reads back as null while
    // the component it names has no script yet.
    const auto isScript = [](const MadeObject& object) { return object.object->IsDerivedFrom(ClassID(MonoBehaviour)); };
    // Leaves out the tag managers, already filled above, and the navigation meshes and scripts,
    // which come later. Shaders take their own path because their one line is no stored field.
    for (MadeObject& object : made)
        if (object.object->IsDerivedFrom(ClassID(TagManager)) || object.object->IsDerivedFrom(ClassID(NavMeshData)) ||
            isScript(object))
            continue;
        else if (object.object->IsDerivedFrom(ClassID(Shader)) ? !BuildShaderObject(object, object.description->folder)
                                                                : !ApplyFields(object, object.description->folder))
            return 1;
    // A pass of its own over all scripts, so that two components may refer to each other whatever
    // their order.
    for (MadeObject& object : made)
        if (isScript(object))
            SetScriptFirst(object);
    for (MadeObject& object : made)
        if (isScript(object) && !ApplyFields(object, object.description->folder))
            return 1;
    if (!LinkBuiltShaders(made))
        return 1;
    for (MadeObject& object : made)
        if (object.object->IsDerivedFrom(ClassID(InputManager)))
            AddUINavigationAxes(static_cast<InputManager*>(object.object)->GetAxes());
    // Navigation meshes bake the placed meshes of their file, so they come after every field.
    for (MadeObject& object : made)
        if (object.object->IsDerivedFrom(ClassID(NavMeshData)) && !BakeNavMeshObject(object, made))
            return 1;
    // Before the files are written, so that what streaming changes in a texture is what gets
    // serialized.
    for (MadeObject& object : made)
    {
        std::string error;
        if (object.object->IsDerivedFrom(ClassID(Texture2D)) &&
            !StreamSampleTexture(*static_cast<Texture2D*>(object.object), object.description->fields, dataFolder,
                                 error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    // After the streamed textures: the clips' bank follows them in the same resource file.
    if (std::string error; !WriteSampleAudioBank(g_SampleAudio, dataFolder, "sharedassets0.resource",
                                                 g_AudioReferenceFolder, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    for (size_t f = 0; f < files.size(); ++f)
    {
        SerializedFileWriter writer(layout);
        // Index 0 means the file being written, so externals count from 1. Of files A, B and C,
        // writing B numbers A as 1 and C as 2. The count must advance together with AddExternal,
        // also for a file without objects.
        int32_t externalIndex = 0;
        for (size_t other = 0; other < files.size(); ++other)
        {
            if (other == f)
                continue;
            writer.AddExternal(ExternalPathOf(files[other].name));
            ++externalIndex;
            for (const MadeObject& object : made)
                if (object.file == &files[other])
                    writer.MapInstanceID(object.object->GetInstanceID(), externalIndex, object.description->localID);
        }
        std::vector<const MadeObject*> inFile;
        for (const MadeObject& object : made)
            if (object.file == &files[f])
                inFile.push_back(&object);
        // The objects go in by ascending local ID, whatever their order in the description.
        std::sort(inFile.begin(), inFile.end(), [](const MadeObject* a, const MadeObject* b) {
            return a->description->localID < b->description->localID;
        });
        // All of the file's objects are mapped before the first is added, so a reference to one
        // that comes later in the file is already known.
        for (const MadeObject* object : inFile)
            writer.MapInstanceID(object->object->GetInstanceID(), 0, object->description->localID);
        for (const MadeObject* object : inFile)
            if (object->shader)
                writer.AddStruct(object->shader->asset, object->description->localID, ClassID(Shader), "Shader");
            else
                writer.AddObject(*object->object, object->description->localID);
        const std::string path = dataFolder + "/" + files[f].name;
        // A file in a subfolder ("Resources/orvex_builtin_extra") gets its folders.
        for (size_t slash = files[f].name.find('/'); slash != std::string::npos;
             slash = files[f].name.find('/', slash + 1))
            mkdir((dataFolder + "/" + files[f].name.substr(0, slash)).c_str(), 0755);
        // The result of mkdir is not looked at, since the folder is often there already; one that
        // could not be made shows up here as a failed write. DATA_DIR itself is not created by the
        // loop above.
        if (!writer.WriteFile(path.c_str()))
        {
            std::fprintf(stderr, "cannot write '%s'\n", path.c_str());
            return 1;
        }
    }

    // The list is rewritten on every build that gets this far, and is empty when no class was left
    // out. Missing classes do not change the return value.
    if (missingListPath)
    {
        std::ofstream list(missingListPath, std::ios::trunc);
        for (const std::string& name : missing)
            list << name << "\n";
    }
    for (const std::string& name : missing)
        std::printf("orvex-sample-data: class %s is not registered yet; its objects are left out\n", name.c_str());
    std::printf("orvex-sample-data: %zu files, %zu objects in %s\n", files.size(), made.size(), dataFolder.c_str());
    return 0;
}
// Writes the bare transfer stream of a value, with no serialized file around it. It needs nothing
// of T but a Transfer method, so one template serves Mesh, CompressedMesh, Texture2D and Sprite.
template <class T>
bool WriteStreamed(T& value, const std::string& path)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter sink(buffer);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    value.Transfer(writer);
    writer.GetCachedWriter().Finish();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(buffer.size()));
    // False when the file could not be opened as well as when writing failed, because a stream
    // that did not open ignores the write and stays failed.
    return bool(out);
}

// Carries one skinned cube through the compression levels 0 to 3. Each level leaves four files, as
// for level 2: cube-l2-le.assets, cube-l2-be.assets, cube-l2.mesh and cube-l2.compressed.
int WriteMeshSeeds(const std::string& folder)
{
    StartObjectModel();
    Object* object = MakeObject("Mesh");
    std::string error;
    SampleFieldLine cube;
    cube.path = "primitive";
    cube.value = "cube";
    Mesh& mesh = *static_cast<Mesh*>(object);
    if (!BuildSampleMesh(mesh, {cube}, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // One zeroed influence for each of 24 vertices, so that the seeds hold skin data too.
    const BoneInfluence skin[24] = {};
    mesh.SetBoneWeights(skin, 24);
    for (int level = 0; level <= 3; ++level)
    {
        mesh.SetMeshCompression(uint8_t(level));
        const std::string stem = folder + "/cube-l" + std::to_string(level);
        for (bool big : {false, true})
        {
            SerializedFileWriterOptions options;
            options.bigEndian = big;
            SerializedFileWriter writer(options);
            writer.AddObject(mesh, 1);
            if (!writer.WriteFile((stem + (big ? "-be.assets" : "-le.assets")).c_str()))
                return 1;
        }
        CompressedMesh compressed;
        // Level 0 leaves compressed as constructed, so cube-l0.compressed is the form of a mesh
        // without compressed data.
        if (level)
            CompressMesh(compressed, mesh, GetMeshCompressionSettings(level));
        if (!WriteStreamed(mesh, stem + ".mesh") || !WriteStreamed(compressed, stem + ".compressed"))
            return 1;
    }
    std::printf("orvex-sample-data: mesh seeds in %s\n", folder.c_str());
    return 0;
}
// Writes each seed texture as a serialized file in both byte orders and once as a bare stream. The
// pixels are a fixed byte pattern and not a picture, so their bytes are the same on each run.
int WriteTextureSeeds(const std::string& folder)
{
    StartObjectModel();
    struct Seed
    {
        const char* name;
        int width, height;
        TextureFormat format;
        bool mips;
    };
    // The odd sizes exercise rounding: DXT1 stores blocks of 4 by 4 pixels in 8 bytes, so a 6 by 6
    // picture takes 2 by 2 blocks, 32 bytes in all.
    const Seed seeds[] = {
        {"rgba32-mips", 16, 16, kTexFormatRGBA32, true},
        {"rgb565-npot", 10, 6, kTexFormatRGB565, false},
        {"dxt1-odd", 6, 6, kTexFormatDXT1, false},
        {"etc-mips", 8, 8, kTexFormatETC_RGB4, true},
    };
    for (const Seed& seed : seeds)
    {
        Texture2D& texture = *static_cast<Texture2D*>(MakeObject("Texture2D"));
        texture.SetName(seed.name);
        if (!texture.InitTexture(seed.width, seed.height, seed.format,
                                 seed.mips ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, -1))
            return 1;
        dynamic_array<uint8_t>& bytes = texture.GetSharedTextureData()->GetData();
        // The step of 37 is odd, so the bytes run through all 256 values before repeating: 11, 48,
        // 85 and so on, with entry 7 wrapping from 270 to 14.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        for (bool big : {false, true})
        {
            SerializedFileWriterOptions options;
            options.bigEndian = big;
            SerializedFileWriter writer(options);
            writer.AddObject(texture, 1);
            const std::string path = folder + "/" + seed.name + (big ? "-be.assets" : "-le.assets");
            if (!writer.WriteFile(path.c_str()))
                return 1;
        }
        if (!WriteStreamed(texture, folder + "/" + seed.name + ".texture"))
            return 1;
    }
    std::printf("orvex-sample-data: texture seeds in %s\n", folder.c_str());
    return 0;
}
// Draws one texture with a ring in its alpha channel and makes two sprites of it: a plain quad,
// and a tight mesh that has to trace the ring and its hole.
int WriteSpriteSeeds(const std::string& folder)
{
    StartObjectModel();
    Texture2D& texture = *static_cast<Texture2D*>(MakeObject("Texture2D"));
    if (!texture.InitTexture(48, 48, kTexFormatRGBA32, 0, 1, -1))
        return 1;
    uint8_t* pixels = texture.GetSharedTextureData()->GetData().data();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
        {
            // Alpha is 255 from radius 14 up to, but not including, 22 around (24, 24). The pixel
            // (42, 24) has d2 = 324, between 196 and 484, and is opaque; the centre has 0 and is
            // clear. Only the alpha byte, the fourth of each pixel, is written.
            const int dx = x - 24, dy = y - 24, d2 = dx * dx + dy * dy;
            pixels[(y * 48 + x) * 4 + 3] = d2 < 22 * 22 && d2 >= 14 * 14 ? 255 : 0;
        }
    struct Seed
    {
        const char* name;
        int meshType;
    };
    for (const Seed& seed : {Seed{"quad", kSpriteMeshTypeFullRect}, Seed{"ring", kSpriteMeshTypeTight}})
    {
        Sprite& sprite = *static_cast<Sprite*>(MakeObject("Sprite"));
        sprite.SetName(seed.name);
        sprite.Initialize(&texture, Rectf(0, 0, 48, 48), Vector2f(0.5f, 0.5f), 100.0f, 1, seed.meshType,
                          Vector4f(2, 2, 2, 2), false, nullptr);
        sprite.GetRenderData().SetPackingRotation(4);
        for (bool big : {false, true})
        {
            SerializedFileWriterOptions options;
            options.bigEndian = big;
            SerializedFileWriter writer(options);
            writer.AddObject(sprite, 1);
            const std::string path = folder + "/" + seed.name + (big ? "-be.assets" : "-le.assets");
            if (!writer.WriteFile(path.c_str()))
                return 1;
        }
        if (!WriteStreamed(sprite, folder + "/" + seed.name + ".sprite"))
            return 1;
    }
    std::printf("orvex-sample-data: sprite seeds in %s\n", folder.c_str());
    return 0;
}

/// A light-probe tetrahedron and the lightmap settings that name it, in files of both byte
/// orders: seeds for the serialized-file reader.
int WriteLightingSeeds(const std::string& folder)
{
    StartObjectModel();
    LightProbes& probes = *static_cast<LightProbes*>(MakeObject("LightProbes"));
    probes.SetName("Seed Probes");
    const Vector3f corners[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    SphericalHarmonicsL2 sh[4];
    // Red rises from 0 to 0.3 over the four probes, so each has a coefficient set of its own.
    for (int k = 0; k < 4; ++k)
        sh[k] = ConstantColorProbe(0.1f * float(k), 0.5f, 0.25f);
    if (!BuildTetrahedronLightProbes(probes, corners, sh))
        return 1;
    ProbeSetIndex set;
    set.m_Hash.u64[0] = 0x1122334455667788ull;
    set.m_Size = 4;
    probes.GetData().m_ProbeSets.push_back(set);
    LightmapSettings& settings = *static_cast<LightmapSettings*>(MakeObject("LightmapSettings"));
    settings.Reset();
    settings.SetLightProbes(&probes);
    settings.GetLightmaps().resize_initialized(2);
    // One entry in each of the three lists, so that the reader meets filled arrays and not only
    // empty ones.
    EnlightenSystemInformation system;
    system.rendererSize = 1;
    settings.GetEnlightenSceneMapping().GetSystems().push_back(system);
    settings.GetEnlightenSceneMapping().GetRenderers().push_back(EnlightenRendererInformation());
    settings.GetEnlightenSceneMapping().GetSystemAtlases().push_back(EnlightenSystemAtlasInformation());
    for (bool big : {false, true})
    {
        SerializedFileWriterOptions options;
        options.bigEndian = big;
        SerializedFileWriter writer(options);
        // Local ID 2 must be the one the probes are added under below. The mapping comes first
        // because the settings, written as object 1, refer to the probes.
        writer.MapInstanceID(probes.GetInstanceID(), 0, 2);
        writer.AddObject(settings, 1);
        writer.AddObject(probes, 2);
        const std::string path = folder + "/lighting" + (big ? "-be.assets" : "-le.assets");
        if (!writer.WriteFile(path.c_str()))
            return 1;
    }
    std::printf("orvex-sample-data: lighting seeds in %s\n", folder.c_str());
    return 0;
}
} // namespace

namespace
{
const char kUsage[] =
    "usage: orvex-sample-data [--big-endian] [--no-type-trees] [--check-gl] [--audio-reference DIR] DESCRIPTION DATA_DIR "
    "[MISSING_LIST]\n"
    "       orvex-sample-data --fields CLASS\n"
    "       orvex-sample-data --mesh-seeds DIR | --texture-seeds DIR | --sprite-seeds DIR | --lighting-seeds "
    "DIR\n"
    "  (build)           writes every file of DESCRIPTION into DATA_DIR, the classes left out into "
    "MISSING_LIST\n"
    "  --big-endian      build: files in the other byte order\n"
    "  --no-type-trees   build: files without type trees\n"
    "  --check-gl        build: also compiles and links every shader variant on Mesa when EGL opens\n"
    "  --audio-reference DIR  build: also writes every audio clip's samples as DIR/NAME.wav (16-bit PCM)\n"
    "  --fields CLASS    prints the fields a description can set on CLASS\n"
    "  --mesh-seeds DIR  writes the mesh fuzz seeds: a cube at compression levels 0 to 3, both byte orders,\n"
    "                    and as streamed Mesh and CompressedMesh bytes\n"
    "  --texture-seeds DIR   writes the texture fuzz seeds: plain, odd-sized and compressed textures\n"
    "  --sprite-seeds DIR    writes the sprite fuzz seeds: a quad sprite and one traced from a holed disc\n"
    "  --lighting-seeds DIR  writes the lighting fuzz seeds: lightmap settings and their light probes\n"
    "  --help            prints this and exits\n";

// Ties a command-line option to the function that writes its seeds; that function gets the
// option's folder, and its result is the exit code.
struct SeedMode
{
    const char* option;
    int (*write)(const std::string&);
};
} // namespace

// Reads the command line, refuses options that do not go together, and then runs exactly one mode:
// the field listing, one seed writer or the build.
int main(int argc, char** argv)
{
    const SeedMode seedModes[] = {{"--mesh-seeds", &WriteMeshSeeds},
                                  {"--texture-seeds", &WriteTextureSeeds},
                                  {"--sprite-seeds", &WriteSpriteSeeds},
                                  {"--lighting-seeds", &WriteLightingSeeds}};
    // The first list holds the plain flags, the second the options that take a value. A new seed
    // mode needs its option here as well as in the table above.
    const ToolCommandLine line(
        argc, argv, {"--big-endian", "--no-type-trees", "--check-gl"},
        {"--fields", "--mesh-seeds", "--texture-seeds", "--sprite-seeds", "--lighting-seeds", "--audio-reference"});
    // A result of 0 or more is the exit code of a command line already dealt with; a negative one
    // means go on.
    if (const int answered = line.AnswerHelpOrRefusal("orvex-sample-data", kUsage); answered >= 0)
        return answered;
    const std::vector<std::string>& operands = line.GetOperands();
    // Options that only a build understands, gathered so that they can be refused beside the other
    // modes.
    const bool building = line.Has("--big-endian") || line.Has("--no-type-trees") || line.Has("--check-gl") ||
                          line.GetValue("--audio-reference");
    const char* single = nullptr;
    int modes = line.GetValue("--fields") ? 1 : 0;
    for (const SeedMode& mode : seedModes)
        modes += line.GetValue(mode.option) ? 1 : 0;
    // "--fields Mesh --big-endian" has modes 1 and building set, and two seed options give modes
    // 2; both are refused, as is any operand beside a mode.
    if (modes > 0 && (modes > 1 || building || !operands.empty()))
        single = "--fields and the seed modes stand alone";
    if (single)
        return RefuseCommandLine("orvex-sample-data", single, kUsage);
    if (const char* className = line.GetValue("--fields"))
        return PrintFields(className);
    for (const SeedMode& mode : seedModes)
        if (const char* folder = line.GetValue(mode.option))
            return mode.write(folder);
    if (operands.size() != 2 && operands.size() != 3)
        return RefuseCommandLine("orvex-sample-data", "a build reads DESCRIPTION and writes DATA_DIR",
                                 kUsage);
    SerializedFileWriterOptions layout;
    layout.bigEndian = line.Has("--big-endian");
    layout.typeTrees = !line.Has("--no-type-trees");
    // The check stays off when OpenShaderGLCheck returns false, and the build goes on without it.
    if (line.Has("--check-gl"))
        g_CheckShadersOnGL = OpenShaderGLCheck("orvex-sample-data");
    if (const char* folder = line.GetValue("--audio-reference"))
        g_AudioReferenceFolder = folder;
    return BuildDataFolder(operands[0].c_str(), operands[1].c_str(),
                           operands.size() == 3 ? operands[2].c_str() : nullptr, layout);
}
