#include "SequenceWriter.h"

#include <string.h>
#include "AviSink.h"
#include "WideText.h"

// One file of the given bytes; removed again when it cannot be written whole.
static bool WriteWholeFile(const std::wstring& path, const void* data, size_t size, DWORD* error) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    // A short write without an error is a full disk.
    if (!ok) *error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    if (!CloseHandle(file) && ok) {
        *error = GetLastError();
        ok = false;
    }
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

SequenceWriter::~SequenceWriter() {
    if (begun) {
        bool complete;
        Finish(&complete);
    }
    ReleaseHold();
}

void SequenceWriter::ReleaseHold() {
    if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
    hold = INVALID_HANDLE_VALUE;
}

void SequenceWriter::Fail(DWORD code) {
    DWORD none = 0;
    error.compare_exchange_strong(none, code ? code : ERROR_WRITE_FAULT);
    failed.store(true);
}

// path\name.
static std::wstring InFolderOf(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + name;
}

// The names of the files (not folders) in folder.
static std::vector<std::wstring> FolderNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(InFolderOf(folder, L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

bool SequenceWriter::Begin(const SequenceTarget& target, const MovieShape& movie, ImageEncoder* images) {
    this->target = target;
    this->movie = movie;
    encoder = IsImageFormat(target.format) ? images : nullptr;
    this->images = encoder != nullptr;
    frames = 0;
    soundEnd.clear();
    const size_t pixels = static_cast<size_t>(movie.width) * movie.height * 3;
    if (IsImageFormat(target.format)) {
        const uint32_t most = encoder ? encoder->MostSide() : 0;
        if (movie.width == 0 || movie.height == 0 || movie.width > most || movie.height > most ||
            pixels / 3 / movie.width != movie.height || pixels + movie.height > 0x7FFFFFFF) {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
    }
    ReleaseHold();
    // A WAV alone writes nothing but its own file: its temporary file, opened without sharing,
    // is the hold.
    if (IsImageFormat(target.format)) {
        hold = CreateFileW(LockPath(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (hold == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return false;
        }
    }
    // Images, their WAV and facts go into a folder of their own beside the sequence's, and into
    // place only at the end: an earlier sequence of the name is replaced only by a finished one.
    written = target;
    earlierKept = false;
    if (this->images) {
        written.folder = InFolderOf(target.folder, WideFromUtf8(AsideFolderName(Utf8FromWide(target.base))));
        // What a run that died left there is its own (the hold keeps a running one out).
        for (const std::wstring& name : FolderNames(written.folder))
            DeleteFileW(InFolderOf(written.folder, name).c_str());
        if (!CreateDirectoryW(written.folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = GetLastError();
            ReleaseHold();
            return false;
        }
    }
    ForgetEarlierFacts(files, written);
    if (movie.sound) {
        const DWORD code = wav.Open(WavPath(written), movie.pcm, movie.wavForm);
        if (code) {
            error = code;
            ReleaseHold();
            return false;
        }
    }
    if (this->images) {
        prefix = encoder->Prefix();
        // A 32-bit process has 2 GB of addresses: each thread holds about six frames (its two
        // buffers and the PNG encoder's rows, filtered rows and output), kept under 512 MB.
        unsigned threads = target.threads > MostEncoderThreads ? MostEncoderThreads : target.threads;
        while (threads > 1 && static_cast<uint64_t>(threads) * 6 * (prefix + pixels) > (512u << 20))
            threads--;
        encoder->Start(threads ? threads : 1);
        if (!pool.Start(threads, prefix + pixels, [this](unsigned worker, uint32_t index, uint8_t* buffer) {
                return WriteImage(worker, index, buffer);
            })) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            wav.Discard();
            ReleaseHold();
            return false;
        }
    }
    begun = true;
    return true;
}

bool SequenceWriter::WriteImage(unsigned worker, uint32_t index, uint8_t* buffer) {
    const std::wstring path = ImagePath(written, movie.firstFrame + index, movie.frameCount);
    DWORD code = 0;
    const uint8_t* image = nullptr;
    size_t bytes = 0;
    bool ok = encoder->Encode(worker, buffer, movie.width, movie.height, &image, &bytes);
    if (!ok) code = ERROR_NOT_ENOUGH_MEMORY;
    if (ok) ok = WriteWholeFile(path, image, bytes, &code);
    if (!ok) {
        Fail(code);
        return false;
    }
    imageBytes += bytes;
    return true;
}

uint8_t* SequenceWriter::FrameBuffer() {
    if (failed.load() || !begun) return nullptr;
    if (!images) {
        noPixels.resize(1); // no pixels go into a WAV
        return noPixels.data();
    }
    uint8_t* buffer = pool.Acquire();
    return buffer ? buffer + prefix : nullptr;
}

bool SequenceWriter::WriteFrame(uint8_t* pixels, const void* audio, uint32_t audioBytes) {
    if (failed.load() || !begun) return false;
    if (movie.sound) {
        const DWORD code = wav.Append(audio, audioBytes);
        if (code) {
            Fail(code);
            return false;
        }
        soundEnd.push_back(wav.Bytes());
        soundWritten.store(wav.Bytes());
    }
    if (images) pool.Submit(frames, pixels - prefix);
    frames++;
    return !failed.load();
}

uint32_t SequenceWriter::FramesDone() {
    return images ? pool.Completed() : frames;
}

uint32_t SequenceWriter::Finish(bool* complete) {
    if (!begun) {
        *complete = false;
        return 0;
    }
    begun = false;
    uint32_t kept = frames;
    if (images) {
        kept = pool.Finish();
        RemoveImagesAfter(files, written, kept, frames, movie.frameCount, movie.firstFrame);
    } else if (movie.sound) {
        kept = static_cast<uint32_t>(soundEnd.size());
    }
    bool wavOk = true;
    const uint32_t wanted = movie.partFrames ? movie.partFrames : movie.frameCount;
    const bool finished = kept == wanted && !failed.load();
    // A WAV alone that did not finish leaves an earlier one as it was.
    if (!images && movie.sound && !finished && files.Exists(WavPath(target))) {
        earlierKept = true;
        kept = 0;
    }
    if (movie.sound) {
        // Without a single frame kept, the sound has nothing to go with either.
        if (kept == 0) {
            wav.Discard();
        } else {
            const uint64_t dataBytes = SoundOfFrames(soundEnd, kept);
            DWORD code = 0;
            wavOk = wav.Close(dataBytes, &code);
            if (wavOk)
                bytesKept += wav.FileBytes(dataBytes);
            else
                Fail(code);
        }
    }
    if (images) {
        bytesKept += imageBytes.load();
        if (kept > 0) {
            // The names in the facts are the folder's own, NAME in front.
            const std::string base = Utf8FromWide(target.base);
            SequenceFacts facts = {};
            facts.movie = movie.movieName;
            facts.images =
                SequencePattern(base, FrameNumberDigits(movie.frameCount), ImageExtension(target.format));
            facts.frames = kept;
            facts.movieFrames = movie.frameCount;
            facts.rate = movie.rate;
            facts.divisor = movie.divisor;
            facts.width = movie.width;
            facts.height = movie.height;
            facts.sound = movie.sound && wavOk;
            facts.pcm = movie.pcm;
            facts.wav = base + ".wav";
            facts.firstFrame = movie.firstFrame;
            facts.partFrames = movie.partFrames;
            const std::string text = FactsText(facts);
            DWORD code = 0;
            if (WriteWholeFile(FactsPath(written), text.data(), text.size(), &code))
                bytesKept += text.size();
            else
                Fail(code);
        }
    }
    if (images && !PutInPlace(finished && wavOk)) kept = 0;
    *complete = !failed.load() && wavOk;
    ReleaseHold();
    return kept;
}

bool SequenceWriter::PutInPlace(bool finished) {
    std::vector<std::string> folder, aside;
    for (const std::wstring& name : FolderNames(target.folder))
        folder.push_back(Utf8FromWide(name));
    for (const std::wstring& name : FolderNames(written.folder))
        aside.push_back(Utf8FromWide(name));
    const SequenceEnd end =
        PlanSequenceEnd(folder, aside, Utf8FromWide(target.base), target.format, finished);
    bool placed = !end.earlierKept;
    earlierKept = end.earlierKept;
    for (const std::string& name : end.moves) {
        const std::wstring wide = WideFromUtf8(name);
        if (!MoveFileExW(InFolderOf(written.folder, wide).c_str(), InFolderOf(target.folder, wide).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // The rest stays in the folder beside: the message says where.
            Fail(GetLastError());
            return false;
        }
    }
    for (const std::string& name : end.removals)
        DeleteFileW(InFolderOf(target.folder, WideFromUtf8(name)).c_str());
    // What was not moved is this run's and goes.
    for (const std::wstring& name : FolderNames(written.folder))
        DeleteFileW(InFolderOf(written.folder, name).c_str());
    RemoveDirectoryW(written.folder.c_str());
    if (end.earlierKept) bytesKept = 0;
    return placed;
}

bool SystemSequenceFiles::Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SystemSequenceFiles::Remove(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != 0;
}

bool SystemSequenceFiles::AnyMatch(const std::wstring& pattern) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

bool SystemSequenceFiles::ReadStart(const std::wstring& path, size_t most, std::string* bytes,
                                    uint64_t* size) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    bool ok = GetFileSizeEx(file, &length) && length.QuadPart >= 0;
    if (ok) {
        *size = static_cast<uint64_t>(length.QuadPart);
        bytes->assign(static_cast<size_t>(*size < most ? *size : most), '\0');
        DWORD got = 0;
        ok = bytes->empty() ||
             (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
              got == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

bool SequenceFilesExist(const SequenceTarget& target) {
    SystemSequenceFiles files;
    return SequenceFilesExist(files, target);
}

namespace {

// A file open for reading while the object lives.
class OpenFileBytes : public HandleBytes {
  public:
    explicit OpenFileBytes(HANDLE handle) : HandleBytes(handle), owned(handle) {}
    ~OpenFileBytes() override { CloseHandle(owned); }

  private:
    HANDLE owned;
};

} // namespace

std::unique_ptr<AviBytes> SystemSequenceFiles::Open(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<AviBytes>(new OpenFileBytes(file));
}

bool SequenceComplete(const SequenceTarget& target, const TargetShape& movie, uint32_t firstFrame,
                      uint32_t partFrames) {
    SystemSequenceFiles files;
    return SequenceComplete(files, target, movie, firstFrame, partFrames);
}
