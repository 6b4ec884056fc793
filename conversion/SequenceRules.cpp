#include "SequenceRules.h"

#include <string.h>

static std::wstring Widen(const std::string& text) {
    std::wstring out;
    for (char c : text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c)); // ASCII names and patterns only
    return out;
}

static std::wstring InFolder(const SequenceTarget& target, const std::wstring& name) {
    std::wstring path = target.folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + name;
}

const char* ImageExtension(OutputFormat format) {
    return format == OutputFormat::Tga ? "tga" : "png";
}

std::wstring ImagePath(const SequenceTarget& target, uint32_t index, uint32_t frameCount) {
    return InFolder(target, target.base + Widen(SequenceImageName("", index, FrameNumberDigits(frameCount),
                                                                  ImageExtension(target.format))));
}

std::wstring WavPath(const SequenceTarget& target) {
    return InFolder(target, target.base + L".wav");
}

std::wstring FactsPath(const SequenceTarget& target) {
    return InFolder(target, target.base + L".txt");
}

std::wstring LockPath(const SequenceTarget& target) {
    return InFolder(target, target.base + L".lock");
}

std::wstring ImagePattern(const SequenceTarget& target) {
    return InFolder(target, target.base + L"_*." + Widen(ImageExtension(target.format)));
}

static bool WavWhole(SequenceFiles& files, const std::wstring& path) {
    std::string h;
    uint64_t size = 0;
    if (!files.ReadStart(path, WavHeaderBytes, &h, &size) || h.size() != WavHeaderBytes) return false;
    if (h.compare(0, 4, "RIFF") || h.compare(8, 8, "WAVEfmt ") || h.compare(36, 4, "data")) return false;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(h.data());
    const uint32_t data = b[40] | b[41] << 8 | b[42] << 16 | static_cast<uint32_t>(b[43]) << 24;
    return WavFileBytes(data) == size;
}

bool SequenceComplete(SequenceFiles& files, const SequenceTarget& target, uint32_t movieFrames, bool sound) {
    if (target.format == OutputFormat::Wav) return sound && WavWhole(files, WavPath(target));
    const size_t mostFacts = 64 * 1024;
    std::string facts, frames, total;
    uint64_t size = 0;
    if (!files.ReadStart(FactsPath(target), mostFacts, &facts, &size) || size > mostFacts ||
        !FactValue(facts, "frames", &frames) || !FactValue(facts, "movie_frames", &total) ||
        frames != std::to_string(movieFrames) || total != frames)
        return false;
    if (sound != files.Exists(WavPath(target))) return false;
    if (sound && !WavWhole(files, WavPath(target))) return false;
    for (uint32_t i = 0; i < movieFrames; i++)
        if (!files.Exists(ImagePath(target, i, movieFrames))) return false;
    return movieFrames > 0;
}

bool SequenceFilesExist(SequenceFiles& files, const SequenceTarget& target) {
    if (files.Exists(WavPath(target))) return true;
    if (target.format == OutputFormat::Wav) return false;
    if (files.Exists(FactsPath(target))) return true;
    return files.AnyMatch(ImagePattern(target));
}

void ForgetEarlierFacts(SequenceFiles& files, const SequenceTarget& target) {
    files.Remove(FactsPath(target));
}

void RemoveImagesAfter(SequenceFiles& files, const SequenceTarget& target, uint32_t kept, uint32_t handed,
                       uint32_t frameCount) {
    for (uint32_t i = kept; i < handed; i++)
        files.Remove(ImagePath(target, i, frameCount));
    // An earlier conversion's images are numbered on from 0 too: the first one missing ends them.
    for (uint32_t i = handed > kept ? handed : kept; i < 0xFFFFFFFFu; i++)
        if (!files.Remove(ImagePath(target, i, frameCount))) break;
}

uint64_t SoundOfFrames(const std::vector<uint64_t>& soundEnd, uint32_t kept) {
    if (kept == 0 || soundEnd.empty()) return 0;
    return soundEnd[(kept <= soundEnd.size() ? kept : soundEnd.size()) - 1];
}
