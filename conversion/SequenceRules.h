// The rules of an image sequence and its WAV that hold on any system, over a file layer that a
// test can fake: the names of the files, whether a folder holds files of a sequence already or
// the whole conversion of a movie, the images kept gap-free from frame 0, and the sound cut to the
// frames kept. SequenceWriter follows them over the system's files.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "SequenceLogic.h"

struct SequenceTarget {
    std::wstring folder; // holds the files; must exist
    std::wstring base;   // NAME of NAME_0000.png, NAME.wav, NAME.txt
    OutputFormat format = OutputFormat::Png;
    unsigned threads = 1; // encoding threads for images
    // The movie's file name for the facts file, in UTF-8; empty for the name the library opened
    // (which may be its short name).
    std::string movieName;
};

// "png" or "tga".
const char* ImageExtension(OutputFormat format);
// The file names of a target's outputs.
std::wstring ImagePath(const SequenceTarget& target, uint32_t index, uint32_t frameCount);
std::wstring WavPath(const SequenceTarget& target);
std::wstring FactsPath(const SequenceTarget& target);
std::wstring LockPath(const SequenceTarget& target);
// NAME_*.png (or .tga) in the target's folder: every numbered image of the name.
std::wstring ImagePattern(const SequenceTarget& target);

// The files of a target's folder, as the rules reach them.
class SequenceFiles {
  public:
    virtual ~SequenceFiles() {}
    // A file or folder of that name is there.
    virtual bool Exists(const std::wstring& path) = 0;
    // Removes the file; false when there was none or it cannot be removed.
    virtual bool Remove(const std::wstring& path) = 0;
    // Some file or folder matches the pattern ('*' in its last part).
    virtual bool AnyMatch(const std::wstring& pattern) = 0;
    // The file's size and its first bytes, at most `most` of them; false when it cannot be read.
    virtual bool ReadStart(const std::wstring& path, size_t most, std::string* bytes, uint64_t* size) = 0;
};

// True when the target's folder holds any file of the sequence: a numbered image of its name
// (whatever the number), the facts file or the WAV; for a WAV alone, the WAV.
bool SequenceFilesExist(SequenceFiles& files, const SequenceTarget& target);
// True when the target holds the whole conversion of a movie of movieFrames frames: its facts
// file says all of them were kept, every image is there, and the WAV (for a movie with sound) is
// there with a header that agrees with its size. For a WAV alone, only the WAV is judged.
bool SequenceComplete(SequenceFiles& files, const SequenceTarget& target, uint32_t movieFrames, bool sound);

// Before a conversion: what an earlier one left that would say something untrue of this one.
void ForgetEarlierFacts(SequenceFiles& files, const SequenceTarget& target);
// After the last image: the images kept run from frame 0 with no gap. Those from kept up to
// handed (written by threads that had not heard of a failure) are removed, and so are the
// images of an earlier, longer conversion of the name after them.
void RemoveImagesAfter(SequenceFiles& files, const SequenceTarget& target, uint32_t kept, uint32_t handed,
                       uint32_t frameCount);
// Bytes of sound that go with the first `kept` frames, where soundEnd[i] is the sound's length
// after frame i; 0 for none.
uint64_t SoundOfFrames(const std::vector<uint64_t>& soundEnd, uint32_t kept);
