// The build controller's saved-build browser: one entry per record of the save folder, in
// the folder's listing order, with the build's name and its thumbnail; the no-saves message
// when nothing is listed.
#include <string>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/BuildEditorShared.h"
#include "Managed/Game/Build/BuildListItem.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnIO.h"

namespace Game
{
namespace
{
using namespace Editor;
namespace UI = OrvexEngine::UI;

constexpr int32_t kRefusedImageSize = 8;
QuarnStringLiteral s_Label(GameLiterals::kNameListLabel);
QuarnStringLiteral s_Thumbnail(GameLiterals::kNameListThumbnail);

template <class T> T* ChildComponent(M::Transform* item, const QuarnStringLiteral& name)
{
    M::Transform* child = FindBelow(item, name.Get());
    return child ? M::Component_GetComponent<T>(child) : nullptr;
}

/// The thumbnail's sprite; null when the file is missing, unreadable or does not decode.
M::Sprite* LoadThumbnail(QuarnString* name)
{
    QuarnString* path = BuildFilePath(name, GameLiterals::kThumbnailExtension);
    if (!quarn_file_exists(path))
        return nullptr;
    QuarnArray* bytes = nullptr;
    try
    {
        bytes = quarn_file_read_all_bytes(path);
    }
    catch (const QuarnExceptionWrapper&)
    {
        return nullptr;
    }
    if (!bytes || quarn_array_length(bytes) == 0)
        return nullptr;
    M::Texture2D* texture = M::Texture2D_ctor(2, 2);
    if (!M::Texture2D_LoadImage(texture, bytes))
        return nullptr;
    const int32_t width = M::Texture_get_width(texture), height = M::Texture_get_height(texture);
    // Data the decoder refuses loads as its 8 x 8 stand-in picture; a screen capture is never
    // that small, so the stand-in is not shown as a thumbnail.
    if (width == kRefusedImageSize && height == kRefusedImageSize)
        return nullptr;
    const float w = float(width), h = float(height);
    return M::Sprite_Create(texture, M::Rect{0, 0, w, h}, M::Vector2{0.5f, 0.5f});
}

void AddEntry(BuildController* self, QuarnString* name)
{
    if (!Exists(self->listItemPrefab))
        quarn_throw_null_reference();
    self->listItem = static_cast<M::GameObject*>(M::Object_Instantiate(self->listItemPrefab));
    M::Transform* item = M::GameObject_get_transform(self->listItem);
    M::Transform_SetParent(item, self->listContent, false);
    if (UI::Text* label = ChildComponent<UI::Text>(item, s_Label); Exists(label))
        UI::Text_set_text(label, name);
    if (UI::Image* image = ChildComponent<UI::Image>(item, s_Thumbnail); Exists(image))
    {
        M::Sprite* sprite = LoadThumbnail(name);
        UI::Image_set_sprite(image, sprite);
        // Without a picture the entry shows no image, not a blank one.
        M::Behaviour_set_enabled(image, sprite != nullptr);
    }
    auto* entry = M::GameObject_GetComponent<BuildListItem>(self->listItem);
    if (!Exists(entry))
        quarn_throw_null_reference();
    BuildListItem_SetBuildName(entry, name);
}
} // namespace

void BuildController_OpenBrowser(BuildController* self)
{
    if (!InMode(self, Names().modeEdit))
        return;
    SetMode(self, Names().modeBrowse);
    Show(self->editorPanel, false);
    Show(self->toolbar, false);
    if (!Exists(self->listContent))
        quarn_throw_null_reference();
    for (int32_t i = M::Transform_get_childCount(self->listContent); i-- > 0;)
        M::Object_Destroy(M::Component_get_gameObject(M::Transform_GetChild(self->listContent, i)));
    QuarnString* folder = BuildFolderPath();
    if (!quarn_directory_exists(folder))
        quarn_directory_create(folder);
    QuarnArray* files = quarn_directory_get_files(folder);
    const int32_t count = int32_t(quarn_array_length(files));
    int32_t listed = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        QuarnString* path = *static_cast<QuarnString**>(quarn_array_element_address(files, sizeof(QuarnString*), i));
        if (!quarn_string_equals(quarn_path_get_extension(path), Names().buildExtension.Get()))
            continue;
        QuarnString* name = quarn_path_get_file_name_without_extension(path);
        if (quarn_string_equals(name, Names().autosave.Get()))
            continue;
        AddEntry(self, name);
        ++listed;
    }
    Show(self->browserPanel, true);
    // Counting entries, not files: a lone record without a thumbnail is still listed.
    if (listed == 0)
    {
        Show(self->browserPanel, false);
        Show(self->editorPanel, true);
        SetMode(self, Names().modeMessage);
        Show(self->messagePanel, true);
    }
}

void BuildController_CloseBrowser(BuildController* self)
{
    CloseToEdit(self, self->browserPanel);
}

void BuildController_CloseMessage(BuildController* self)
{
    SetMode(self, Names().modeEdit);
    Show(self->messagePanel, false);
    Show(self->toolbar, true);
}

void DeclareBuildBrowser(QuarnClass* controller)
{
    s_Label.Declare();
    s_Thumbnail.Declare();
    QuarnClassBuilder(controller)
        .Method("OpenBrowser", &BuildController_OpenBrowser)
        .Method("CloseBrowser", &BuildController_CloseBrowser)
        .Method("CloseMessage", &BuildController_CloseMessage);
}
} // namespace Game
