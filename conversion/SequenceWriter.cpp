#include "SequenceWriter.h"

#include <string.h>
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
    hold = CreateFileW(LockPath(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (hold == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    ForgetEarlierFacts(files, target);
    if (movie.sound) {
        const DWORD code = wav.Open(WavPath(target), movie.pcm);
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
    const std::wstring path = ImagePath(target, index, movie.frameCount);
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
        RemoveImagesAfter(files, target, kept, frames, movie.frameCount);
    } else if (movie.sound) {
        kept = static_cast<uint32_t>(soundEnd.size());
    }
    bool wavOk = true;
    if (movie.sound) {
        // Without a single frame kept, the sound has nothing to go with either.
        if (kept == 0) {
            wav.Discard();
        } else {
            const uint64_t dataBytes = SoundOfFrames(soundEnd, kept);
            DWORD code = 0;
            wavOk = wav.Close(dataBytes, &code);
            if (wavOk)
                bytesKept += WavFileBytes(dataBytes);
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
            const std::string text = FactsText(facts);
            DWORD code = 0;
            if (WriteWholeFile(FactsPath(target), text.data(), text.size(), &code))
                bytesKept += text.size();
            else
                Fail(code);
        }
    }
    *complete = !failed.load() && wavOk;
    ReleaseHold();
    return kept;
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

bool SequenceComplete(const SequenceTarget& target, uint32_t movieFrames, bool sound) {
    SystemSequenceFiles files;
    return SequenceComplete(files, target, movieFrames, sound);
}
