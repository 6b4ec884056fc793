// The rules of an image sequence and its WAV over a folder kept in memory: what counts as files of
// a sequence already there, what counts as the whole conversion of a movie, and what is removed so
// that the images kept run from frame 0 with no gap.
#include "SequenceRules.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// A folder of files by their full names; '*' in a pattern stands for any run of characters.
class FakeFiles : public SequenceFiles {
  public:
    std::map<std::wstring, std::string> files;
    std::vector<std::wstring> removed;

    bool Exists(const std::wstring& path) override { return files.count(path) > 0; }
    bool Remove(const std::wstring& path) override {
        if (!files.erase(path)) return false;
        removed.push_back(path);
        return true;
    }
    bool AnyMatch(const std::wstring& pattern) override {
        const size_t star = pattern.find(L'*');
        const std::wstring head = pattern.substr(0, star), tail = pattern.substr(star + 1);
        for (const auto& f : files) {
            const std::wstring& name = f.first;
            if (name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        }
        return false;
    }
    bool ReadStart(const std::wstring& path, size_t most, std::string* bytes, uint64_t* size) override {
        auto f = files.find(path);
        if (f == files.end()) return false;
        *size = f->second.size();
        *bytes = f->second.substr(0, most);
        return true;
    }
    std::vector<std::wstring> Names() const {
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

// The whole conversion of a movie of `frames` frames, as the writer leaves it.
void WholeSequence(FakeFiles& f, const SequenceTarget& t, uint32_t frames, bool sound) {
    const PcmFormat pcm = MakePcmFormat(22050, 8, 1);
    for (uint32_t i = 0; i < frames; i++)
        f.files[ImagePath(t, i, frames)] = "image";
    if (sound) f.files[WavPath(t)] = Wav(pcm, 881 * frames);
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
    EXPECT_EQ(LockPath(t), L"C:\\out\\m.lock");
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
        EXPECT_EQ(SequenceComplete(f, t, 5, c.sound), c.whole) << c.what;
    }
    FakeFiles f;
    WholeSequence(f, t, 5, true);
    EXPECT_FALSE(SequenceComplete(f, t, 6, true));  // another movie of more frames
    EXPECT_FALSE(SequenceComplete(f, t, 5, false)); // a WAV the movie has no sound for
    FakeFiles empty;
    WholeSequence(empty, t, 0, false);
    EXPECT_FALSE(SequenceComplete(empty, t, 0, false)); // no images is no sequence

    // A WAV alone is judged by the WAV, whatever else the folder holds.
    const SequenceTarget w = Target(OutputFormat::Wav);
    FakeFiles wav;
    wav.files[WavPath(w)] = Wav(MakePcmFormat(8000, 16, 1), 1000);
    EXPECT_TRUE(SequenceComplete(wav, w, 5, true));
    EXPECT_FALSE(SequenceComplete(wav, w, 5, false));
    wav.files[WavPath(w)].push_back('x');
    EXPECT_FALSE(SequenceComplete(wav, w, 5, true));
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
    EXPECT_EQ(f.Names(), want);

    // Nothing written after the last kept one: only the earlier conversion's images go.
    FakeFiles g;
    for (uint32_t i = 0; i < 8; i++)
        g.files[ImagePath(t, i, 10001)] = "old";
    RemoveImagesAfter(g, t, 5, 5, 10001);
    EXPECT_EQ(g.files.size(), 5u);
    EXPECT_FALSE(g.Exists(ImagePath(t, 5, 10001)));
    EXPECT_TRUE(g.Exists(ImagePath(t, 4, 10001)));
}

TEST(SequenceRules, SoundCutToTheFramesKept) {
    const std::vector<uint64_t> soundEnd = {100, 200, 300};
    EXPECT_EQ(SoundOfFrames(soundEnd, 0), 0u);
    EXPECT_EQ(SoundOfFrames(soundEnd, 1), 100u);
    EXPECT_EQ(SoundOfFrames(soundEnd, 3), 300u);
    EXPECT_EQ(SoundOfFrames(soundEnd, 7), 300u); // never past the sound written
    EXPECT_EQ(SoundOfFrames({}, 2), 0u);
}
