#pragma once
// The container lines of an AssetBundle in a sample description: a line whose name is an
// asset path adds an entry, "assets/models/rock.prefab = &ROCK preload [&SCRIPT, &MESH]";
// the preload lists are appended to the bundle's preload table in line order.
#include <functional>
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class AssetBundle;

/// An asset path: any name with a '/' in it.
bool IsSampleAssetBundleEntry(const std::string& path);
/// resolve gives the instance ID of a &NAME (0 when unknown).
bool BuildSampleAssetBundle(AssetBundle& bundle, const std::vector<SampleFieldLine>& fields,
                            const std::function<int(const std::string& name)>& resolve, std::string& error);
