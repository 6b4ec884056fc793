// What an image sequence's or a WAV file's end does with the files of the folder: which are an
// earlier conversion's, and what a finished or an unfinished run moves and removes.
#include <gtest/gtest.h>

#include <map>
#include <algorithm>
#include "MemorySequenceFiles.h"
#include "SequenceEnding.h"
#include "SequenceRules.h"
#include "TgaHeader.h"
#include "WavLayout.h"

// Checks three decisions about a conversion's files: which names belong to an earlier one, what is
// moved and removed when a run ends, and whether a folder holds a complete result. The first two
// take plain name lists, so IsEarlierSequenceFile and PlanSequenceEnd are called without any
// files. For SequenceComplete, helpers build small PNG, TGA, WAV and facts files in a MemoryFiles
// folder, which serves them from its own map in place of the base class's. A row may then damage
// one file, and it states whether the folder still counts as complete.
typedef std::vector<std::string> Names;

TEST(SequenceEnding, TheFilesOfAnEarlierConversion) {
    const struct {
        const char* name;
        OutputFormat format;
        bool earlier;
    } cases[] = {
        {"intro_0000.png", OutputFormat::Png, true},
        {"intro_00000.png", OutputFormat::Png, true}, // a longer movie's
        {"intro_0.png", OutputFormat::Png, true},
        {"INTRO_0007.PNG", OutputFormat::Png, true},
        {"intro.txt", OutputFormat::Png, true},
        {"intro.wav", OutputFormat::Tga, true},
        {"intro_0000.tga", OutputFormat::Png, false}, // another format's
        {"intro_.png", OutputFormat::Png, false},
        {"intro_00a0.png", OutputFormat::Png, false},
        {"intro_0000.png.bak", OutputFormat::Png, false},
        {"intro2_0000.png", OutputFormat::Png, false},
        {"outro_0000.png", OutputFormat::Png, false},
        {"intro.avi", OutputFormat::Png, false},
        // A WAV alone is NAME.wav and nothing else: a user's notes beside the movie are theirs.
        {"intro.wav", OutputFormat::Wav, true},
        {"intro.txt", OutputFormat::Wav, false},
        {"intro_0000.png", OutputFormat::Wav, false},
    };
    // The number needs at least one digit but no fixed count, letter case is ignored, and the
    // whole name has to fit, so a .bak after it is enough to exclude a file. For images the .txt
    // and .wav beside them belong too.
    for (const auto& c : cases)
        EXPECT_EQ(IsEarlierSequenceFile(c.name, "intro", c.format), c.earlier) << c.name;
}

TEST(SequenceEnding, OnlyAFinishedRunReplacesAnEarlierConversion) {
    const Names earlier = {"intro_00000.png", "intro_00001.png", "intro_00002.png", "intro.wav",
                           "intro.txt",       "notes.txt",       "intro.avi"};
    // Facts and sound come first here, while the expected moves put the images first, then the
    // sound, then the facts.
    const Names written = {"intro.txt", "intro.wav", "intro_0000.png", "intro_0001.png"};
    // A finished run moves its files in and removes earlier ones that it does not replace: with
    // four-digit names, intro_00000.png to intro_00002.png go, while intro.wav and intro.txt are
    // overwritten by the moves. A stopped run moves its part only if no earlier file is there;
    // otherwise it moves and removes nothing and `earlierKept` is true.
    const struct {
        const char* what;
        Names folder;
        OutputFormat format;
        bool finished;
        Names moves, removals;
        bool earlierKept;
    } cases[] = {
        {"finished over an earlier sequence of another digit count",
         earlier,
         OutputFormat::Png,
         true,
         {"intro_0000.png", "intro_0001.png", "intro.wav", "intro.txt"},
         {"intro_00000.png", "intro_00001.png", "intro_00002.png"},
         false},
        {"stopped over an earlier sequence", earlier, OutputFormat::Png, false, {}, {}, true},
        {"stopped with no earlier sequence",
         {"notes.txt", "intro.avi"},
         OutputFormat::Png,
         false,
         {"intro_0000.png", "intro_0001.png", "intro.wav", "intro.txt"},
         {},
         false},
        {"finished over a longer sequence of the same digits",
         {"intro_0000.png", "intro_0001.png", "intro_0002.png"},
         OutputFormat::Png,
         true,
         {"intro_0000.png", "intro_0001.png", "intro.wav", "intro.txt"},
         {"intro_0002.png"},
         false},
        {"finished without sound over a sequence with sound",
         {"intro_0000.png", "intro.wav", "intro.txt"},
         OutputFormat::Png,
         true,
         {"intro_0000.png", "intro.txt"},
         {"intro.wav"},
         false},
        {"a WAV alone, stopped, beside the user's intro.txt",
         {"intro.txt", "intro_0000.png"},
         OutputFormat::Wav,
         false,
         {"intro.wav"},
         {},
         false},
        {"a WAV alone, stopped, over an earlier WAV",
         {"intro.txt", "intro.wav"},
         OutputFormat::Wav,
         false,
         {},
         {},
         true},
        {"a WAV alone, finished, over an earlier WAV",
         {"intro.txt", "intro.wav"},
         OutputFormat::Wav,
         true,
         {"intro.wav"},
         {},
         false},
    };
    for (const auto& c : cases) {
        Names aside = c.format == OutputFormat::Wav ? Names{"intro.wav"} : written;
        // The row is found by words in its `what` text, so rewording that text changes the input
        // it gets.
        if (std::string(c.what).find("without sound") != std::string::npos)
            aside = {"intro_0000.png", "intro.txt"};
        const SequenceEnd end = PlanSequenceEnd(c.folder, aside, "intro", c.format, c.finished);
        EXPECT_EQ(end.moves, c.moves) << c.what;
        EXPECT_EQ(end.removals, c.removals) << c.what;
        EXPECT_EQ(end.earlierKept, c.earlierKept) << c.what;
    }
}

// A folder lists its files in an order of its own: the images move in their frames' order.
TEST(SequenceEnd, ImagesMoveInTheirFramesOrderWhateverTheListing) {
    const Names aside = {"intro.wav", "intro_0002.png", "intro.txt", "intro_0000.png", "intro_0001.png"};
    const SequenceEnd end = PlanSequenceEnd({}, aside, "intro", OutputFormat::Png, true);
    EXPECT_EQ(end.moves,
              (Names{"intro_0000.png", "intro_0001.png", "intro_0002.png", "intro.wav", "intro.txt"}));
}

namespace {

typedef std::vector<uint8_t> Bytes;

// A folder in memory, its files by their names.
class MemoryFiles : public MemorySequenceFiles {
  public:
    // The overrides below look here and not in the base class's `files`; they take no lock, so a
    // folder is for one thread.
    std::map<std::string, Bytes> named;
    // Must equal the target's folder plus a backslash, since Name cuts it off by length without
    // comparing.
    std::wstring folder = L"C:\\out\\";
    bool Exists(const std::wstring& path) override { return named.count(Name(path)) > 0; }
    bool Remove(const std::wstring& path) override { return named.erase(Name(path)) > 0; }
    // Ignores the pattern: one file of any name is a match.
    bool AnyMatch(const std::wstring&) override { return !named.empty(); }
    bool ReadStart(const std::wstring& path, size_t most, std::string* bytes, uint64_t* size) override {
        auto found = named.find(Name(path));
        if (found == named.end()) return false;
        *size = found->second.size();
        // Without the minimum, a `most` beyond the file's end would put the iterator past the
        // vector.
        bytes->assign(found->second.begin(), found->second.begin() + std::min(most, found->second.size()));
        return true;
    }
    std::unique_ptr<AviBytes> Open(const std::wstring& path) override {
        auto found = named.find(Name(path));
        if (found == named.end()) return nullptr;
        return std::unique_ptr<AviBytes>(new AviMemoryBytes(found->second.data(), found->second.size()));
    }

  private:
    std::string Name(const std::wstring& path) const {
        const std::wstring name = path.substr(folder.size());
        return std::string(name.begin(), name.end());
    }
};

// The target of the folder's files, "intro" in the format.
SequenceTarget Target(OutputFormat format) {
    SequenceTarget target;
    target.folder = L"C:\\out";
    target.base = L"intro";
    target.format = format;
    return target;
}

// Most significant byte first, as PNG stores its numbers: 3 becomes 00 00 00 03.
void PutBig(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Length of the data alone, type, data, checksum. The checksum is written as 0 and whole images
// must still be accepted, so SequenceComplete cannot rely on it.
void PngChunk(Bytes& b, const char* type, const Bytes& data) {
    PutBig(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    PutBig(b, 0);
}
Bytes Png(uint32_t width, uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig(ihdr, width);
    PutBig(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PngChunk(b, "IHDR", ihdr);
    // Filler bytes, not a real compressed stream, so a whole image has to pass without being
    // decoded.
    PngChunk(b, "IDAT", Bytes(17, 0x78));
    PngChunk(b, "IEND", Bytes());
    return b;
}

Bytes Wav(const PcmFormat& pcm, uint64_t dataBytes) {
    Bytes b(WavFileHeaderBytes);
    BuildWavFileHeader(pcm, dataBytes, b.data());
    b.resize(static_cast<size_t>(WavFileSize(dataBytes)), 0x22);
    return b;
}

// 3 frames of 3x2 at 10 a second, 8000 samples a second of 16-bit mono: 4800 bytes of sound.
TargetShape Movie(bool sound) {
    TargetShape movie = {};
    movie.width = 3;
    movie.height = 2;
    movie.rate = 10;
    movie.divisor = 1;
    movie.frames = 3;
    movie.sound = sound;
    movie.pcm = MakePcmFormat(8000, 16, 1);
    // 800 samples a frame at 2 bytes each: 8000 / 10 * 2 = 1600, and 3 such frames make the 4800
    // bytes.
    movie.frameSoundMost = 1600;
    return movie;
}

Bytes Facts(uint32_t frames, uint32_t total) {
    const std::string text =
        "frames=" + std::to_string(frames) + "\r\nmovie_frames=" + std::to_string(total) + "\r\n";
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(SequenceComplete, EveryImageWholeAndTheSound) {
    uint8_t tgaHeader[TgaHeaderSize];
    BuildTgaHeader(tgaHeader, 3, 2, true);
    Bytes tga(tgaHeader, tgaHeader + TgaHeaderSize);
    // 18 header bytes and 3 * 2 pixels of 3 bytes, 36 in all, the exact length that TgaShort
    // misses by one.
    tga.resize(18 + 3 * 2 * 3, 0x40);
    const TargetShape movie = Movie(true);
    enum Change {
        None,
        Cut,
        Empty,
        Garbage,
        Missing,
        OtherSize,
        FactsShort,
        NoFacts,
        ShortWav,
        NoWav,
        Tga,
        TgaShort
    };
    const struct {
        const char* what;
        Change change;
        bool holds;
    } cases[] = {
        {"every image and the sound", None, true},
        {"an image cut short", Cut, false},
        {"an empty image", Empty, false},
        {"an image of garbage", Garbage, false},
        {"an image missing", Missing, false},
        {"an image of another size", OtherSize, false},
        {"a facts file of fewer frames", FactsShort, false},
        {"no facts file", NoFacts, false},
        {"a WAV shorter than the sound", ShortWav, false},
        {"no WAV", NoWav, false},
        {"TGA images", Tga, true},
        {"a TGA image a byte short", TgaShort, false},
    };
    for (const auto& c : cases) {
        MemoryFiles folder;
        const bool tgas = c.change == Tga || c.change == TgaShort;
        for (uint32_t i = 0; i < 3; i++)
            folder.named[SequenceImageName("intro", i, 4, tgas ? "tga" : "png")] = tgas ? tga : Png(3, 2);
        folder.named["intro.txt"] = Facts(3, 3);
        folder.named["intro.wav"] = Wav(movie.pcm, 4800);
        // Adding or erasing other entries of a std::map leaves this reference valid. Missing
        // erases the entry itself, so `second` must not be used after that; a row has one Change,
        // which keeps the later lines from doing so.
        Bytes& second = folder.named[SequenceImageName("intro", 1, 4, tgas ? "tga" : "png")];
        // An empty IEND chunk is 4 + 4 + 0 + 4 = 12 bytes, so this takes off exactly the end chunk
        // and leaves the rest whole.
        if (c.change == Cut) second.resize(second.size() - 12);
        if (c.change == Empty) second.clear();
        if (c.change == Garbage) second.assign(second.size(), 0x89);
        if (c.change == Missing) folder.named.erase(SequenceImageName("intro", 1, 4, "png"));
        // Same file length and pixel count as 3x2, so only the width and height in the header can
        // give it away.
        if (c.change == OtherSize) second = Png(2, 3);
        if (c.change == FactsShort) folder.named["intro.txt"] = Facts(2, 3);
        if (c.change == NoFacts) folder.named.erase("intro.txt");
        // This WAV agrees with its own header; it is short only against the movie's 4800 bytes.
        if (c.change == ShortWav) folder.named["intro.wav"] = Wav(movie.pcm, 2400);
        if (c.change == NoWav) folder.named.erase("intro.wav");
        if (c.change == TgaShort) second.pop_back();
        EXPECT_EQ(SequenceComplete(folder, Target(tgas ? OutputFormat::Tga : OutputFormat::Png), movie),
                  c.holds)
            << c.what;
    }
    // A movie without sound has no WAV of its own.
    MemoryFiles silent;
    for (uint32_t i = 0; i < 3; i++)
        silent.named[SequenceImageName("intro", i, 4, "png")] = Png(3, 2);
    silent.named["intro.txt"] = Facts(3, 3);
    EXPECT_TRUE(SequenceComplete(silent, Target(OutputFormat::Png), Movie(false)));
    // A left-over WAV makes the set wrong for a movie without sound, even with each image and the
    // facts in place.
    silent.named["intro.wav"] = Wav(movie.pcm, 4800);
    EXPECT_FALSE(SequenceComplete(silent, Target(OutputFormat::Png), Movie(false)));
    // A WAV alone: its format and length only.
    MemoryFiles wav;
    wav.named["intro.wav"] = Wav(movie.pcm, 4800);
    // No facts file or image is there, and none is asked for.
    EXPECT_TRUE(SequenceComplete(wav, Target(OutputFormat::Wav), movie));
    wav.named["intro.wav"] = Wav(movie.pcm, 2400);
    EXPECT_FALSE(SequenceComplete(wav, Target(OutputFormat::Wav), movie));
}
