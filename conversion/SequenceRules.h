// The rules of an image sequence and its WAV that hold on any system, over a file layer that a
// test can fake: the names of the files, whether a folder holds files of a sequence already or
// the whole conversion of a movie, the images kept gap-free from frame 0, and the sound cut to the
// frames kept. SequenceWriter follows them over the files it is given (SystemSequenceFiles: the
// system's).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include <string>
#include <vector>
#include "CompleteTarget.h"
#include "SequenceLogic.h"
#include "WavLayout.h"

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
// The file that holds the name in its folder while a conversion writes it, whatever the format:
// one of the program's own temporary names (~NAME.lock.lumerin-part), never a name of the user's.
std::wstring SequenceHoldPath(const SequenceTarget& target);
// The folder beside the images' that a run writes them into (~NAME.lumerin-part).
std::wstring AsideFolder(const SequenceTarget& target);
// path\name.
std::wstring InFolderOf(const std::wstring& folder, const std::wstring& name);
// NAME_*.png (or .tga) in the target's folder: every numbered image of the name.
std::wstring ImagePattern(const SequenceTarget& target);

// The system's error numbers the writer gives itself (those of Windows, which the messages name).
const uint32_t SystemErrorNotEnoughMemory = 8;
const uint32_t SystemErrorWriteFault = 29;
const uint32_t SystemErrorLockViolation = 33;
const uint32_t SystemErrorInvalidParameter = 87;

// The WAV of a sequence while it is written: under a temporary name beside its own until it is
// closed. Used by one thread.
class SequenceSound {
  public:
    virtual ~SequenceSound() {}
    // Appends the whole samples of bytes; 0, or the error: ERROR_FILE_TOO_LARGE when they would
    // carry the file past its format's 4 GiB (then TooLong), else the system's.
    virtual uint32_t Append(const void* audio, uint32_t bytes) = 0;
    // Sound bytes appended so far.
    virtual uint64_t Bytes() const = 0;
    virtual bool TooLong() const = 0;
    // Cuts the file to dataBytes of sound, writes the header for that length and moves the file
    // to its name. False with the system's error (which may be 0); the temporary file is gone then.
    virtual bool Close(uint64_t dataBytes, uint32_t* error) = 0;
    // Removes the temporary file, unless closed.
    virtual void Discard() = 0;
};

// What keeps every other conversion out of a name while the object lives.
class SequenceHold {
  public:
    virtual ~SequenceHold() {}
};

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
    // The file's bytes at any offset, while the object lives; nullptr when it cannot be opened.
    virtual std::unique_ptr<AviBytes> Open(const std::wstring& path) = 0;
    // Writes a file of the bytes, replacing one of the name; removed again when it cannot be
    // written whole. 0, or the system's error. Called by several threads at once.
    virtual uint32_t WriteWhole(const std::wstring& path, const void* data, size_t size) = 0;
    // The names (no folder) of the files in folder, not of the folders in it.
    virtual std::vector<std::wstring> Names(const std::wstring& folder) = 0;
    // Makes the folder; 0 when it is there, or the system's error.
    virtual uint32_t MakeFolder(const std::wstring& folder) = 0;
    // Removes the folder when it is empty.
    virtual void RemoveFolder(const std::wstring& folder) = 0;
    // Gives the file from the name to, replacing a file of that name; 0, or the system's error.
    virtual uint32_t Move(const std::wstring& from, const std::wstring& to) = 0;
    // The WAV of path, begun with the header of no sound; nullptr with the error in *error
    // (nothing is left then).
    virtual std::unique_ptr<SequenceSound> CreateSound(const std::wstring& path, const PcmFormat& pcm,
                                                       WavForm form, uint32_t* error) = 0;
    // Holds the file of path against every other conversion (SequenceHoldPath): nullptr with the
    // error in *error, SystemErrorLockViolation when a running conversion holds it.
    virtual std::unique_ptr<SequenceHold> Hold(const std::wstring& path, uint32_t* error) = 0;
};

// True when the target's folder holds any file of the sequence: a numbered image of its name
// (whatever the number), the facts file or the WAV; for a WAV alone, the WAV.
bool SequenceFilesExist(SequenceFiles& files, const SequenceTarget& target);
// True when the target holds the whole conversion of the movie, or of the part of partFrames
// frames from firstFrame when partFrames is not 0, judged from the files' bytes: its facts file
// says every frame of it was kept (and names that part), every image is whole (PNG: the
// signature, IHDR of the movie's size, chunks up to IEND at the end; TGA: the header and exactly
// the picture's bytes), and the WAV is of the movie's sound format and the length of the frames
// kept when it has sound, and absent when it has none. movie.frames is the whole movie's. For a
// WAV alone, only the WAV is judged, and never as holding a part: nothing in it says which part.
bool SequenceComplete(SequenceFiles& files, const SequenceTarget& target, const TargetShape& movie,
                      uint32_t firstFrame = 0, uint32_t partFrames = 0);

// Before a conversion: what an earlier one left that would say something untrue of this one (the
// facts file of images; nothing for a WAV alone, whose NAME.txt is no file of its own).
void ForgetEarlierFacts(SequenceFiles& files, const SequenceTarget& target);
// After the last image: the images kept run from frame 0 with no gap. Those from kept up to
// handed (written by threads that had not heard of a failure) are removed, and so are the
// images of an earlier, longer conversion of the name after them.
// For a part from the movie's frame `first`, the numbers run from there, and an earlier
// conversion's images before it go too.
void RemoveImagesAfter(SequenceFiles& files, const SequenceTarget& target, uint32_t kept, uint32_t handed,
                       uint32_t frameCount, uint32_t first = 0);
// Bytes of sound that go with the first `kept` frames, where soundEnd[i] is the sound's length
// after frame i; 0 for none.
uint64_t SoundOfFrames(const std::vector<uint64_t>& soundEnd, uint32_t kept);
