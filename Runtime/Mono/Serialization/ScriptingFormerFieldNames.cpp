/*
 * Walks the classes of the given images and enters a rename for each non-empty old name found on
 * their fields, own and inherited. RegisterScriptingFormerFieldNames drives the walk and remembers
 * finished classes in a static set, while RegisterFormerNames turns one field's attributes into
 * table entries. Neither that set nor the text store takes a lock, so calls must not overlap.
 */
#include "Runtime/Mono/Serialization/ScriptingFormerFieldNames.h"

#include <deque>
#include <set>
#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Serialize/FieldRenameTable.h"

namespace
{
/// FormerlySerializedAsAttribute's one field.
struct FormerName : QuarnObject
{
    QuarnString* oldName;
};

// The rename table keeps the names as given: the former names live here for the process.
std::deque<std::string>& FormerNameTexts()
{
    // Appending to a deque leaves its elements where they are, so c_str() pointers handed out
    // earlier stay valid; a vector could move them.
    static auto* texts = new std::deque<std::string>();
    return *texts;
}
void RegisterFormerNames(const char* className, QuarnField* field, QuarnClass* attribute)
{
    if (!quarn_field_has_attribute(field, attribute))
        return;
    QuarnArray* found = quarn_field_get_custom_attributes(field, attribute);
    for (int32_t a = 0; found && a < found->length; ++a)
    {
        auto* former = static_cast<FormerName*>(found->Data<QuarnObject*>()[a]);
        char* text = former ? quarn_string_to_utf8(former->oldName) : nullptr;
        if (text && *text)
        {
            // The text is copied because it is freed below, while the table keeps the pointer it
            // is given.
            FormerNameTexts().emplace_back(text);
            RegisterFieldRename(className, FormerNameTexts().back().c_str(), quarn_field_name(field));
        }
        quarn_free(text);
    }
}
} // namespace

void RegisterScriptingFormerFieldNames(const std::vector<ScriptingImagePtr>& images)
{
    QuarnClass* attribute = GetCommonScriptingClasses().formerlySerializedAsAttribute;
    if (!attribute)
        return;
    static std::set<QuarnClass*> s_Done;
    for (ScriptingImagePtr image : images)
        for (int32_t i = 0, n = quarn_image_class_count(image); i < n; ++i)
        {
            QuarnClass* klass = quarn_image_class(image, i);
            if (!klass || !s_Done.insert(klass).second)
                continue;
            // Inherited fields too: the reader looks names up under the stored object's class.
            for (QuarnClass* owner = klass; owner; owner = quarn_class_parent(owner))
            {
                void* iter = nullptr;
                // The entry goes under klass, not owner: a field declared in Base is registered
                // for Derived as well when Derived is walked.
                while (QuarnField* field = quarn_class_next_field(owner, &iter))
                    RegisterFormerNames(quarn_class_name(klass), field, attribute);
            }
        }
}
