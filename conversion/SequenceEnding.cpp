#include "SequenceEnding.h"

#include <algorithm>

static char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

bool IsEarlierSequenceFile(const std::string& name, const std::string& base, OutputFormat format) {
    if (SameName(name, base + ".wav")) return true;
    if (!IsImageFormat(format)) return false;
    if (SameName(name, base + ".txt")) return true;
    const std::string extension = std::string(".") + OutputFormatName(format);
    if (name.size() < base.size() + 2 + extension.size() || !SameName(name.substr(0, base.size()), base) ||
        name[base.size()] != '_' || !SameName(name.substr(name.size() - extension.size()), extension))
        return false;
    for (size_t i = base.size() + 1; i < name.size() - extension.size(); i++)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The order of the moves: images first, then the WAV, the facts file last.
static int MoveRank(const std::string& name, const std::string& base) {
    if (SameName(name, base + ".txt")) return 2;
    if (SameName(name, base + ".wav")) return 1;
    return 0;
}

SequenceEnd PlanSequenceEnd(const std::vector<std::string>& folder, const std::vector<std::string>& aside,
                            const std::string& base, OutputFormat format, bool finished) {
    SequenceEnd end;
    std::vector<std::string> earlier;
    for (const std::string& name : folder)
        if (IsEarlierSequenceFile(name, base, format)) earlier.push_back(name);
    if (!finished && !earlier.empty()) {
        end.earlierKept = true;
        return end;
    }
    // By name within a rank, whatever order the folder lists them in: the images in their frames'
    // order, so a move refused part way leaves the first images in place, with no gap.
    std::vector<std::string> sorted(aside);
    std::sort(sorted.begin(), sorted.end());
    for (int rank = 0; rank <= 2; rank++)
        for (const std::string& name : sorted)
            if (MoveRank(name, base) == rank) end.moves.push_back(name);
    // What the moves do not replace: images of other numbers or digit counts, and an earlier
    // WAV or facts file the run did not write.
    for (const std::string& name : earlier) {
        bool replaced = false;
        for (const std::string& moved : end.moves)
            if (SameName(moved, name)) replaced = true;
        if (!replaced) end.removals.push_back(name);
    }
    return end;
}
