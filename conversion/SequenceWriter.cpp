#include "SequenceWriter.h"

#include <string.h>
#include "UnicodeText.h"

SequenceWriter::~SequenceWriter() {
    if (begun) {
        bool complete;
        Finish(&complete);
    }
    hold.reset();
}

void SequenceWriter::Fail(uint32_t code) {
    uint32_t none = 0;
    error.compare_exchange_strong(none, code ? code : SystemErrorWriteFault);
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
            error = SystemErrorInvalidParameter;
            return false;
        }
    }
    // Held before anything of the name is touched, whatever the format: images, a WAV alone and
    // a second run of either into the folder all write NAME.wav.
    hold.reset();
    uint32_t code = 0;
    hold = files.Hold(SequenceHoldPath(target), &code);
    if (!hold) {
        error = code;
        return false;
    }
    // Images, their WAV and facts go into a folder of their own beside the sequence's, and into
    // place only at the end: an earlier sequence of the name is replaced only by a finished one.
    written = target;
    earlierKept = false;
    if (this->images) {
        written.folder = AsideFolder(target);
        // What a run that died left there is its own (the hold keeps a running one out).
        for (const std::wstring& name : files.Names(written.folder))
            files.Remove(InFolderOf(written.folder, name));
        code = files.MakeFolder(written.folder);
        if (code) {
            error = code;
            hold.reset();
            return false;
        }
    }
    ForgetEarlierFacts(files, written);
    if (movie.sound) {
        wav = files.CreateSound(WavPath(written), movie.pcm, movie.wavForm, &code);
        if (!wav) {
            error = code;
            hold.reset();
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
            error = SystemErrorNotEnoughMemory;
            if (wav) wav->Discard();
            wav.reset();
            hold.reset();
            return false;
        }
    }
    begun = true;
    return true;
}

bool SequenceWriter::WriteImage(unsigned worker, uint32_t index, uint8_t* buffer) {
    const std::wstring path = ImagePath(written, movie.firstFrame + index, movie.frameCount);
    uint32_t code = 0;
    const uint8_t* image = nullptr;
    size_t bytes = 0;
    if (!encoder->Encode(worker, buffer, movie.width, movie.height, &image, &bytes))
        code = SystemErrorNotEnoughMemory;
    else
        code = files.WriteWhole(path, image, bytes);
    if (code) {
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
    if (wav) {
        const uint32_t code = wav->Append(audio, audioBytes);
        if (code) {
            Fail(code);
            return false;
        }
        soundEnd.push_back(wav->Bytes());
        soundWritten.store(wav->Bytes());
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
    if (wav) {
        // Without a single frame kept, the sound has nothing to go with either.
        if (kept == 0) {
            wav->Discard();
        } else {
            const uint64_t dataBytes = SoundOfFrames(soundEnd, kept);
            uint32_t code = 0;
            wavOk = wav->Close(dataBytes, &code);
            if (wavOk)
                bytesKept += WavFileSizeOf(movie.wavForm, dataBytes);
            else
                Fail(code);
        }
        wav.reset();
    }
    if (images) {
        bytesKept += imageBytes.load();
        if (kept > 0) {
            // The names in the facts are the folder's own, NAME in front.
            const std::string base = Utf8FromUtf16(target.base);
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
            const uint32_t code = files.WriteWhole(FactsPath(written), text.data(), text.size());
            if (code == 0)
                bytesKept += text.size();
            else
                Fail(code);
        }
    }
    placeFailed = false;
    filesPlaced = 0;
    framesAside = kept;
    if (images && !PutInPlace(finished && wavOk)) kept = 0;
    if (!placeFailed) framesAside = 0;
    *complete = !failed.load() && wavOk;
    hold.reset();
    return kept;
}

bool SequenceWriter::PutInPlace(bool finished) {
    std::vector<std::string> folder, aside;
    for (const std::wstring& name : files.Names(target.folder))
        folder.push_back(Utf8FromUtf16(name));
    for (const std::wstring& name : files.Names(written.folder))
        aside.push_back(Utf8FromUtf16(name));
    const SequenceEnd end =
        PlanSequenceEnd(folder, aside, Utf8FromUtf16(target.base), target.format, finished);
    bool placed = !end.earlierKept;
    earlierKept = end.earlierKept;
    for (const std::string& name : end.moves) {
        const std::wstring wide = Utf16FromUtf8(name);
        const uint32_t code = files.Move(InFolderOf(written.folder, wide), InFolderOf(target.folder, wide));
        if (code) {
            // The rest stays in the folder beside: the message says where.
            Fail(code);
            placeFailed = true;
            return false;
        }
        filesPlaced++;
    }
    for (const std::string& name : end.removals)
        files.Remove(InFolderOf(target.folder, Utf16FromUtf8(name)));
    // What was not moved is this run's and goes.
    for (const std::wstring& name : files.Names(written.folder))
        files.Remove(InFolderOf(written.folder, name));
    files.RemoveFolder(written.folder);
    if (end.earlierKept) bytesKept = 0;
    return placed;
}
