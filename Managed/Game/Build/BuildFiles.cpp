// The build controller's files: saving the build tree as a record with its thumbnail,
// loading it back part by part, and deleting a saved build. Every file is written beside its
// target under a temporary name and moved over it, so a failed write keeps the old one.
#include <string>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/BuildEditorShared.h"
#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/WaitForEndOfFrame.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnIO.h"

namespace Game
{
namespace
{
using namespace Editor;
namespace UI = OrvexEngine::UI;

// Pixel format handed to the capture texture. The picture ends as a JPEG, which has no alpha
// channel.
constexpr int32_t kRgb24 = 3;

// The text passes as a C string, so it ends at the first zero byte. BuildController_SaveName
// notices a name shortened this way by comparing the joined path with the name it started from.
QuarnString* Str(const std::string& text)
{
    return quarn_string_new(text.c_str());
}

// The result refers to the array's own storage, so assigning to it writes the element. T has to
// match the array's element type, because its size sets the stride.
template <class T> T& Element(QuarnArray* array, int32_t index)
{
    return *static_cast<T*>(quarn_array_element_address(array, sizeof(T), index));
}

// No slash is put between the data path and kBuildFolder, but one is put before the name. The name
// goes in unchecked; BuildController_SaveName does the checking for typed names.
std::string PathUtf8(QuarnString* name, const char* extension)
{
    return Utf8(M::Application_get_persistentDataPath()) + GameLiterals::kBuildFolder + "/" + Utf8(name) + extension;
}

/// Runs what may raise; a raised exception is logged and gives false.
template <class F> bool Logged(F&& work)
{
    try
    {
        work();
        return true;
    }
    catch (const QuarnExceptionWrapper& e)
    {
        M::Debug_LogException(e.GetException());
        return false;
    }
}

/// Removes a temporary file; a folder that refuses is no second error.
void DropTemporary(QuarnString* path)
{
    // Callers also come here when the write failed before the file existed, which is another
    // reason to swallow the exception.
    try
    {
        quarn_file_delete(path);
    }
    catch (const QuarnExceptionWrapper&)
    {
    }
}

bool IsConnector(M::Object* object)
{
    return quarn_string_equals(M::Object_get_name(object), Parts::Names().connector.Get());
}

/// SaveBuild's steps 1 to 4; false when the record could not be written.
bool SaveRecord(BuildController* self)
{
    QuarnArray* list = BuildTransforms(self);
    // A transform's position in this list is its entry number in every column, and parent indices
    // refer to the same positions.
    self->recordTransforms = list;
    const int32_t count = int32_t(quarn_array_length(list));
    Log("BuildController: saving " + std::to_string(count) + " transforms");
    const QuarnCorlib& c = quarn_corlib();
    self->recordCount = count;
    self->recordNames = quarn_array_new(c.stringClass, count);
    QuarnArray** floats[] = {&self->recordPosX, &self->recordPosY, &self->recordPosZ,
                             &self->recordRotX, &self->recordRotY, &self->recordRotZ};
    for (QuarnArray** column : floats)
        *column = quarn_array_new(c.singleClass, count);
    self->recordParents = quarn_array_new(c.int32Class, count);
    for (self->recordCursor = 0; self->recordCursor < count; ++self->recordCursor)
    {
        const int32_t i = self->recordCursor;
        M::Transform* t = Element<M::Transform*>(list, i);
        // A connector keeps its slot with a null name and zeros. Dropping the slot would shift
        // later entries and break the parent indices, which count connectors too.
        if (IsConnector(t))
            continue;
        Element<QuarnString*>(self->recordNames, i) = M::Object_get_name(t);
        const M::Vector3 position = M::Transform_get_position(t);
        const M::Vector3 angles = M::Transform_get_eulerAngles(t);
        Element<float>(self->recordPosX, i) = position.x;
        Element<float>(self->recordPosY, i) = position.y;
        Element<float>(self->recordPosZ, i) = position.z;
        Element<float>(self->recordRotX, i) = angles.x;
        Element<float>(self->recordRotY, i) = angles.y;
        Element<float>(self->recordRotZ, i) = angles.z;
        // The parent is stored as its position in the list. With the list root, A, connector, B
        // and B hanging on the connector, B gets 2. A parent outside the list, as above the build
        // root, is not found and leaves the 0 of the new array.
        if (M::Transform* parent = M::Transform_get_parent(t))
            for (int32_t j = 0; j < count; ++j)
                if (Element<M::Transform*>(list, j) == parent)
                {
                    Element<int32_t>(self->recordParents, i) = j;
                    break;
                }
    }
    return BuildController_WriteRecordFile(self);
}

/// SaveBuild's step 5: back to the editor.
void FinishSave(BuildController* self)
{
    // Runs after a failed write as well, so the user gets back to the editor either way.
    CloseToEdit(self, self->savePanel);
}

// ---- LoadBuild -----------------------------------------------------------------------------

struct LoadBuildRoutine : ScriptRoutine
{
    // LoadBuild_MoveNext returns at each wait, so whatever must last from one part to the next is
    // kept in these fields and not in locals.
    BuildController* owner;
    QuarnString* name;
    BuildRecord* record;
    // Cursor over the record's entries. PlaceNext moves it on only when all prefabs have been
    // compared with the entry's name.
    int32_t entry;
    // Cursor over owner->partPrefabs. During a wait it still points at the prefab just
    // instantiated, which AttachPlaced reads for the name.
    int32_t prefab;
};

// The common end of a load, whether it finished, found no file or was refused. Clearing
// recordTransforms drops the list that AttachPlaced rebuilt for the last part.
void EndLoad(BuildController* self)
{
    self->recordTransforms = nullptr;
    Show(self->toolbar, true);
    SetMode(self, Names().modeEdit);
    BuildController_SelectPartType(self, 0);
}

/// A record the load cannot follow: what it placed goes, the message shows, one error.
void RefuseLoad(LoadBuildRoutine* self, const std::string& why)
{
    BuildController* owner = self->owner;
    M::Debug_LogError(Str("BuildController: the build \"" + Utf8(self->name) + "\" cannot be loaded: " + why));
    // The part being placed is not yet under the build root, so ClearBuild alone would leave it in
    // the scene.
    BuildController_DestroyGhost(owner);
    ClearBuild(owner);
    Show(owner->messagePanel, true);
    EndLoad(owner);
}

// Gives an empty string for a usable record, otherwise the reason for refusing it. Parent indices
// are not looked at here; AttachPlaced checks each against the hierarchy as it then stands.
std::string RecordFault(const BuildRecord* record)
{
    // An empty graph reaches this point as null, since CastToBuildRecord lets null through.
    if (!record)
        return "the file holds no record";
    const QuarnArray* columns[] = {record->names, record->posX, record->posY, record->posZ,
                                   record->rotX,  record->rotY, record->rotZ, record->parentIndex};
    static const char* const names[] = {"names", "posX", "posY", "posZ", "rotX", "rotY", "rotZ", "parentIndex"};
    // PlaceNext and AttachPlaced index every column up to count, so all lengths must agree with
    // it. With count 3 and two posY values the answer is "its posY column does not have 3
    // entries". A negative count matches no length and is refused too.
    for (int i = 0; i < 8; ++i)
        if (!columns[i] || int32_t(quarn_array_length(const_cast<QuarnArray*>(columns[i]))) != record->count)
            return std::string("its ") + names[i] + " column does not have " + std::to_string(record->count) +
                   " entries";
    return {};
}

/// Step 5's walk from the current entry and prefab: true with a wait when a part was placed.
bool PlaceNext(LoadBuildRoutine* self)
{
    BuildController* owner = self->owner;
    const int32_t prefabs = int32_t(quarn_array_length(owner->partPrefabs));
    // The prefab cursor returns to 0 only together with a step to the next entry, so a call after
    // a wait resumes in the middle of the inner loop. With prefabs Wheel and Beam and entry 1
    // named Beam, the call stops at entry 1, prefab 1; the next one starts at prefab 2, leaves the
    // inner loop and goes on with entry 2, prefab 0.
    for (; self->entry < self->record->count; ++self->entry, self->prefab = 0)
    {
        QuarnString* name = Element<QuarnString*>(self->record->names, self->entry);
        for (; self->prefab < prefabs; ++self->prefab)
        {
            auto* prefab = Element<M::GameObject*>(owner->partPrefabs, self->prefab);
            // Connectors have a null name and match nothing. An entry whose name belongs to no
            // prefab is passed over in the same way, without an error.
            if (!name || !Exists(prefab) || !quarn_string_equals(M::Object_get_name(prefab), name))
                continue;
            // The origin is only a starting place: AttachPlaced sets the recorded pose after the
            // wait. Until then the ghost field is what holds on to the part.
            owner->ghost = static_cast<M::GameObject*>(
                M::Object_Instantiate(prefab, M::Vector3{0, 0, 0}, M::Quaternion_get_identity()));
            self->current = WaitSeconds(kLoadPartDelay);
            self->step = 2;
            return true;
        }
    }
    return false;
}

/// Steps 5.2 and 5.3 for the part placed last; false when its parent index is refused.
bool AttachPlaced(LoadBuildRoutine* self)
{
    BuildController* owner = self->owner;
    const int32_t e = self->entry;
    auto* prefab = Element<M::GameObject*>(owner->partPrefabs, self->prefab);
    // A wait lies between instantiation and this step, so the part may have been destroyed
    // meanwhile.
    if (!Exists(owner->ghost))
        quarn_throw_null_reference();
    M::Transform* placed = M::GameObject_get_transform(owner->ghost);
    // The part takes the prefab's own name, because a later save records that name and PlaceNext
    // looks prefabs up by it.
    M::Object_set_name(owner->ghost, M::Object_get_name(prefab));
    const BuildRecord* r = self->record;
    M::Transform_set_position(placed, M::Vector3{Element<float>(r->posX, e), Element<float>(r->posY, e),
                                                 Element<float>(r->posZ, e)});
    M::Transform_set_eulerAngles(placed, M::Vector3{Element<float>(r->rotX, e), Element<float>(r->rotY, e),
                                                    Element<float>(r->rotZ, e)});
    // Rebuilt for each part, since every part attached so far has added transforms and an older
    // list would lack them.
    owner->recordTransforms = BuildTransforms(owner);
    const int32_t parent = Element<int32_t>(r->parentIndex, e);
    const int32_t listed = int32_t(quarn_array_length(owner->recordTransforms));
    // The index comes from the file, so it is checked before use: parent 7 with 5 listed
    // transforms ends the load, and RefuseLoad removes what was placed. The ghost field is still
    // set at this point, which lets it remove this part as well.
    if (parent < 0 || parent >= listed)
    {
        RefuseLoad(self, "entry " + std::to_string(e) + " names parent " + std::to_string(parent) + " of " +
                             std::to_string(listed));
        return false;
    }
    // The pose set above is in world space; the last argument keeps it so while the parent
    // changes.
    M::Transform_SetParent(placed, Element<M::Transform*>(owner->recordTransforms, parent), true);
    // From here the part belongs to the build. If the field stayed set, the next DestroyGhost
    // would take an attached part.
    owner->ghost = nullptr;
    return true;
}

// Step 0 prepares and reads the record, 1 walks the entries, 2 attaches the part placed before the
// wait, and -1 means finished or currently running. True asks to be called again after the wait in
// current; false ends the routine.
bool LoadBuild_MoveNext(LoadBuildRoutine* self)
{
    BuildController* owner = self->owner;
    if (self->step == 0)
    {
        // Set before the work starts, so that if something below raises, a further call returns
        // false and does not repeat the step.
        self->step = -1;
        Log("BuildController: loading \"" + Utf8(self->name) + "\"");
        Show(owner->editorPanel, true);
        Show(owner->browserPanel, false);
        BuildController_DestroyGhost(owner);
        // The old build is cleared before the file is looked at, so a missing or refused file
        // leaves an empty build.
        ClearBuild(owner);
        QuarnString* path = BuildFilePath(self->name, GameLiterals::kBuildExtension);
        // A missing file shows the message panel but logs no error, unlike a record that
        // RefuseLoad turns down.
        if (!quarn_file_exists(path))
        {
            Show(owner->messagePanel, true);
            EndLoad(owner);
            return false;
        }
        std::string fault;
        // What the file, the formatter or the cast raises becomes the reason text, so a damaged
        // file takes the same way out as a record with uneven columns.
        try
        {
            self->record = ReadBuildRecordFile(path);
            fault = RecordFault(self->record);
        }
        catch (const QuarnExceptionWrapper& e)
        {
            fault = Utf8(quarn_exception_message(e.GetException()));
        }
        if (!fault.empty())
        {
            RefuseLoad(self, fault);
            return false;
        }
        self->step = 1;
    }
    else if (self->step == 2)
    {
        self->step = -1;
        // RefuseLoad has already tidied up and restored the editor, and step stays at -1.
        if (!AttachPlaced(self))
            return false;
        // The prefab just used is done; without this PlaceNext would match it again and place the
        // same part endlessly.
        ++self->prefab;
        self->step = 1;
    }
    if (self->step != 1)
        return false;
    if (PlaceNext(self))
        return true;
    self->step = -1;
    EndLoad(owner);
    return false;
}

// ---- CaptureThumbnailAndSave ---------------------------------------------------------------

struct CaptureRoutine : ScriptRoutine
{
    BuildController* owner;
};

// Two steps: hide the interface and wait for the end of the frame, then take the picture and save.
// owner->fileName must be set beforehand, as ConfirmSave does.
bool Capture_MoveNext(CaptureRoutine* self)
{
    BuildController* owner = self->owner;
    if (self->step == 0)
    {
        // Hidden for one frame so that the picture shows the build without the interface.
        Show(owner->uiRoot, false);
        self->current = quarn_object_new(QuarnClassOf<M::WaitForEndOfFrame>);
        self->step = 1;
        return true;
    }
    if (self->step != 1)
        return false;
    self->step = -1;
    const int32_t w = M::Screen_get_width(), h = M::Screen_get_height();
    M::Texture2D* shot = M::Texture2D_ctor(w, h, kRgb24, false);
    M::Texture2D_ReadPixels(shot, M::Rect{0, 0, float(w), float(h)}, 0, 0);
    M::Texture2D_Apply(shot);
    QuarnArray* jpeg = M::Texture2D_EncodeToJPG(shot, kThumbnailQuality);
    QuarnString* thumbnail = BuildFilePath(owner->fileName, GameLiterals::kThumbnailExtension);
    QuarnString* temporary = Str(Utf8(thumbnail) + GameLiterals::kTemporarySuffix);
    // A failed write is logged and not raised, so the interface still comes back and the record is
    // still saved without a new picture.
    const bool pictureWritten = Logged([&] { quarn_file_write_all_bytes(temporary, jpeg); });
    Show(owner->uiRoot, true);
    const bool recordWritten = SaveRecord(owner);
    FinishSave(owner);
    // The picture replaces the old one only beside a record that was written.
    if (pictureWritten && recordWritten)
        Logged([&] { quarn_file_move(temporary, thumbnail); });
    else
        DropTemporary(temporary);
    return false;
}
} // namespace

QuarnString* BuildFolderPath()
{
    return Str(Utf8(M::Application_get_persistentDataPath()) + GameLiterals::kBuildFolder);
}

QuarnString* BuildFilePath(QuarnString* name, const char* extension)
{
    return Str(PathUtf8(name, extension));
}

// Reduces typed text to a plain file name, or gives the default name. "a/b" becomes "b", while
// "a/" leaves nothing after the slash and gives the default.
QuarnString* BuildController_SaveName(QuarnString* typed)
{
    std::string name = Utf8(typed);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return Names().defaultName.Get();
    // The joined path must name a file directly inside the save folder.
    const std::string folder = Utf8(BuildFolderPath());
    QuarnString* joined = BuildFilePath(Str(name), GameLiterals::kBuildExtension);
    const std::string path = Utf8(joined);
    // Three tests: the path starts with the folder and a slash, has no further slash, and its file
    // name as the class library sees it is exactly the name plus extension. The last one also
    // rejects a name that changed on its way through Str.
    if (path.compare(0, folder.size() + 1, folder + "/") != 0 ||
        path.find('/', folder.size() + 1) != std::string::npos ||
        Utf8(quarn_path_get_file_name(joined)) != name + GameLiterals::kBuildExtension)
        return Names().defaultName.Get();
    return Str(name);
}

// Expects the count and columns as SaveRecord filled them, and fileName already set. True means
// the finished file is in place under its final name.
bool BuildController_WriteRecordFile(BuildController* self)
{
    BuildRecord* record = static_cast<BuildRecord*>(quarn_object_new(BuildRecordClass()));
    BuildRecord_ctor(record, self->recordCount, self->recordNames, self->recordPosX, self->recordPosY,
                     self->recordPosZ, self->recordRotX, self->recordRotY, self->recordRotZ, self->recordParents);
    QuarnString* path = BuildFilePath(self->fileName, GameLiterals::kBuildExtension);
    QuarnString* temporary = Str(Utf8(path) + GameLiterals::kTemporarySuffix);
    QuarnFileStream* stream = nullptr;
    const bool written = Logged([&] {
        stream = quarn_file_stream_new(temporary, QuarnFileMode::Create, QuarnFileAccess::Write, kRecordWriteBuffer);
        quarn_binary_formatter_serialize(stream, record);
        // The field is cleared before closing, so if the close itself raises, the code below does
        // not close the stream a second time.
        QuarnFileStream* open = stream;
        stream = nullptr;
        quarn_file_stream_close(open);
        // Moved only after the close, when the content is complete. If any step before this
        // raises, the earlier record has not been touched.
        quarn_file_move(temporary, path);
    });
    if (!written)
    {
        if (stream)
            Logged([&] { quarn_file_stream_close(stream); });
        DropTemporary(temporary);
    }
    return written;
}

// Saves the record alone, without a picture, under the current fileName.
void BuildController_SaveBuild(BuildController* self)
{
    SaveRecord(self);
    FinishSave(self);
}

void BuildController_OpenSaveDialog(BuildController* self)
{
    if (!InMode(self, Names().modeEdit))
        return;
    SetMode(self, Names().modeSave);
    Show(self->savePanel, true);
    Show(self->editorPanel, false);
    Show(self->toolbar, false);
    if (!Exists(self->nameField))
        quarn_throw_null_reference();
    UI::Selectable_Select(self->nameField);
    UI::InputField_Activate(self->nameField);
}

void BuildController_ConfirmSave(BuildController* self)
{
    if (!Exists(self->nameField))
        quarn_throw_null_reference();
    // Both coroutine steps and the record writer take the name from this field, so it is set
    // before the coroutine starts.
    self->fileName = BuildController_SaveName(UI::InputField_get_text(self->nameField));
    QuarnString* folder = BuildFolderPath();
    // The temporary files are created inside this folder too, so it has to exist before the first
    // write.
    if (!quarn_directory_exists(folder))
        quarn_directory_create(folder);
    M::MonoBehaviour_StartCoroutine(self, BuildController_CaptureThumbnailAndSave(self));
}

void BuildController_DeleteBuild(BuildController*, QuarnString* name)
{
    // The record goes first; if deleting it raises, the thumbnail is left alone.
    quarn_file_delete(BuildFilePath(name, GameLiterals::kBuildExtension));
    quarn_file_delete(BuildFilePath(name, GameLiterals::kThumbnailExtension));
}

// Only builds the routine object. Nothing is loaded until LoadBuild_MoveNext is called on it,
// starting with both cursors at 0.
QuarnObject* BuildController_LoadBuild(BuildController* self, QuarnString* name)
{
    auto* routine = static_cast<LoadBuildRoutine*>(quarn_object_new(QuarnClassOf<LoadBuildRoutine>));
    routine->owner = self;
    routine->name = name;
    return routine;
}

QuarnObject* BuildController_CaptureThumbnailAndSave(BuildController* self)
{
    auto* routine = static_cast<CaptureRoutine*>(quarn_object_new(QuarnClassOf<CaptureRoutine>));
    routine->owner = self;
    return routine;
}

void DeclareBuildFiles(QuarnImage* image, QuarnClass* controller)
{
    const QuarnCorlib& c = quarn_corlib();
    quarn_detail::MethodSignature load = quarn_detail::InstanceSignature(&BuildController_LoadBuild);
    // The C++ functions return a plain object pointer, so the enumerator interface is set by hand
    // as the declared return type, here and for the capture.
    load.returnType = QuarnTypeRefOfClass(c.enumeratorInterface);
    quarn_detail::MethodSignature capture = quarn_detail::InstanceSignature(&BuildController_CaptureThumbnailAndSave);
    capture.returnType = QuarnTypeRefOfClass(c.enumeratorInterface);
    QuarnClassBuilder(controller)
        .AddMethod("LoadBuild", load, kQuarnMethodPublic)
        .AddMethod("CaptureThumbnailAndSave", capture, kQuarnMethodPublic);
    DeclareScriptRoutine<LoadBuildRoutine>(image, "<LoadBuild>c__Iterator3", controller, &LoadBuild_MoveNext)
        .Field("<>f__this", &LoadBuildRoutine::owner, kQuarnFieldPrivate)
        .Field("name", &LoadBuildRoutine::name, kQuarnFieldPrivate)
        .Field("<record>__0", &LoadBuildRoutine::record, kQuarnFieldPrivate)
        .Field("<e>__1", &LoadBuildRoutine::entry, kQuarnFieldPrivate)
        .Field("<j>__2", &LoadBuildRoutine::prefab, kQuarnFieldPrivate);
    DeclareScriptRoutine<CaptureRoutine>(image, "<CaptureThumbnailAndSave>c__Iterator4", controller,
                                         &Capture_MoveNext)
        .Field("<>f__this", &CaptureRoutine::owner, kQuarnFieldPrivate);
}
} // namespace Game
