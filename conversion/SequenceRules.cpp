/*
 * Names the files of a sequence, judges whether a folder already holds a whole conversion and
 * clears away what an earlier one left. The paths are all built from the target's folder and base,
 * so checks and removals look for the same names. Nothing is remembered between calls; what is
 * known comes from the target and from SequenceFiles. Image numbers take their width from the
 * frame count passed in, so it must be the whole movie's count even for a part, or the names will
 * not match.
 */
#include "SequenceRules.h"

#include <string.h>
#include "TemporaryName.h"
#include "TgaHeader.h"

static std::wstring Widen(const std::string& text) {
    std::wstring out;
    for (char c : text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c)); // ASCII names and patterns only
    return out;
}

std::wstring InFolderOf(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder;
    // An empty folder gets no separator, which leaves the name relative, and a root such as "C:\"
    // does not get a second one.
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + name;
}

static std::wstring InFolder(const SequenceTarget& target, const std::wstring& name) {
    return InFolderOf(target.folder, name);
}

const char* ImageExtension(OutputFormat format) {
    return format == OutputFormat::Tga ? "tga" : "png";
}

std::wstring ImagePath(const SequenceTarget& target, uint32_t index, uint32_t frameCount) {
    // The numbered tail is made with an empty base and the wide base put in front, so the base's
    // own characters never pass through a narrow string. Index 7 of 200 frames gives "_0007.png".
    return InFolder(target, target.base + Widen(SequenceImageName("", index, FrameNumberDigits(frameCount),
                                                                  ImageExtension(target.format))));
}

std::wstring WavPath(const SequenceTarget& target) {
    return InFolder(target, target.base + L".wav");
}

std::wstring FactsPath(const SequenceTarget& target) {
    return InFolder(target, target.base + L".txt");
}

std::wstring SequenceHoldPath(const SequenceTarget& target) {
    // The ".lock" keeps this name apart from AsideFolder's, which is made from the bare base in
    // the same folder.
    return InFolder(target, TemporaryNameFor(target.base + L".lock"));
}

std::wstring AsideFolder(const SequenceTarget& target) {
    return InFolder(target, TemporaryNameFor(target.base));
}

std::wstring ImagePattern(const SequenceTarget& target) {
    return InFolder(target, target.base + L"_*." + Widen(ImageExtension(target.format)));
}

bool SequenceComplete(SequenceFiles& files, const SequenceTarget& target, const TargetShape& movie,
                      uint32_t firstFrame, uint32_t partFrames) {
    const uint32_t wanted = partFrames ? partFrames : movie.frames;
    // The sound is that of the frames kept.
    TargetShape kept = movie;
    kept.frames = wanted;
    std::unique_ptr<AviBytes> wav = files.Open(WavPath(target));
    // A WAV alone has no facts file or images to judge, so the answer is settled here.
    if (target.format == OutputFormat::Wav) return partFrames == 0 && wav && WavHoldsSound(*wav, movie);
    // With sound the WAV must be there and fit the kept frames; without sound the mere presence of
    // one means another conversion.
    if (movie.sound ? !wav || !WavHoldsSound(*wav, kept) : wav != nullptr) return false;
    const size_t mostFacts = 64 * 1024;
    std::string facts, frames, total, first, last;
    uint64_t size = 0;
    // A facts file over the limit is refused, since a key beyond the part read would seem to be
    // missing. Zero wanted frames are refused too, or the image loop below would pass without
    // looking at a file.
    if (!files.ReadStart(FactsPath(target), mostFacts, &facts, &size) || size > mostFacts ||
        !FactValue(facts, "frames", &frames) || !FactValue(facts, "movie_frames", &total) ||
        frames != std::to_string(wanted) || total != std::to_string(movie.frames) || wanted == 0)
        return false;
    // The part it holds, as its facts name it: none for the whole movie.
    const bool named = FactValue(facts, "first_frame", &first) && FactValue(facts, "last_frame", &last);
    // For 50 frames from 100 the facts must say 100 and 149. For the whole movie they must not
    // name a range, even one that covers every frame.
    if (partFrames ? !named || first != std::to_string(firstFrame) ||
                         last != std::to_string(firstFrame + partFrames - 1)
                   : named)
        return false;
    uint8_t tga[TgaHeaderSize];
    // One expected header serves every TGA of the sequence, as they all share the movie's size.
    BuildTgaHeader(tga, static_cast<int32_t>(movie.width), static_cast<int32_t>(movie.height), true);
    for (uint32_t i = 0; i < wanted; i++) {
        // A part's images keep the movie's own frame numbers, so the first one of a part from
        // frame 100 is number 100, not 0.
        std::unique_ptr<AviBytes> image = files.Open(ImagePath(target, firstFrame + i, movie.frames));
        if (!image) return false;
        const bool whole = target.format == OutputFormat::Png ? PngHoldsFrame(*image, movie.width, movie.height)
                                                              : TgaHoldsFrame(*image, tga, movie.width, movie.height);
        if (!whole) return false;
    }
    return true;
}

bool SequenceFilesExist(SequenceFiles& files, const SequenceTarget& target) {
    if (files.Exists(WavPath(target))) return true;
    if (target.format == OutputFormat::Wav) return false;
    if (files.Exists(FactsPath(target))) return true;
    return files.AnyMatch(ImagePattern(target));
}

void ForgetEarlierFacts(SequenceFiles& files, const SequenceTarget& target) {
    // A WAV alone has no facts file: a NAME.txt beside it is the user's.
    if (IsImageFormat(target.format)) files.Remove(FactsPath(target));
}

void RemoveImagesAfter(SequenceFiles& files, const SequenceTarget& target, uint32_t kept, uint32_t handed,
                       uint32_t frameCount, uint32_t first) {
    // Failed removals do not stop this loop, since a number in the range may never have been
    // written while a later one was. With first 100, kept 5 and handed 8 it takes 105 to 107, and
    // the next loop goes on from 108.
    for (uint32_t i = kept; i < handed; i++)
        files.Remove(ImagePath(target, first + i, frameCount));
    // An earlier conversion's images are numbered on from 0 too: the first one missing ends them,
    // after this one's and, for a part, before it.
    for (uint32_t i = first + (handed > kept ? handed : kept); i < 0xFFFFFFFFu; i++)
        if (!files.Remove(ImagePath(target, i, frameCount))) break;
    // Tests before it decrements, so the unsigned index ends after 0 without wrapping, and a first
    // of 0 removes nothing.
    for (uint32_t i = first; i-- > 0;)
        if (!files.Remove(ImagePath(target, i, frameCount))) break;
}

uint64_t SoundOfFrames(const std::vector<uint64_t>& soundEnd, uint32_t kept) {
    if (kept == 0 || soundEnd.empty()) return 0;
    // A kept count beyond the recorded frames takes the last length: ends of 100, 200 and 300 give
    // 200 for two frames and 300 for five.
    return soundEnd[(kept <= soundEnd.size() ? kept : soundEnd.size()) - 1];
}
