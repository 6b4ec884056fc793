#include "panel/FileNames.h"

void SplitFolder(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.find_last_of("\\/:");
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = path.substr(folder.size());
}

std::string SuggestedAviName(const std::string& source) {
    std::string folder, name;
    SplitFolder(source, folder, name);
    if (name.empty()) return std::string();
    size_t dot = name.find_last_of('.');
    // A name that is only an extension (".bik") keeps it as its name.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return folder + name + ".avi";
}
