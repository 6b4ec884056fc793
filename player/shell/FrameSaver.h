// The S key: the frame on screen saved as a PNG of its exact decoded pixels, with LumerinConvert's
// encoder and image names, into the user's Pictures\Lumerin folder.
#pragma once

#include <string>

// Saves the frame shown; returns the line to show over the picture (where it went, or why not).
std::string SaveShownFrame();
