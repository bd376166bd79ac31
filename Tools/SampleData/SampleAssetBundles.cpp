/*
 * Collects the path-named lines of a description into container entries of an AssetBundle and
 * passes over its other lines. Each line is split into an asset reference and an optional preload
 * list, the references are resolved to instance IDs, and the entry records its slice of the shared
 * preload table. The first line that fails ends the work with its number in the error, and entries
 * added before it stay in the bundle.
 */
#include "Tools/SampleData/SampleAssetBundles.h"

#include <sstream>

#include "Runtime/Resources/AssetBundles/AssetBundle.h"

namespace
{
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // A character other than blank is known to exist here, so the backward search finds one too.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

bool IsSampleAssetBundleEntry(const std::string& path)
{
    return path.find('/') != std::string::npos;
}

bool BuildSampleAssetBundle(AssetBundle& bundle, const std::vector<SampleFieldLine>& fields,
                            const std::function<int(const std::string& name)>& resolve, std::string& error)
{
    for (const SampleFieldLine& field : fields)
    {
        if (!IsSampleAssetBundleEntry(field.path))
            continue;
        auto fail = [&](const std::string& why)
        {
            error = "line " + std::to_string(field.line) + ": " + field.path + ": " + why;
            return false;
        };
        std::string value = Trim(field.value);
        std::vector<std::string> preloads;
        const size_t keyword = value.find(" preload ");
        if (keyword != std::string::npos)
        {
            // The keyword with its two spaces is 9 characters long. In "&ROCK preload [&MESH]" it
            // is found at 5, so the list starts at 14 and the value is cut back to "&ROCK".
            const std::string list = Trim(value.substr(keyword + 9));
            if (list.size() < 2 || list.front() != '[' || list.back() != ']')
                return fail("the preload set is a list, [&A, &B]");
            std::istringstream items(list.substr(1, list.size() - 2));
            // Blank items are dropped, so "[]" and "[&A, ]" are accepted.
            for (std::string item; std::getline(items, item, ',');)
                if (!Trim(item).empty())
                    preloads.push_back(Trim(item));
            value = Trim(value.substr(0, keyword));
        }
        AssetInfo info;
        // Taken before this line's items are pushed: with 3 references in the table and 2 items,
        // the entry covers indices 3 and 4.
        info.preloadIndex = int32_t(bundle.m_PreloadTable.size());
        info.preloadSize = int32_t(preloads.size());
        for (const std::string& item : preloads)
        {
            // A lone "&", a name without "&" and an unknown name all end as 0 and share one error.
            const int id = item.size() > 1 && item[0] == '&' ? resolve(item.substr(1)) : 0;
            if (!id)
                return fail("no object is named '" + item + "'");
            bundle.m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id));
        }
        const int asset = value.size() > 1 && value[0] == '&' ? resolve(value.substr(1)) : 0;
        if (!asset)
            return fail("an entry names its asset, &NAME [preload [&A, &B]]");
        info.asset = PPtr<Object>::FromInstanceID(asset);
        bundle.AddEntry(field.path.c_str(), info);
    }
    return true;
}
