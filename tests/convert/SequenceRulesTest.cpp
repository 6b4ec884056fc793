// The rules of an image sequence and its WAV over a folder kept in memory: what counts as files of
// a sequence already there, what counts as the whole conversion of a movie, and what is removed so
// that the images kept run from frame 0 with no gap.
#include "SequenceRules.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "MemorySequenceFiles.h"

namespace {

// A folder of files by their full names; '*' in a pattern stands for any run of characters.
class FakeFiles : public MemorySequenceFiles {
  public:
    std::vector<std::wstring> AllPaths() const {
        std::vector<std::wstring> names;
        for (const auto& f : files)
            names.push_back(f.first);
        return names;
    }
};

SequenceTarget Target(OutputFormat format) {
    SequenceTarget t;
    t.folder = L"C:\\out\\m";
    t.base = L"m";
    t.format = format;
    return t;
}

std::string Wav(const PcmFormat& pcm, uint32_t dataBytes) {
    uint8_t header[WavHeaderBytes];
    BuildWavHeader(pcm, dataBytes, header);
    return std::string(reinterpret_cast<char*>(header), sizeof header) +
           std::string(dataBytes + (dataBytes & 1), 'a');
}

// An 8x8 PNG as the encoder writes it: the signature, IHDR, IDAT, IEND (CRCs not read).
std::string Png8x8() {
    static const unsigned char bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                          0, 0, 0, 8, 0, 0, 0, 8, 8, 2, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x01, 0, 0, 0, 0,
                                          0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The movie of WholeSequence: 8x8 at 25 frames a second, 8-bit mono at 22050 a second.
TargetShape Shape(uint32_t frames, bool sound) {
    TargetShape movie = {};
    movie.width = movie.height = 8;
    movie.rate = 25;
    movie.divisor = 1;
    movie.frames = frames;
    movie.sound = sound;
    movie.pcm = MakePcmFormat(22050, 8, 1);
    movie.frameSoundMost = 882;
    return movie;
}

// The whole conversion of a movie of `frames` frames, as the writer leaves it.
void WholeSequence(FakeFiles& f, const SequenceTarget& t, uint32_t frames, bool sound) {
    const PcmFormat pcm = MakePcmFormat(22050, 8, 1);
    for (uint32_t i = 0; i < frames; i++)
        f.files[ImagePath(t, i, frames)] = Png8x8();
    if (sound) f.files[WavPath(t)] = Wav(pcm, 882 * frames);
    SequenceFacts facts = {};
    facts.movie = "m.bik";
    facts.images = SequencePattern("m", FrameNumberDigits(frames), ImageExtension(t.format));
    facts.frames = frames;
    facts.movieFrames = frames;
    facts.rate = 25;
    facts.divisor = 1;
    facts.width = 8;
    facts.height = 8;
    facts.sound = sound;
    facts.pcm = pcm;
    facts.wav = "m.wav";
    f.files[FactsPath(t)] = FactsText(facts);
}

} // namespace

TEST(SequenceRules, NamesInTheTargetsFolder) {
    SequenceTarget t = Target(OutputFormat::Tga);
    EXPECT_EQ(ImagePath(t, 7, 12), L"C:\\out\\m\\m_0007.tga");
    EXPECT_EQ(ImagePath(t, 7, 10001), L"C:\\out\\m\\m_00007.tga");
    EXPECT_EQ(WavPath(t), L"C:\\out\\m\\m.wav");
    EXPECT_EQ(FactsPath(t), L"C:\\out\\m\\m.txt");
    EXPECT_EQ(ImagePattern(t), L"C:\\out\\m\\m_*.tga");
    t.folder = L"C:\\out\\";
    EXPECT_EQ(AsideFolder(t), L"C:\\out\\~m.lumerin-part");
    // The hold is of the program's own names, never the user's m.lock; one for every format.
    EXPECT_EQ(SequenceHoldPath(t), L"C:\\out\\~m.lock.lumerin-part");
    t.format = OutputFormat::Wav;
    EXPECT_EQ(SequenceHoldPath(t), L"C:\\out\\~m.lock.lumerin-part");
}

TEST(SequenceRules, FilesOfTheSequenceAlreadyThere) {
    struct Case {
        OutputFormat format;
        std::vector<const wchar_t*> present;
        bool exist;
    } cases[] = {
        {OutputFormat::Png, {}, false},
        {OutputFormat::Png, {L"m_0007.png"}, true},
        {OutputFormat::Png, {L"m_123456.png"}, true}, // whatever the number
        {OutputFormat::Png, {L"m.txt"}, true},
        {OutputFormat::Png, {L"m.wav"}, true},
        {OutputFormat::Png, {L"other_0000.png", L"m_0000.tga", L"m.avi"}, false},
        {OutputFormat::Tga, {L"m_0000.tga"}, true},
        // A WAV alone: only the WAV is its own.
        {OutputFormat::Wav, {L"m.txt", L"m_0000.png"}, false},
        {OutputFormat::Wav, {L"m.wav"}, true},
    };
    for (const Case& c : cases) {
        FakeFiles f;
        SequenceTarget t = Target(c.format);
        for (const wchar_t* name : c.present)
            f.files[t.folder + L"\\" + name] = "x";
        EXPECT_EQ(SequenceFilesExist(f, t), c.exist) << OutputFormatName(c.format) << " " << c.present.size();
    }
}

TEST(SequenceRules, WholeOnlyWithEveryImageTheFactsAndAWavThatAgreesWithItsSize) {
    const SequenceTarget t = Target(OutputFormat::Png);
    struct Case {
        const char* what;
        bool sound;
        void (*damage)(FakeFiles&, const SequenceTarget&);
        bool whole;
    } cases[] = {
        {"as written", true, [](FakeFiles&, const SequenceTarget&) {}, true},
        {"as written, no sound", false, [](FakeFiles&, const SequenceTarget&) {}, true},
        {"an image missing", true,
         [](FakeFiles& f, const SequenceTarget& t) { f.files.erase(ImagePath(t, 3, 5)); }, false},
        {"no facts", true, [](FakeFiles& f, const SequenceTarget& t) { f.files.erase(FactsPath(t)); }, false},
        {"facts of fewer frames", true,
         [](FakeFiles& f, const SequenceTarget& t) {
             std::string& text = f.files[FactsPath(t)];
             text.replace(text.find("\nframes=5"), 9, "\nframes=4");
         },
         false},
        {"facts too long to be the writer's", true,
         [](FakeFiles& f, const SequenceTarget& t) { f.files[FactsPath(t)] += std::string(64 * 1024, '#'); },
         false},
        {"the WAV cut short", true,
         [](FakeFiles& f, const SequenceTarget& t) { f.files[WavPath(t)].resize(100); }, false},
        {"the WAV's header gone", true,
         [](FakeFiles& f, const SequenceTarget& t) { f.files[WavPath(t)].resize(20); }, false},
        {"no WAV for a movie with sound", true,
         [](FakeFiles& f, const SequenceTarget& t) { f.files.erase(WavPath(t)); }, false},
    };
    for (const Case& c : cases) {
        FakeFiles f;
        WholeSequence(f, t, 5, c.sound);
        c.damage(f, t);
        EXPECT_EQ(SequenceComplete(f, t, Shape(5, c.sound)), c.whole) << c.what;
    }
    FakeFiles f;
    WholeSequence(f, t, 5, true);
    EXPECT_FALSE(SequenceComplete(f, t, Shape(6, true)));  // another movie of more frames
    EXPECT_FALSE(SequenceComplete(f, t, Shape(5, false))); // a WAV the movie has no sound for
    FakeFiles empty;
    WholeSequence(empty, t, 0, false);
    EXPECT_FALSE(SequenceComplete(empty, t, Shape(0, false))); // no images is no sequence

    // A WAV alone is judged by the WAV, whatever else the folder holds.
    const SequenceTarget w = Target(OutputFormat::Wav);
    FakeFiles wav;
    wav.files[WavPath(w)] = Wav(MakePcmFormat(22050, 8, 1), 882 * 5);
    EXPECT_TRUE(SequenceComplete(wav, w, Shape(5, true)));
    EXPECT_FALSE(SequenceComplete(wav, w, Shape(5, false)));
    wav.files[WavPath(w)].push_back('x');
    EXPECT_FALSE(SequenceComplete(wav, w, Shape(5, true)));
}

TEST(SequenceRules, ImagesKeptRunFromTheFirstWithNoGap) {
    const SequenceTarget t = Target(OutputFormat::Png);
    FakeFiles f;
    // An earlier, longer conversion of the name left 0 to 14; this one wrote 0 to 5 and kept 0 to 3.
    for (uint32_t i = 0; i < 15; i++)
        f.files[ImagePath(t, i, 15)] = "old";
    f.files[WavPath(t)] = "sound";
    RemoveImagesAfter(f, t, 4, 6, 15);
    std::vector<std::wstring> want = {WavPath(t)}; // in name order
    for (uint32_t i = 0; i < 4; i++)
        want.push_back(ImagePath(t, i, 15));
    EXPECT_EQ(f.AllPaths(), want);

    // Nothing written after the last kept one: only the earlier conversion's images go.
    FakeFiles g;
    for (uint32_t i = 0; i < 8; i++)
        g.files[ImagePath(t, i, 10001)] = "old";
    RemoveImagesAfter(g, t, 5, 5, 10001);
    EXPECT_EQ(g.files.size(), 5u);
    EXPECT_FALSE(g.Exists(ImagePath(t, 5, 10001)));
    EXPECT_TRUE(g.Exists(ImagePath(t, 4, 10001)));
}

// A part of a movie: images under the movie's own numbers, the facts naming the part.
TEST(SequenceRules, APartIsWholeOnlyAsThePartAskedFor) {
    const SequenceTarget t = Target(OutputFormat::Png);
    // Frames 3 to 6 of a movie of 10.
    const auto part = [&](FakeFiles& f, uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; i++)
            f.files[ImagePath(t, first + i, 10)] = Png8x8();
        SequenceFacts facts = {};
        facts.movie = "m.bik";
        facts.frames = count;
        facts.movieFrames = 10;
        facts.firstFrame = first;
        facts.partFrames = count;
        f.files[FactsPath(t)] = FactsText(facts);
    };
    FakeFiles f;
    part(f, 3, 4);
    EXPECT_TRUE(SequenceComplete(f, t, Shape(10, false), 3, 4));
    EXPECT_FALSE(SequenceComplete(f, t, Shape(10, false), 2, 4)); // another part of as many frames
    EXPECT_FALSE(SequenceComplete(f, t, Shape(10, false), 3, 5));
    EXPECT_FALSE(SequenceComplete(f, t, Shape(10, false))); // not the whole movie
    f.files.erase(ImagePath(t, 5, 10));
    EXPECT_FALSE(SequenceComplete(f, t, Shape(10, false), 3, 4));
    // The whole movie names no part, so it is not taken for one.
    FakeFiles whole;
    WholeSequence(whole, t, 10, false);
    EXPECT_FALSE(SequenceComplete(whole, t, Shape(10, false), 0, 9));
    // Nothing in a WAV alone says which part it holds.
    const SequenceTarget w = Target(OutputFormat::Wav);
    FakeFiles wav;
    wav.files[WavPath(w)] = Wav(MakePcmFormat(22050, 8, 1), 882 * 4);
    EXPECT_FALSE(SequenceComplete(wav, w, Shape(10, true), 3, 4));
    wav.files[WavPath(w)] = Wav(MakePcmFormat(22050, 8, 1), 882 * 10);
    EXPECT_TRUE(SequenceComplete(wav, w, Shape(10, true)));
    EXPECT_FALSE(SequenceComplete(wav, w, Shape(10, true), 3, 4));

    // After a part from frame 3 that kept 3 of 4 images: an earlier conversion's images before
    // and after it go, up to the first gap.
    FakeFiles g;
    for (uint32_t i = 0; i < 10; i++)
        g.files[ImagePath(t, i, 10)] = "old";
    g.files.erase(ImagePath(t, 1, 10));
    RemoveImagesAfter(g, t, 3, 4, 10, 3);
    std::vector<std::wstring> want;
    want.push_back(ImagePath(t, 0, 10)); // behind the gap at 1
    for (uint32_t i = 3; i < 6; i++)
        want.push_back(ImagePath(t, i, 10));
    EXPECT_EQ(g.AllPaths(), want);
}

TEST(SequenceRules, SoundCutToTheFramesKept) {
    const std::vector<uint64_t> soundEnd = {100, 200, 300};
    EXPECT_EQ(SoundOfFrames(soundEnd, 0), 0u);
    EXPECT_EQ(SoundOfFrames(soundEnd, 1), 100u);
    EXPECT_EQ(SoundOfFrames(soundEnd, 3), 300u);
    EXPECT_EQ(SoundOfFrames(soundEnd, 7), 300u); // never past the sound written
    EXPECT_EQ(SoundOfFrames({}, 2), 0u);
}

TEST(SequenceRules, OnlyTheFactsOfImagesAreForgotten) {
    for (OutputFormat format : {OutputFormat::Png, OutputFormat::Wav}) {
        const SequenceTarget t = Target(format);
        FakeFiles f;
        f.files[FactsPath(t)] = "the user's notes, or an earlier sequence's facts";
        ForgetEarlierFacts(f, t);
        // A WAV alone has no facts file of its own: NAME.txt beside it is the user's.
        EXPECT_EQ(f.Exists(FactsPath(t)), format == OutputFormat::Wav) << OutputFormatName(format);
    }
}
