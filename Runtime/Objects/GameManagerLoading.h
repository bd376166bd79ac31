#pragma once
// The two start-up steps that fill the global slots of the ManagerContext from the
// global-managers file: the settings needed before graphics exist, then every global
// manager and the assets they reference.
#include <string>
#include <vector>

class Object;

/// Reads the six managers start-up needs first; "" on success, else the error text.
std::string PreloadGlobalGameManagers(const std::string& managersPath);

/// The asset list of a PreloadData object belongs to the loading subsystem, which installs
/// this; without it a PreloadData lists nothing.
typedef void (*PreloadDataAssetListFunction)(Object& preloadData, std::vector<int>& instanceIDs);
void SetPreloadDataAssetListFunction(PreloadDataAssetListFunction function);

/// Reads the global managers whose bit is set in mask, then the assets they need; "" on
/// success, else the error text.
std::string LoadGameManagerAssets(const std::string& managersPath, const std::string& assetsPath, unsigned mask);
