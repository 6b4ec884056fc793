// How an image sequence or a WAV file ends, apart from the platform: which files of a folder are
// an earlier conversion's of the same name, and what becomes of them and of the files a run wrote
// aside. A run writes its files into a folder of its own beside the target's (or, for a WAV
// alone, under a temporary name); only a finished run replaces an earlier conversion, and a run
// that did not finish is moved into place only where there was none. Builds on any system.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>
#include "SequenceLogic.h"

// True when name (no folder) is a file of an earlier conversion of base in format: for images,
// NAME_ and digits (any number of them) with the format's extension, NAME.txt and NAME.wav; for a
// WAV alone, NAME.wav only. Letters are compared without case, as the file system does.
bool IsEarlierSequenceFile(const std::string& name, const std::string& base, OutputFormat format);

struct SequenceEnd {
    // Files written aside, moved into place in this order (names, no folder; each moved to the
    // same name in the sequence's folder, replacing a file of that name).
    std::vector<std::string> moves;
    // Files of the earlier conversion removed after the moves.
    std::vector<std::string> removals;
    // An earlier conversion stays as it was, and what the run wrote is removed.
    bool earlierKept = false;
};

// The end of a run: folder holds the names in the sequence's folder, aside the names the run
// wrote aside (the images kept, the WAV and the facts file). The images move before the WAV and
// the facts file, so that a facts file in place always describes images that are.
SequenceEnd PlanSequenceEnd(const std::vector<std::string>& folder, const std::vector<std::string>& aside,
                            const std::string& base, OutputFormat format, bool finished);
