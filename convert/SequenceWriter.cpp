/*
 * Writes a movie's frames as numbered PNG or TGA images, with its sound in a WAV beside them, or
 * as a WAV alone. Begin takes a lock file for the name, opens the WAV under a temporary name and
 * starts the encoder pool. For each frame the caller fills the memory from FrameBuffer and passes
 * it to WriteFrame, which appends sound on the calling thread and leaves images to the pool.
 * Finish trims the output to the frames that can be kept, then names the WAV and writes the facts.
 * The first error, from whichever thread, is kept in shared atomics and stops further frames. The
 * functions at the end examine output already on disk.
 */
#include "SequenceWriter.h"

#include <string.h>
#include "PngEncoder.h"
#include "TgaImage.h"

static std::wstring Widen(const std::string& text) {
    std::wstring out;
    for (char c : text)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c)); // ASCII names and patterns only
    return out;
}

// An empty folder gives a path relative to the current directory, and a separator is added only
// when the folder lacks one.
static std::wstring InFolder(const SequenceTarget& target, const std::wstring& name) {
    std::wstring path = target.folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + name;
}

// Everything but Tga gives png, Wav included, so ask only for image formats.
static const char* Extension(OutputFormat format) {
    return format == OutputFormat::Tga ? "tga" : "png";
}

// The digits come from the movie's frame count, not from the frames kept. Writing and deleting
// must pass the same count, or Finish would look for names that WriteImage never made.
std::wstring ImagePath(const SequenceTarget& target, uint32_t index, uint32_t frameCount) {
    return InFolder(target, target.base + Widen(SequenceImageName("", index, FrameNumberDigits(frameCount),
                                                                  Extension(target.format))));
}

std::wstring WavPath(const SequenceTarget& target) {
    return InFolder(target, target.base + L".wav");
}

std::wstring FactsPath(const SequenceTarget& target) {
    return InFolder(target, target.base + L".txt");
}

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
    // A failing close also makes the file bad, but it does not replace the code of an earlier
    // write error.
    if (!CloseHandle(file) && ok) {
        *error = GetLastError();
        ok = false;
    }
    // Deleting has to follow the close, because the file was opened without sharing.
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

// A conversion dropped midway is still finished, so its good frames are kept and the WAV gets its
// name.
SequenceWriter::~SequenceWriter() {
    if (begun) {
        bool complete;
        Finish(&complete);
    }
    ReleaseHold();
}

// Closing the handle also deletes the lock file, which was opened to be deleted on close. Calling
// this again does nothing.
void SequenceWriter::ReleaseHold() {
    if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
    hold = INVALID_HANDLE_VALUE;
}

// Only the first code stays: after a full disk (112), a later access error (5) changes nothing. A
// code of 0 becomes a write fault, so a failure always has a cause. error is set before failed, so
// a thread that sees failed also finds the cause.
void SequenceWriter::Fail(DWORD code) {
    DWORD none = 0;
    error.compare_exchange_strong(none, code ? code : ERROR_WRITE_FAULT);
    failed.store(true);
}

// begun is set only at the very end, and each failure undoes the steps before it, so FrameBuffer,
// WriteFrame and Finish refuse to work after a failed Begin. Failures here set error directly and
// leave failed alone.
bool SequenceWriter::Begin(const SequenceTarget& target, const MovieShape& movie) {
    this->target = target;
    this->movie = movie;
    images = IsImageFormat(target.format);
    frames = 0;
    wavBytes = 0;
    soundWritten.store(0);
    soundEnd.clear();
    // Bytes rather than pixels, three for each: 1920 x 1080 gives 6,220,800.
    const size_t pixels = static_cast<size_t>(movie.width) * movie.height * 3;
    if (images) {
        // A TGA stores its size in 16 bits; stb counts a PNG's bytes in an int.
        const uint32_t most = target.format == OutputFormat::Tga ? 0xFFFF : 0x7FFFFFF;
        // The zero tests come first because the division needs a width. Dividing back catches a
        // product that wrapped: in a 32-bit process 65536 x 65536 gives 0 bytes, and 0 is not the
        // height. The added height allows one filter byte for each PNG row.
        if (movie.width == 0 || movie.height == 0 || movie.width > most || movie.height > most ||
            pixels / 3 / movie.width != movie.height || pixels + movie.height > 0x7FFFFFFF) {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
    }
    ReleaseHold();
    // Opened without sharing, so a second conversion to the same folder and base fails here while
    // this one runs. The system removes the file when the handle closes, even if the process dies.
    hold = CreateFileW(InFolder(target, target.base + L".lock").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (hold == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    // The facts of an earlier conversion say nothing true about this one.
    DeleteFileW(FactsPath(target).c_str());
    if (movie.sound && !OpenWav()) {
        // OpenWav has already removed its own file, so only the lock is left to give back.
        ReleaseHold();
        return false;
    }
    if (images) {
        // Room for the TGA header in front of the pixels lets WriteImage write both in one piece.
        prefix = target.format == OutputFormat::Tga ? TgaHeaderSize : 0;
        // A 32-bit process has 2 GB of addresses: each thread holds about six frames (its two
        // buffers and the PNG encoder's rows, filtered rows and output), kept under 512 MB.
        unsigned threads = target.threads > MostEncoderThreads ? MostEncoderThreads : target.threads;
        // For 1920 x 1080 PNGs a thread counts as 37,324,800 bytes, so 14 threads fit in
        // 536,870,912 and 15 do not. The cast comes first to keep the product from wrapping in 32
        // bits. One thread remains however large the frame is.
        while (threads > 1 && static_cast<uint64_t>(threads) * 6 * (prefix + pixels) > (512u << 20))
            threads--;
        // Each worker has a slot of its own in both lists, so encoding needs no lock.
        scratch.assign(threads ? threads : 1, std::vector<uint8_t>());
        encoded.assign(threads ? threads : 1, std::vector<uint8_t>());
        if (!pool.Start(threads, prefix + pixels, [this](unsigned worker, uint32_t index, uint8_t* buffer) {
                return WriteImage(worker, index, buffer);
            })) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            if (wav != INVALID_HANDLE_VALUE) {
                CloseHandle(wav);
                wav = INVALID_HANDLE_VALUE;
                DeleteFileW(wavPartPath.c_str());
            }
            ReleaseHold();
            return false;
        }
    }
    begun = true;
    return true;
}

// Called by the pool, with several images possibly in progress at once. It reads target and movie,
// which must not change meanwhile, and shares only the atomic totals and Fail with other workers.
bool SequenceWriter::WriteImage(unsigned worker, uint32_t index, uint8_t* buffer) {
    const std::wstring path = ImagePath(target, index, movie.frameCount);
    DWORD code = 0;
    bool ok;
    size_t bytes;
    if (target.format == OutputFormat::Tga) {
        BuildTgaHeader(buffer, static_cast<int32_t>(movie.width), static_cast<int32_t>(movie.height), true);
        bytes = prefix + static_cast<size_t>(movie.width) * movie.height * 3;
        ok = WriteWholeFile(path, buffer, bytes, &code);
    } else {
        // The worker's vectors live on from image to image, so their memory can be used again.
        std::vector<uint8_t>& png = encoded[worker];
        ok = EncodePng(buffer, movie.width, movie.height, &scratch[worker], &png);
        if (!ok) code = ERROR_NOT_ENOUGH_MEMORY;
        bytes = png.size();
        if (ok) ok = WriteWholeFile(path, png.data(), png.size(), &code);
    }
    if (!ok) {
        Fail(code);
        return false;
    }
    imageBytes += bytes;
    return true;
}

// Null means that no further frame can be taken. For images the pointer lies past the header room,
// and WriteFrame subtracts the same prefix to get the pool's buffer back, so callers must return
// it unchanged.
uint8_t* SequenceWriter::FrameBuffer() {
    if (failed.load() || !begun) return nullptr;
    if (!images) {
        // One dummy byte gives a pointer that is not null, as null would read as a failure.
        scratch.resize(1);
        scratch[0].resize(1); // no pixels go into a WAV
        return scratch[0].data();
    }
    uint8_t* buffer = pool.Acquire();
    return buffer ? buffer + prefix : nullptr;
}

// Sound goes first, so a frame whose sound fails is neither submitted nor counted. False can also
// come from an earlier image that a worker has just failed to write.
bool SequenceWriter::WriteFrame(uint8_t* pixels, const void* audio, uint32_t audioBytes) {
    if (failed.load() || !begun) return false;
    if (movie.sound) {
        if (!AppendSound(audio, audioBytes)) return false;
        // One entry for each frame, even a silent one: sounds of 4000, 0 and 4000 bytes give 4000,
        // 4000 and 8000. Keeping two frames then cuts the WAV to 4000.
        soundEnd.push_back(wavBytes);
    }
    if (images) pool.Submit(frames, pixels - prefix);
    frames++;
    return !failed.load();
}

uint32_t SequenceWriter::FramesDone() {
    // Images count once the pool has completed them, so this can trail the frames handed in.
    return images ? pool.Completed() : frames;
}

// The name ending in .part keeps an unfinished WAV from passing for a whole one; CloseWav renames
// it.
bool SequenceWriter::OpenWav() {
    wavPartPath = WavPath(target) + L".part";
    // A temporary file left by a conversion that crashed is replaced.
    wav = CreateFileW(wavPartPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (wav == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    uint8_t header[WavHeaderBytes];
    // A header for no sound holds the place, so the samples start at their final offset. CloseWav
    // overwrites it once the length is known.
    BuildWavHeader(movie.pcm, 0, header);
    DWORD written = 0;
    if (!WriteFile(wav, header, sizeof header, &written, nullptr) || written != sizeof header) {
        error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
        CloseHandle(wav);
        wav = INVALID_HANDLE_VALUE;
        DeleteFileW(wavPartPath.c_str());
        return false;
    }
    return true;
}

bool SequenceWriter::AppendSound(const void* audio, uint32_t bytes) {
    // Whole samples only, as the AVI's sound stream takes them.
    const uint32_t whole = AudioSampleCount(bytes, movie.pcm.blockAlign) * movie.pcm.blockAlign;
    if (whole == 0) return true;
    // Tested before writing, so the length stays within what the header's 32-bit field can state.
    if (wavBytes + whole > WavDataLimit) {
        wavTooLong = true;
        Fail(ERROR_FILE_TOO_LARGE);
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(wav, audio, whole, &written, nullptr) || written != whole) {
        Fail(GetLastError() ? GetLastError() : ERROR_DISK_FULL);
        // The part that went in is cut off again when the file is closed.
        return false;
    }
    // Counted only after a whole write, so bytes of a failed one lie past wavBytes and never enter
    // soundEnd. The atomic copy is for readers on other threads.
    wavBytes += whole;
    soundWritten.store(wavBytes);
    return true;
}

// Cuts the file to dataBytes of sound (and the pad byte of an odd count), writes the header for
// that length and moves the file to its name.
bool SequenceWriter::CloseWav(uint64_t dataBytes) {
    // Each step runs only if those before it worked, but the handle is closed in every case.
    bool ok = true;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(WavHeaderBytes + dataBytes);
    uint8_t pad = 0;
    DWORD written = 0;
    ok = SetFilePointerEx(wav, end, nullptr, FILE_BEGIN) != 0;
    // The pad byte takes the place of the first byte cut off, so it needs no new room when that
    // was there.
    if (ok && (dataBytes & 1)) ok = WriteFile(wav, &pad, 1, &written, nullptr) && written == 1;
    // The file ends at the current position, which is past the pad byte if there is one: 1001
    // bytes of sound leave 1002 after the header.
    if (ok) ok = SetEndOfFile(wav) != 0;
    uint8_t header[WavHeaderBytes];
    BuildWavHeader(movie.pcm, static_cast<uint32_t>(dataBytes), header);
    LARGE_INTEGER start = {};
    if (ok) ok = SetFilePointerEx(wav, start, nullptr, FILE_BEGIN) != 0;
    if (ok) ok = WriteFile(wav, header, sizeof header, &written, nullptr) && written == sizeof header;
    // The data is flushed before the rename, so the final name does not appear ahead of its
    // contents.
    if (ok) ok = FlushFileBuffers(wav) != 0;
    if (!ok) Fail(GetLastError());
    if (!CloseHandle(wav) && ok) {
        Fail(GetLastError());
        ok = false;
    }
    wav = INVALID_HANDLE_VALUE;
    // The handle must be closed by now, since it was opened without sharing. An earlier WAV of
    // this name stays untouched until this replaces it.
    if (ok && !MoveFileExW(wavPartPath.c_str(), WavPath(target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(GetLastError());
        ok = false;
    }
    if (!ok) DeleteFileW(wavPartPath.c_str());
    if (ok) bytesKept += WavFileBytes(dataBytes);
    return ok;
}

// The images are settled before the sound, because their number decides where the WAV is cut.
// Returns the frames kept; a second call returns 0 and reports an incomplete result.
uint32_t SequenceWriter::Finish(bool* complete) {
    if (!begun) {
        *complete = false;
        return 0;
    }
    begun = false;
    uint32_t kept = frames;
    if (images) {
        // With 10 frames submitted and 6 kept, images 6 to 9 are deleted first. Deleting then goes
        // on from 10 until a name cannot be removed.
        kept = pool.Finish();
        // Images after the first that failed were written by threads that had not heard of it.
        for (uint32_t i = kept; i < frames; i++)
            DeleteFileW(ImagePath(target, i, movie.frameCount).c_str());
        // Images of an earlier, longer conversion of the same name would make this one look longer.
        for (uint32_t i = frames > kept ? frames : kept; i < 0xFFFFFFFFu; i++)
            if (!DeleteFileW(ImagePath(target, i, movie.frameCount).c_str())) break;
    } else if (movie.sound) {
        // A frame whose sound failed has no entry, so it does not count as kept.
        kept = static_cast<uint32_t>(soundEnd.size());
    }
    bool wavOk = true;
    if (movie.sound) {
        // Without a single frame kept, the sound has nothing to go with either.
        if (kept == 0) {
            // This branch also keeps kept - 1 below from running under zero.
            CloseHandle(wav);
            wav = INVALID_HANDLE_VALUE;
            DeleteFileW(wavPartPath.c_str());
        } else {
            wavOk = CloseWav(soundEnd[kept - 1]);
        }
    }
    if (images) {
        bytesKept += imageBytes.load();
        if (kept > 0) {
            // The names in the facts are the folder's own, NAME in front.
            const int n =
                WideCharToMultiByte(CP_UTF8, 0, target.base.c_str(), static_cast<int>(target.base.size()),
                                    nullptr, 0, nullptr, nullptr);
            // The length is passed explicitly, so n counts no terminator. An empty base gives 0
            // and skips the second call.
            std::string base(n > 0 ? n : 0, '\0');
            if (n > 0)
                WideCharToMultiByte(CP_UTF8, 0, target.base.c_str(), static_cast<int>(target.base.size()),
                                    &base[0], n, nullptr, nullptr);
            SequenceFacts facts = {};
            facts.movie = movie.movieName;
            facts.images =
                SequencePattern(base, FrameNumberDigits(movie.frameCount), Extension(target.format));
            facts.frames = kept;
            facts.movieFrames = movie.frameCount;
            facts.rate = movie.rate;
            facts.divisor = movie.divisor;
            facts.width = movie.width;
            facts.height = movie.height;
            // Sound is claimed only when the WAV really got its final name.
            facts.sound = movie.sound && wavOk;
            facts.pcm = movie.pcm;
            facts.wav = base + ".wav";
            const std::string text = FactsText(facts);
            DWORD code = 0;
            // The facts come after the images and the WAV they describe. Failing to write them
            // makes the result incomplete but removes no image.
            if (WriteWholeFile(FactsPath(target), text.data(), text.size(), &code))
                bytesKept += text.size();
            else
                Fail(code);
        }
    }
    *complete = !failed.load() && wavOk;
    // Held until now so that no other conversion of this name starts while files are being deleted
    // or renamed.
    ReleaseHold();
    return kept;
}

namespace {

// A file of the sequence's folder, open for reading while the object lives.
class OpenFileBytes : public AviBytes {
  public:
    // Takes over the handle and closes it in the destructor. The size is read once; if that fails,
    // the file counts as empty.
    explicit OpenFileBytes(HANDLE handle) : handle(handle) {
        LARGE_INTEGER length;
        size = GetFileSizeEx(handle, &length) ? static_cast<uint64_t>(length.QuadPart) : 0;
    }
    ~OpenFileBytes() override { CloseHandle(handle); }
    uint64_t Size() const override { return size; }
    // All or nothing: a read that runs past the end of the file fails. Each call moves the
    // handle's position, so one object must not serve two threads at once.
    bool ReadAt(uint64_t offset, void* to, size_t count) override {
        if (count > 0x7FFFFFFF) return false;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) &&
               ReadFile(handle, to, static_cast<DWORD>(count), &got, nullptr) && got == count;
    }

  private:
    HANDLE handle;
    uint64_t size = 0;
};

// Holds only a reference, so the target must outlive it.
class FolderFiles : public SequenceFiles {
  public:
    explicit FolderFiles(const SequenceTarget& target) : target(target) {}
    std::unique_ptr<AviBytes> Open(const std::string& name) override {
        // The -1 makes the count include the terminator. A name that cannot be converted becomes
        // empty, and opening it then fails like a missing file.
        const int n = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
        std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), n);
        HANDLE file = CreateFileW(InFolder(target, wide.data()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        return std::unique_ptr<AviBytes>(new OpenFileBytes(file));
    }

  private:
    const SequenceTarget& target;
};

} // namespace

bool SequenceComplete(const SequenceTarget& target, const TargetShape& movie) {
    FolderFiles files(target);
    uint8_t tga[TgaHeaderSize];
    // Built with the same arguments as in WriteImage; the two calls must stay alike for files on
    // disk to match it.
    BuildTgaHeader(tga, static_cast<int32_t>(movie.width), static_cast<int32_t>(movie.height), true);
    const int n = WideCharToMultiByte(CP_UTF8, 0, target.base.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // At least one zero is present, so base.data() is a valid C string even when the conversion
    // fails.
    std::vector<char> base(n > 0 ? n : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, target.base.c_str(), -1, base.data(), n, nullptr, nullptr);
    return SequenceHoldsMovie(files, base.data(), target.format, movie, tga);
}

// One trace is enough, whether or not the output is complete. The WAV is looked for with every
// format, since images can have one beside them, while leftover .part and .lock files do not
// count.
bool SequenceFilesExist(const SequenceTarget& target) {
    if (GetFileAttributesW(WavPath(target).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    if (target.format == OutputFormat::Wav) return false;
    if (GetFileAttributesW(FactsPath(target).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // For a base of clip and PNG this is clip_*.png, so images in the other format are not
    // noticed.
    const std::wstring pattern = InFolder(target, target.base + L"_*." + Widen(Extension(target.format)));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}
