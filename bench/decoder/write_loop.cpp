// The baseline for the whole-program benchmark: reads every file of a folder into memory, removes
// them, then writes the same bytes back under the same names, one fopen/fwrite/fclose each, and
// prints the seconds the writing took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: write_loop FOLDER\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::vector<char>>> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().string(), std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    }
    for (const auto& f : files)
        std::filesystem::remove(f.first);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& f : files) {
        FILE* out = fopen(f.first.c_str(), "wb");
        if (!out || fwrite(f.second.data(), 1, f.second.size(), out) != f.second.size() || fclose(out) != 0) {
            fprintf(stderr, "write_loop: cannot write %s\n", f.first.c_str());
            return 1;
        }
    }
    printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
