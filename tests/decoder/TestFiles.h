// Scratch folders and whole-file reads and writes for the decoder's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// A file that cannot be opened gives an empty vector, just like an empty file, so callers check
// the size before they index.
inline std::vector<uint8_t> ReadWholeFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// access follows links, so a link counts as existing only while its target does.
inline bool FileExists(const std::string& name) {
    return access(name.c_str(), F_OK) == 0;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "jamtest.XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        // mkdtemp replaces the six X in place, hence the writable, zero-terminated buffer. If it
        // fails, path stays empty.
        if (mkdtemp(buffer.data())) path = buffer.data();
    }
    ~ScratchDir() {
        std::error_code ignored;
        // The error_code form keeps remove_all from throwing out of the destructor. Links inside
        // the folder are removed, not followed.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename());
        // A directory_iterator promises no order, so comparing with a fixed list needs the sort.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string path;
};
