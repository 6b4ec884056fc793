// SequenceWriter over files in memory: what a run leaves in the folder when it finishes, stops
// early or fails at an image or a move, over an earlier sequence of the name or beside the user's
// own files, and when another conversion holds the name.
#include "SequenceWriter.h"

#include <gtest/gtest.h>
#include <string.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "MemorySequenceFiles.h"
#include "UnicodeText.h"

namespace {

const std::wstring Folder = L"C:\\out";
// Ten frames of 6 x 4 pixels, 72 bytes each at three bytes a pixel, so the tests can compare whole
// files in memory.
const uint32_t Frames = 10, Width = 6, Height = 4;

// C:\out, with nothing in it.
struct OutFiles : MemorySequenceFiles {
    // The parent is listed too. The tests compare the folder set with exactly these two after a
    // run, so a folder the run made and left behind shows as a third entry.
    OutFiles() { folders = {L"C:", Folder}; }
};

// 8000 samples a second at 25 frames a second make 320 samples, or 640 bytes, a frame. The format
// is filled in for a silent movie as well, and only `sound` tells the two apart. A test that
// converts a part sets firstFrame and partFrames afterwards.
MovieShape Shape(bool sound) {
    MovieShape m;
    m.movieName = "m.bik";
    m.width = Width;
    m.height = Height;
    m.frameCount = Frames;
    m.rate = 25;
    m.divisor = 1;
    m.sound = sound;
    m.pcm = MakePcmFormat(8000, 16, 1);
    return m;
}

SequenceTarget Target(OutputFormat format, unsigned threads = 0) {
    SequenceTarget t;
    t.folder = Folder;
    t.base = L"m";
    t.format = format;
    t.threads = threads;
    return t;
}

// The same target in the folder beside it where a run keeps its files until it ends.
SequenceTarget Aside(const SequenceTarget& t) {
    // Only the folder changes, so ImagePath, WavPath and FactsPath of the result name the same
    // files where the run first writes them. The tests use this to make a write or a move fail
    // there.
    SequenceTarget aside = t;
    aside.folder = AsideFolder(t);
    return aside;
}

// The movie's frame i: pixels and sound of its own, about a frame's length (640 bytes at 25 frames
// a second) in a varying number of samples.
std::vector<uint8_t> Pixels(uint32_t i) {
    // The step of 31 a frame keeps the ten frames apart: byte 0 is 0, 31, 62 and so on to 248 for
    // frame 8, then 279 - 256 = 23 for frame 9. Two swapped images would therefore differ from
    // what is expected.
    std::vector<uint8_t> p(Width * Height * 3);
    for (size_t k = 0; k < p.size(); k++)
        p[k] = static_cast<uint8_t>(k * 7 + i * 31);
    return p;
}
std::string Audio(uint32_t i) {
    // The count is doubled for 16-bit samples, so it is even and a WAV of them needs no pad byte.
    // Frame 0 has 628 bytes, frame 6 has 640 and frame 9 has 646.
    std::string a((314 + i) * 2, '\0');
    for (size_t k = 0; k < a.size(); k++)
        a[k] = static_cast<char>(k + i * 5);
    return a;
}

// Frame i's image, encoded alone.
std::string Image(OutputFormat format, uint32_t i) {
    std::unique_ptr<ImageEncoder> encoder = MakeImageEncoder(format);
    encoder->Start(1);
    // Encode is given the pixels behind Prefix() bytes of room in the same buffer, so that room
    // has to be there before the pixels are appended.
    std::vector<uint8_t> buffer(encoder->Prefix());
    const std::vector<uint8_t> pixels = Pixels(i);
    buffer.insert(buffer.end(), pixels.begin(), pixels.end());
    const uint8_t* image = nullptr;
    size_t size = 0;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and do
    // not compile in a function that returns a string.
    EXPECT_TRUE(encoder->Encode(0, buffer.data(), Width, Height, &image, &size));
    // The bytes are copied here, while the encoder is still alive, so the result does not depend
    // on who owns the memory `image` points to.
    return std::string(reinterpret_cast<const char*>(image), size);
}

// The WAV of the sound of frames [0, kept).
std::string Wav(const MovieShape& m, uint32_t kept) {
    // Sound is counted from 0 even for a part of the movie, because Convert hands over Audio(i)
    // with its own count while the pixels start at firstFrame. Four frames give 2 * (314 + 315 +
    // 316 + 317) = 2524 bytes of data.
    std::string data;
    for (uint32_t i = 0; i < kept; i++)
        data += Audio(i);
    uint8_t header[WavHeaderBytes];
    BuildWavHeader(m.pcm, static_cast<uint32_t>(data.size()), header);
    return std::string(reinterpret_cast<const char*>(header), WavHeaderBytes) + data;
}

// The writer's state, copied out because the writer itself is gone when Convert returns. Where
// `begun` is false, only `error` says anything.
struct Ended {
    bool begun;
    uint32_t kept;
    bool complete;
    uint32_t error;
    bool earlierKept;
    bool placeFailed;
    uint32_t filesPlaced, framesAside;
};

// A run that hands over the movie's frames from m.firstFrame, `handed` of them, and finishes.
Ended Convert(MemorySequenceFiles& files, const SequenceTarget& t, const MovieShape& m, uint32_t handed) {
    // Declared before the writer and so destroyed after it: the writer is given a bare pointer and
    // the encoder has to outlive it.
    std::unique_ptr<ImageEncoder> encoder = MakeImageEncoder(t.format);
    SequenceWriter writer(files);
    if (!writer.Begin(t, m, encoder.get())) return {false, 0, false, writer.Error(), false, false, 0, 0};
    // A null buffer or a refused frame ends the handing over, yet Finish still runs below, since
    // what a failed run leaves in the folder is settled there.
    for (uint32_t i = 0; i < handed; i++) {
        uint8_t* buffer = writer.FrameBuffer();
        if (!buffer) break;
        // A WAV alone has no use for pixels, so none are copied, but a buffer is still asked for
        // and handed back like any other.
        if (IsImageFormat(t.format)) memcpy(buffer, Pixels(m.firstFrame + i).data(), Width * Height * 3);
        const std::string audio = Audio(i);
        if (!writer.WriteFrame(buffer, audio.data(), static_cast<uint32_t>(audio.size()))) break;
    }
    Ended end = {true, 0, false, 0, false, false, 0, 0};
    // Finish comes before the getters. It moves the files into place, so an error met in a move,
    // the count of placed files and the fate of an earlier sequence are known only afterwards.
    end.kept = writer.Finish(&end.complete);
    end.error = writer.Error();
    end.earlierKept = writer.EarlierKept();
    end.placeFailed = writer.PlaceFailed();
    end.filesPlaced = writer.FilesPlaced();
    end.framesAside = writer.FramesAside();
    return end;
}

// UsersFiles below is built with this at start-up, so Folder has to stay defined above it: within
// one source file such objects are initialised in the order of their definitions.
std::wstring In(const std::wstring& name) {
    return Folder + L"\\" + name;
}

// Files of the user's beside the sequence: never touched.
const std::map<std::wstring, std::string> UsersFiles = {
    {In(L"m.lock"), "the user's own m.lock"},
    {In(L"m.avi"), "the user's video"},
    {In(L"other_0000.png"), "another name's image"},
    {In(L"m_0000.jpg"), "another format"},
};

// The files the run of `kept` frames from `first` leaves in place, by their paths.
std::map<std::wstring, std::string> Sequence(const SequenceTarget& t, const MovieShape& m, uint32_t kept) {
    std::map<std::wstring, std::string> want;
    // Images keep the movie's own frame numbers, and the path is made with the frame count of the
    // whole movie, not of the part. A part of 4 frames from frame 3 leaves images 3 to 6.
    if (IsImageFormat(t.format))
        for (uint32_t i = 0; i < kept; i++)
            want[ImagePath(t, m.firstFrame + i, m.frameCount)] = Image(t.format, m.firstFrame + i);
    if (m.sound) want[WavPath(t)] = Wav(m, kept);
    return want;
}

// The files there, the facts file apart (its text is FactsText's, tested on its own).
std::map<std::wstring, std::string> WithoutFacts(const MemorySequenceFiles& files, const SequenceTarget& t) {
    // A copy, so that erasing the facts does not change the files under test. For a WAV alone
    // m.txt stays in the comparison, because there it belongs to the user.
    std::map<std::wstring, std::string> got = files.files;
    if (IsImageFormat(t.format)) got.erase(FactsPath(t));
    return got;
}

std::string FramesInFacts(MemorySequenceFiles& files, const SequenceTarget& t) {
    std::string frames;
    // operator[] adds an empty file where none is, which is why `files` is not const. Compare the
    // whole map before calling this, or the added entry may show up in it.
    FactValue(files.files[FactsPath(t)], "frames", &frames);
    return frames;
}

std::set<std::wstring> Folders(const MemorySequenceFiles& files) {
    return files.folders;
}

} // namespace

TEST(SequenceWriter, AFinishedRunLeavesTheSequenceAndNothingOfItsOwn) {
    const struct {
        const char* what;
        OutputFormat format;
        bool sound;
        unsigned threads;
        uint32_t first, part; // a part of the movie
    } cases[] = {
        {"PNG with sound", OutputFormat::Png, true, 0, 0, 0},
        {"PNG with sound, 3 threads", OutputFormat::Png, true, 3, 0, 0},
        {"TGA without sound", OutputFormat::Tga, false, 0, 0, 0},
        {"TGA with sound, 3 threads", OutputFormat::Tga, true, 3, 0, 0},
        {"a part of 4 frames from frame 3", OutputFormat::Png, true, 2, 3, 4},
        {"a WAV alone", OutputFormat::Wav, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutFiles files;
        files.files = UsersFiles;
        // Beside a WAV alone, m.txt is the user's notes.
        if (c.format == OutputFormat::Wav) files.files[In(L"m.txt")] = "the user's notes";
        const SequenceTarget t = Target(c.format, c.threads);
        MovieShape m = Shape(c.sound);
        m.firstFrame = c.first;
        m.partFrames = c.part;
        // A part of 0 means the whole movie, so 10 frames are handed over and expected. The case
        // with a part hands over only its 4.
        const uint32_t frames = c.part ? c.part : Frames;
        const Ended end = Convert(files, t, m, frames);
        EXPECT_TRUE(end.begun && end.complete && !end.earlierKept && !end.placeFailed);
        EXPECT_EQ(end.kept, frames);
        std::map<std::wstring, std::string> want = Sequence(t, m, frames);
        // insert leaves keys that are already there alone. The user's names are none of the
        // sequence's, so all of them join the expected map, and comparing whole maps catches a
        // lost, changed or extra file alike.
        want.insert(UsersFiles.begin(), UsersFiles.end());
        if (c.format == OutputFormat::Wav) want[In(L"m.txt")] = "the user's notes";
        EXPECT_EQ(WithoutFacts(files, t), want);
        if (IsImageFormat(c.format)) {
            EXPECT_EQ(FramesInFacts(files, t), std::to_string(frames));
        }
        // The folder beside, the WAV's temporary file and the hold are gone.
        EXPECT_EQ(Folders(files), (std::set<std::wstring>{L"C:", Folder}));
        EXPECT_TRUE(files.held.empty());
        TargetShape shape = {};
        shape.width = Width;
        shape.height = Height;
        shape.frames = Frames;
        shape.rate = 25;
        shape.divisor = 1;
        shape.sound = c.sound;
        shape.pcm = m.pcm;
        // Above the longest sound a frame has here, the 646 bytes of frame 9.
        shape.frameSoundMost = 700;
        EXPECT_TRUE(SequenceComplete(files, t, shape, c.first, c.part));
    }
}

TEST(SequenceWriter, AnEndBeforeTheLastFrameKeepsWholeImagesFromTheFirstAndTheirSound) {
    // Image 4 cannot be written (a full disk), or the run stops after frame 5.
    const std::wstring failing = L"m_0004";
    for (OutputFormat format : {OutputFormat::Png, OutputFormat::Tga}) {
        for (unsigned threads : {0u, 3u}) {
            for (bool fails : {true, false}) {
                SCOPED_TRACE(std::string(OutputFormatName(format)) + ", threads " + std::to_string(threads) +
                             (fails ? ", image 4 fails" : ", stopped after frame 5"));
                OutFiles files;
                const SequenceTarget t = Target(format, threads);
                const MovieShape m = Shape(true);
                const SequenceTarget aside = Aside(t);
                // The failure is set on the path in the folder beside, because that is where the
                // image is first written. Set on its final path, it would not hit that write.
                if (fails) files.failWrites.insert(ImagePath(aside, 4, Frames));
                const Ended end = Convert(files, t, m, fails ? Frames : 6);
                const uint32_t kept = fails ? 4 : 6;
                EXPECT_EQ(end.kept, kept);
                // `complete` tells that nothing failed, not that the movie was converted to its
                // end: the run that stops after 6 of 10 frames counts as complete, the one with
                // the full disk does not.
                EXPECT_EQ(end.complete, !fails);
                EXPECT_EQ(end.error, fails ? MemorySequenceFiles::DiskFull : 0u);
                // No earlier sequence: what was kept takes its place, gap-free, the sound as long.
                EXPECT_EQ(WithoutFacts(files, t), Sequence(t, m, kept));
                EXPECT_EQ(FramesInFacts(files, t), std::to_string(kept));
                EXPECT_EQ(Folders(files), (std::set<std::wstring>{L"C:", Folder}));
            }
        }
    }
}

TEST(SequenceWriter, OnlyAFinishedRunReplacesAnEarlierSequenceOfTheName) {
    // An earlier, longer movie's images (of four and of five digits), its WAV and facts.
    std::map<std::wstring, std::string> earlier = UsersFiles;
    // Twelve images against a run of ten: images 10 and 11 get no successor, so the finished case
    // shows that they are removed and do not trail behind the new sequence.
    for (uint32_t i = 0; i < 12; i++)
        earlier[ImagePath(Target(OutputFormat::Png), i, 12)] = "an earlier image";
    earlier[In(L"m_00000.png")] = "an earlier image of five digits";
    earlier[In(L"m.wav")] = "an earlier WAV";
    earlier[In(L"m.txt")] = "frames=12";
    const struct {
        const char* what;
        uint32_t handed;
        bool imageFails;
        bool replaced;
    } cases[] = {
        {"finished", Frames, false, true},
        {"stopped after frame 5", 6, false, false},
        {"image 4 fails", Frames, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutFiles files;
        files.files = earlier;
        const SequenceTarget t = Target(OutputFormat::Png, 2);
        const MovieShape m = Shape(true);
        const SequenceTarget aside = Aside(t);
        if (c.imageFails) files.failWrites.insert(ImagePath(aside, 4, Frames));
        const Ended end = Convert(files, t, m, c.handed);
        EXPECT_EQ(end.earlierKept, !c.replaced);
        // When the earlier sequence stays, nothing of the run is kept, so the count is 0 even
        // though six whole frames were handed over.
        EXPECT_EQ(end.kept, c.replaced ? Frames : 0u);
        if (c.replaced) {
            std::map<std::wstring, std::string> want = Sequence(t, m, Frames);
            want.insert(UsersFiles.begin(), UsersFiles.end());
            EXPECT_EQ(WithoutFacts(files, t), want);
        } else {
            EXPECT_EQ(files.files, earlier) << "the earlier sequence byte for byte, nothing of the run";
        }
        EXPECT_EQ(Folders(files), (std::set<std::wstring>{L"C:", Folder}));
    }
}

TEST(SequenceWriter, AWavAloneThatEndsEarlyLeavesAnEarlierWavAsItWas) {
    for (bool earlierWav : {false, true}) {
        SCOPED_TRACE(earlierWav ? "over an earlier WAV" : "no earlier WAV");
        OutFiles files;
        files.files[In(L"m.txt")] = "the user's notes";
        if (earlierWav) files.files[In(L"m.wav")] = "an earlier WAV";
        const std::map<std::wstring, std::string> before = files.files;
        const SequenceTarget t = Target(OutputFormat::Wav);
        const MovieShape m = Shape(true);
        const Ended end = Convert(files, t, m, 3);
        EXPECT_EQ(end.earlierKept, earlierWav);
        // The 3 frames are kept only where no WAV stood before. That WAV then has 2 * (314 + 315 +
        // 316) = 1890 bytes of sound. The user's m.txt does not count as an earlier sequence in
        // either case.
        EXPECT_EQ(end.kept, earlierWav ? 0u : 3u);
        std::map<std::wstring, std::string> want = before;
        if (!earlierWav) want[In(L"m.wav")] = Wav(m, 3);
        EXPECT_EQ(files.files, want) << "no temporary file is left";
    }
}

TEST(SequenceWriter, ANameHeldByAnotherConversionIsRefusedAndNothingIsTouched) {
    // Another process's conversion, and one of this process: any format of the name in the folder.
    for (OutputFormat format : {OutputFormat::Png, OutputFormat::Tga, OutputFormat::Wav}) {
        SCOPED_TRACE(OutputFormatName(format));
        const SequenceTarget t = Target(format);
        const MovieShape m = Shape(true);
        OutFiles files;
        files.files = UsersFiles;
        files.files[In(L"m.wav")] = "an earlier WAV";
        const std::map<std::wstring, std::string> before = files.files;
        files.heldElsewhere.insert(SequenceHoldPath(t));
        Ended end = Convert(files, t, m, Frames);
        EXPECT_FALSE(end.begun);
        EXPECT_EQ(end.error, SystemErrorLockViolation);
        EXPECT_EQ(files.files, before);
        EXPECT_EQ(Folders(files), (std::set<std::wstring>{L"C:", Folder}));
        // Cleared so that the refusal below can come only from `first`, a writer of this same
        // process.
        files.heldElsewhere.clear();

        std::unique_ptr<ImageEncoder> encoder = MakeImageEncoder(OutputFormat::Png);
        SequenceWriter first(files);
        // `first` is a PNG run in every pass while `t` changes its format, which shows that the
        // hold is on the name in the folder and not on one format of it.
        ASSERT_TRUE(first.Begin(Target(OutputFormat::Png), m, encoder.get()));
        end = Convert(files, t, m, Frames);
        EXPECT_FALSE(end.begun);
        EXPECT_EQ(end.error, SystemErrorLockViolation);
        bool complete = false;
        // `first` lives on to the end of the pass, so the hold found gone in the next check was
        // released by Finish and not by the destructor.
        first.Finish(&complete);
        EXPECT_TRUE(files.held.empty());
        EXPECT_TRUE(Convert(files, t, m, Frames).complete) << "released at the end";
    }
}

TEST(SequenceWriter, WhatARunThatDiedLeftBesideIsItsOwnAndGoes) {
    OutFiles files;
    const SequenceTarget t = Target(OutputFormat::Png);
    const MovieShape m = Shape(true);
    const SequenceTarget aside = Aside(t);
    files.folders.insert(aside.folder);
    // Image 42 of a movie of 100 frames is a name this run of ten would not write itself, so
    // overwriting its own names would not be enough to clear the folder.
    files.files[ImagePath(aside, 42, 100)] = "a dead run's image";
    files.files[TemporaryPathFor(WavPath(aside))] = "a dead run's sound";
    files.files[FactsPath(aside)] = "frames=43";
    const Ended end = Convert(files, t, m, Frames);
    EXPECT_TRUE(end.complete);
    EXPECT_EQ(WithoutFacts(files, t), Sequence(t, m, Frames));
    EXPECT_EQ(Folders(files), (std::set<std::wstring>{L"C:", Folder}));
}

TEST(SequenceWriter, AMoveIntoPlaceRefusedLeavesTheRestBeside) {
    OutFiles files;
    const SequenceTarget t = Target(OutputFormat::Png);
    const MovieShape m = Shape(true);
    const SequenceTarget aside = Aside(t);
    // Keyed by the path moved from. Images 0 and 1 are moved before it and the run stops moving at
    // image 2.
    files.failMoves.insert(ImagePath(aside, 2, Frames));
    const Ended end = Convert(files, t, m, Frames);
    EXPECT_FALSE(end.complete);
    EXPECT_EQ(end.error, MemorySequenceFiles::AccessDenied);
    EXPECT_EQ(end.kept, 0u);
    // What the message names: two images in place, the run's frames beside.
    EXPECT_TRUE(end.placeFailed);
    EXPECT_EQ(end.filesPlaced, 2u);
    // This counts the frames of the run, all 10, not the 8 images that are still beside after two
    // were moved.
    EXPECT_EQ(end.framesAside, Frames);
    // Every image is in one of the two folders, whole; the WAV and facts wait beside.
    for (uint32_t i = 0; i < Frames; i++) {
        const std::wstring& at = i < 2 ? ImagePath(t, i, Frames) : ImagePath(aside, i, Frames);
        EXPECT_EQ(files.files[at], Image(OutputFormat::Png, i)) << i;
    }
    // The sound already has its final name in the folder beside, no longer the temporary one, so
    // it can be moved by hand like the images.
    EXPECT_EQ(files.files[WavPath(aside)], Wav(m, Frames));
    EXPECT_EQ(FramesInFacts(files, aside), std::to_string(Frames));
    EXPECT_TRUE(files.held.empty());
}

TEST(UnicodeText, NamesInUtf8AndBack) {
    const std::wstring names[] = {L"intro", L"Вступление", L"caf\u00e9",
                                  std::wstring(L"a") + wchar_t(0xD83C) + wchar_t(0xDFAC)};
    for (const std::wstring& name : names)
        EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(name)), name);
    EXPECT_EQ(Utf8FromUtf16(L"\u00e9\u4e2d"), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(Utf8FromUtf16(std::wstring(L"a") + wchar_t(0xD83C) + wchar_t(0xDFAC)), "a\xF0\x9F\x8E\xAC");
    // A lone surrogate, as the system turns it.
    EXPECT_EQ(Utf8FromUtf16(std::wstring(1, wchar_t(0xDC00)) + L"x"), "\xEF\xBF\xBDx");
    // C0 cannot start a character and AF cannot stand alone, so each becomes its own U+FFFD. The
    // cut-off three-byte character E4 B8 becomes a single one.
    EXPECT_EQ(Utf16FromUtf8("\xC0\xAFx\xE4\xB8"), std::wstring(L"\uFFFD\uFFFDx\uFFFD"));
}
