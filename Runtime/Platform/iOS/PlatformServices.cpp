/*
 * Holds unrelated services that share no state with one another: an idle timer flag, a storyboard
 * name read once from the main bundle, a fontconfig lookup, a replaceable source of fallback font
 * names and a backup-exclusion hook.
 */
#include "Runtime/Platform/iOS/PlatformServices.h"

#include <atomic>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <mutex>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostSandbox.h"

namespace
{
std::atomic<bool> g_IdleTimerEnabled{true};

// Held by pointer because a std::once_flag cannot be rearmed; a reset points this at a new one.
std::once_flag* g_StoryboardOnce = new std::once_flag();
std::string* g_StoryboardName = nullptr;

const char** (*g_FallbackFonts)() = nullptr;
} // namespace

bool IsIdleTimerEnabled()
{
    return g_IdleTimerEnabled.load();
}

void SetIdleTimerEnabled(bool enabled)
{
    g_IdleTimerEnabled.store(enabled);
}

const char* GetLaunchStoryboardName()
{
    std::call_once(*g_StoryboardOnce, [] {
        const HostBundle* bundle = GetHostMainBundle();
        const EngineString* value = bundle ? bundle->GetInfoValue("UILaunchStoryboardName") : nullptr;
        // Copied, so the returned pointer does not depend on the bundle's own string.
        if (value)
            g_StoryboardName = new std::string(value->c_str());
    });
    return g_StoryboardName ? g_StoryboardName->c_str() : nullptr;
}

// Pointers handed out earlier dangle after this, and it must not overlap a call to
// GetLaunchStoryboardName, which reads the same two variables.
void ResetLaunchStoryboardNameCache()
{
    delete g_StoryboardName;
    g_StoryboardName = nullptr;
    g_StoryboardOnce = new std::once_flag();
}

SystemFontInfo FindSystemFont(const char* family, bool bold, bool italic)
{
    SystemFontInfo info;
    if (!family || !*family || !FcInit())
        return info;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return info;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects both substitutions first: this one applies the configuration's rules,
    // the next fills in properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return info;

    // Strings fetched from the match belong to it, so each is copied into info before the match is
    // destroyed.
    FcChar8* text = nullptr;
    // The match must be of the requested family: fontconfig otherwise offers any font.
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch &&
        strcasecmp(reinterpret_cast<const char*>(text), family) == 0)
    {
        info.familyName = reinterpret_cast<const char*>(text);
        // A path of 256 bytes or more is left empty while the other fields are still filled.
        if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch && std::strlen((const char*)text) < 256)
            info.path = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(match, FC_FULLNAME, 0, &text) == FcResultMatch)
            info.fontName = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(match, FC_STYLE, 0, &text) == FcResultMatch)
            info.styleName = reinterpret_cast<const char*>(text);
        // Style flags describe the match, not the request. Weights above bold count as bold, and
        // every slant but roman, oblique included, counts as italic.
        int weight = 0, slant = 0;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
            info.bold = weight >= FC_WEIGHT_BOLD;
        if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch)
            info.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return info;
}

const char** OrvexGetFallbackFontNamesEngine()
{
    static const char* s_None[] = {nullptr};
    // Asked anew on each call, so the shell's list may change. A null answer becomes the empty
    // list, and callers can walk the result without a null check.
    const char** names = g_FallbackFonts ? g_FallbackFonts() : nullptr;
    return names ? names : s_None;
}

void SetFallbackFontNamesFunction(const char** (*function)())
{
    g_FallbackFonts = function;
}

bool SetFileExcludedFromBackup(const char* path, unsigned mask, unsigned flags)
{
    // 9 is bits 0 and 3 (1 + 8). Mask 8 with flags 6 passes false, since 6 & 9 is 0; mask 1 with
    // flags 8 passes true, because flags is not narrowed by mask.
    if ((mask & 9u) == 0)
        return true;
    return HostSetFileBackupExclusion(path, (flags & 9u) != 0);
}
