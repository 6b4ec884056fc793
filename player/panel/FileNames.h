// Names the file choosers suggest. Pure, built and tested on any system.
#pragma once

#include <string>

// The AVI file a movie converts into by default: NAME.avi beside it (its extension, if any,
// replaced; a dot in a folder's name is no extension). Empty for an empty source.
std::string SuggestedAviName(const std::string& source);

// A path's folder (with its closing separator; empty when it has none) and its file name.
void SplitFolder(const std::string& path, std::string& folder, std::string& name);
