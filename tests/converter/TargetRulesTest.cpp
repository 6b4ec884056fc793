// The rules of a conversion's files apart from the platform: the temporary name, the WAV header
// with its RF64 form, and which images and WAV files -n takes for the movie's, over bytes built here.
#include <gtest/gtest.h>

#include <string.h>
#include <set>
#include <vector>
#include "CompleteTarget.h"
#include "SequenceLogic.h"
#include "TemporaryName.h"
#include "WavLayout.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads low byte first. The top byte is widened before its shift because uint8_t promotes to a
// signed int, and a value of 0x80 or more moved up 24 bits would run into the sign bit.
uint32_t Get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The low half comes first, so the 64-bit sizes of a ds64 chunk are read as two 32-bit halves.
uint64_t Get64(const uint8_t* p) {
    return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// A file of any size: its first bytes as given, zeros after them.
class SparseBytes : public AviBytes {
  public:
    SparseBytes(const Bytes& head, uint64_t size) : head(head), size(size) {}
    uint64_t Size() const override { return size; }
    bool ReadAt(uint64_t offset, void* to, size_t count) override {
        // The order of the two tests matters: size - offset can't wrap once offset is known to be
        // within size, and comparing count with the rest avoids a sum offset + count that could
        // overflow. A read of zero bytes right at the end succeeds.
        if (offset > size || count > size - offset) return false;
        uint8_t* out = static_cast<uint8_t*>(to);
        // A request may start in the head and end beyond it, so the choice is made byte by byte.
        // This is how an 80-byte header stands for a file of several GiB without the memory for
        // it.
        for (size_t i = 0; i < count; i++)
            out[i] = offset + i < head.size() ? head[static_cast<size_t>(offset + i)] : 0;
        return true;
    }

  private:
    Bytes head;
    // Independent of head.size() and the only bound on reads. When it is smaller than the head, as
    // for an 80-byte header in a 79-byte file, the surplus head bytes can't be read.
    uint64_t size;
};

} // namespace

TEST(TemporaryName, OfTheProgramsOwnAndWithinTheNameLimit) {
    EXPECT_EQ(TemporaryNameFor(L"intro.avi"), L"~intro.avi.lumerin-part");
    // Only the last path component gets the tilde and the suffix. A backslash, a slash and a
    // drive's colon each end the folder part, so the temporary file stays in the target's own
    // folder.
    EXPECT_EQ(TemporaryPathFor(L"C:\\films\\intro.avi"), L"C:\\films\\~intro.avi.lumerin-part");
    EXPECT_EQ(TemporaryPathFor(L"out/intro.avi"), L"out/~intro.avi.lumerin-part");
    // A drive-relative path must keep its form: a separator put after the colon would move the
    // file to the root of D.
    EXPECT_EQ(TemporaryPathFor(L"D:intro.avi"), L"D:~intro.avi.lumerin-part");
    EXPECT_EQ(TemporaryPathFor(L"\\\\server\\share\\a.avi"), L"\\\\server\\share\\~a.avi.lumerin-part");
    // A browser's partial download, or any name a user gives, is never the temporary name.
    EXPECT_NE(TemporaryNameFor(L"intro.avi"), L"intro.avi.part");
    EXPECT_FALSE(IsTemporaryName(L"intro.avi.part"));
    EXPECT_TRUE(IsTemporaryName(TemporaryNameFor(L"intro.avi")));

    // Names of every length up to the limit: the temporary name fits, long names that differ only
    // at their end get names of their own, and a name in another case gets the same one.
    std::set<std::wstring> seen;
    // The name is made of length - 5 letters n, one differing letter and the four characters of
    // the extension, so it has exactly the wanted length. The set is shared by all lengths, so a
    // clash between two different lengths fails too.
    for (size_t length = 230; length <= MaxNameLength; length++) {
        for (wchar_t last : {L'a', L'b'}) {
            std::wstring name(length - 5, L'n');
            name += last;
            name += L".avi";
            const std::wstring temporary = TemporaryNameFor(name);
            EXPECT_LE(temporary.size(), MaxNameLength) << length;
            EXPECT_TRUE(IsTemporaryName(temporary)) << length;
            EXPECT_TRUE(seen.insert(temporary).second) << "two names, one temporary name, at " << length;
            std::wstring upper = name;
            // The letters kept from the name follow its case, so for the upper-case name only the
            // length is compared here, and the tail below for cut names.
            for (wchar_t& c : upper)
                if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 0x20);
            EXPECT_EQ(TemporaryNameFor(upper).size(), temporary.size());
            // The tilde and the 13 characters of .lumerin-part add 14, so beyond this length the
            // name has to be cut. The last 22 characters are that suffix and the 9 before it,
            // which hold the mark that tells cut names apart.
            if (length + 14 > MaxNameLength)
                EXPECT_EQ(TemporaryNameFor(upper).substr(temporary.size() - 22),
                          temporary.substr(temporary.size() - 22))
                    << "the mark of a cut name counts no case";
        }
    }
    // A cut never splits a surrogate pair.
    std::wstring pairs;
    // Each round adds two code units, so the loop ends at 300 units, too long for the name to be
    // kept whole.
    while (pairs.size() < 300)
        pairs += L"\xD83C\xDFAC";
    const std::wstring cut = TemporaryNameFor(pairs);
    // The search starts at 1 to pass the leading tilde and finds the one that ends the kept part.
    // Between them lie kept - 1 code units, and an even number means that only whole pairs were
    // kept.
    const size_t kept = cut.find(L'~', 1);
    ASSERT_NE(kept, std::wstring::npos);
    EXPECT_EQ((kept - 1) % 2, 0u);
}

TEST(WavLayout, RiffUpTo4GiBAndRf64Past) {
    const PcmFormat pcm = MakePcmFormat(44100, 16, 2);
    // The last RIFF case has 4294967214 bytes of sound, which gives a file of 4294967294 and a
    // RIFF size 8 less. The first RF64 case has 4294967223 bytes; with the 80-byte header and a
    // pad byte the file takes 4294967304, and its RIFF size would be 4294967296, one more than 32
    // bits hold.
    struct Case {
        uint64_t dataBytes;
        bool rf64;
    } cases[] = {{0, false},
                 {1001, false},
                 {0xFFFFFFFFull - 80 - 1, false},
                 {0xFFFFFFFFull - 80 + 8, true},
                 {6000000000ull, true}};
    for (const Case& c : cases) {
        uint8_t header[WavFileHeaderBytes];
        BuildWavFileHeader(pcm, c.dataBytes, header);
        const uint64_t size = WavFileSize(c.dataBytes);
        EXPECT_EQ(WavNeedsRf64(c.dataBytes), c.rf64) << c.dataBytes;
        EXPECT_EQ(memcmp(header, c.rf64 ? "RF64" : "RIFF", 4), 0) << c.dataBytes;
        EXPECT_EQ(memcmp(header + 12, c.rf64 ? "ds64" : "JUNK", 4), 0) << c.dataBytes;
        // JUNK and ds64 have the same 28 bytes of content, so a header can change its form in
        // place: 12 + 8 + 28 puts fmt at 48, and its 8 + 16 bytes put data at 72 in both.
        EXPECT_EQ(Get32(header + 16), 28u);
        EXPECT_EQ(memcmp(header + 48, "fmt ", 4), 0);
        EXPECT_EQ(memcmp(header + 72, "data", 4), 0);
        if (c.rf64) {
            // In RF64 all ones in a 32-bit size field send the reader to the 64-bit sizes in ds64.
            EXPECT_EQ(Get32(header + 4), 0xFFFFFFFFu);
            EXPECT_EQ(Get32(header + 76), 0xFFFFFFFFu);
            EXPECT_EQ(Get64(header + 20), size - 8);
            EXPECT_EQ(Get64(header + 28), c.dataBytes);
            // The ds64 count is in sample frames, here 4 bytes each for two channels of 16 bits.
            // The division drops an incomplete one: 4294967223 bytes count as 1073741805.
            EXPECT_EQ(Get64(header + 36), c.dataBytes / 4);
            EXPECT_EQ(Get32(header + 44), 0u);
        } else {
            EXPECT_EQ(Get32(header + 4), size - 8);
            EXPECT_EQ(Get32(header + 76), c.dataBytes);
        }
        // The header built above is read back at its real file size, so the writer and the reader
        // have to agree on the padding and on both forms.
        SparseBytes file(Bytes(header, header + sizeof header), size);
        WavFacts facts;
        ASSERT_TRUE(ReadWavFacts(file, &facts)) << c.dataBytes;
        EXPECT_EQ(facts.rf64, c.rf64);
        EXPECT_EQ(facts.dataOffset, 80u);
        EXPECT_EQ(facts.dataBytes, c.dataBytes);
        EXPECT_TRUE(facts.sizesAgree) << c.dataBytes;
        EXPECT_EQ(facts.format.avgBytesPerSec, pcm.avgBytesPerSec);
        SparseBytes shorter(Bytes(header, header + sizeof header), size - 1);
        // Either answer will do: the reader may refuse the file or report that its sizes disagree.
        // With no sound the file is 79 bytes, shorter than the header itself, while the longer
        // ones lose only a byte at the end.
        EXPECT_FALSE(ReadWavFacts(shorter, &facts) && facts.sizesAgree)
            << "a file one byte short, " << c.dataBytes;
    }
}

TEST(WavForm, ThePlainHeaderWhileTheMostSoundFitsARiffWav) {
    // CD sound at 30 frames a second: 5880 bytes a frame, 176400 a second.
    TargetShape movie = {};
    movie.rate = 30;
    movie.divisor = 1;
    movie.sound = true;
    movie.pcm = MakePcmFormat(44100, 16, 2);
    const uint32_t lead = 176400 + 5880; // a first frame with a second of sound ahead
    // The expected bound is the smaller of two: each frame at its most, rounded down to whole
    // 4-byte samples (5883 counts as 5880), or the movie's length plus one lead, one sample and
    // one second. For 300 frames with a lead the first gives 54684000 and the second 2122684, so
    // the second holds.
    struct Case {
        const char* what;
        uint32_t frames, frameSoundMost;
        uint64_t most;
    } cases[] = {
        {"every frame at its most", 10, 5880, 58800},
        {"in whole samples", 10, 5883, 58800},
        {"the length with a lead and a second", 300, lead, 1764000 + lead + 4 + 176400},
        {"no sound a frame", 300, 0, 0},
    };
    for (const Case& c : cases) {
        movie.frames = c.frames;
        movie.frameSoundMost = c.frameSoundMost;
        EXPECT_EQ(MostSoundOf(movie), c.most) << c.what;
    }
    // Only the sound flag differs from the movie, so a bound of zero must come from the flag and
    // not from empty numbers.
    TargetShape silent = movie;
    silent.sound = false;
    EXPECT_EQ(MostSoundOf(silent), 0u);

    // About 6 h 46 min: the last frame count whose sound surely fits a RIFF WAV, and one more.
    movie.frameSoundMost = lead;
    // 730375 frames hold 4294605000 bytes, and the lead, the sample and the second make it
    // 4294963684. One more frame gives 4294969564, more than the 4294967258 that fit behind a
    // 44-byte header.
    movie.frames = 730375;
    EXPECT_LE(MostSoundOf(movie), WavSoundLimit(WavForm::Riff));
    EXPECT_EQ(WavFormFor(MostSoundOf(movie)), WavForm::Riff);
    movie.frames = 730376;
    EXPECT_EQ(WavFormFor(MostSoundOf(movie)), WavForm::Rf64Ready);
    // Without a lead the bound is every frame at its most, a little later.
    movie.frameSoundMost = 5880;
    // The division rounds down to 730436 frames, or 4294963680 bytes, so one frame more is certain
    // to pass the limit.
    movie.frames = static_cast<uint32_t>(WavSoundLimit(WavForm::Riff) / 5880);
    EXPECT_EQ(WavFormFor(MostSoundOf(movie)), WavForm::Riff);
    movie.frames++;
    EXPECT_EQ(WavFormFor(MostSoundOf(movie)), WavForm::Rf64Ready);

    // The plain form is the 44-byte header of every earlier WAV, up to its last byte of sound.
    const PcmFormat pcm = movie.pcm;
    // The odd length needs a pad byte that the file size counts and the data size doesn't. The
    // last length tests the cast to 32 bits at the largest sound the plain form takes.
    for (uint64_t dataBytes : {uint64_t(0), uint64_t(1001), WavSoundLimit(WavForm::Riff)}) {
        // The second buffer has room for the largest header of either form, because the form is
        // chosen by an argument; only its first 44 bytes count for the plain one.
        uint8_t plain[WavHeaderBytes], header[WavMostHeaderBytes];
        BuildWavHeader(pcm, static_cast<uint32_t>(dataBytes), plain);
        BuildWavHeaderOf(WavForm::Riff, pcm, dataBytes, header);
        EXPECT_EQ(WavHeaderSize(WavForm::Riff), WavHeaderBytes);
        EXPECT_EQ(memcmp(header, plain, WavHeaderBytes), 0) << dataBytes;
        const uint64_t size = WavFileSizeOf(WavForm::Riff, dataBytes);
        SparseBytes file(Bytes(header, header + WavHeaderBytes), size);
        WavFacts facts;
        ASSERT_TRUE(ReadWavFacts(file, &facts)) << dataBytes;
        EXPECT_FALSE(facts.rf64);
        EXPECT_EQ(facts.dataOffset, 44u);
        EXPECT_EQ(facts.dataBytes, dataBytes);
        EXPECT_TRUE(facts.sizesAgree) << dataBytes;
    }
    uint8_t last[WavMostHeaderBytes];
    BuildWavHeaderOf(WavForm::Riff, pcm, WavSoundLimit(WavForm::Riff), last);
    // The 36 header bytes behind the size field and 4294967258 bytes of sound, padding included,
    // add up to 4294967294. The size stays even because chunks are padded, so 0xFFFFFFFF is out of
    // reach.
    EXPECT_EQ(Get32(last + 4), 0xFFFFFFFEu) << "the largest RIFF size";
    // The room-kept form: a RIFF WAV as long as its sizes fit, RF64 from the first byte past.
    EXPECT_EQ(WavHeaderSize(WavForm::Rf64Ready), 80u);
    EXPECT_GT(WavSoundLimit(WavForm::Rf64Ready), 1ull << 40);
    // The first length fills the plain form but is too long for this one: the RIFF size would be
    // 72 + 4294967258 = 4294967330. The larger header therefore turns to RF64 36 bytes of sound
    // earlier.
    for (uint64_t dataBytes :
         {WavSoundLimit(WavForm::Riff), uint64_t(0xFFFFFFFFull - 80 - 1), uint64_t(0xFFFFFFFFull - 80 + 8)}) {
        uint8_t header[WavMostHeaderBytes];
        BuildWavHeaderOf(WavForm::Rf64Ready, pcm, dataBytes, header);
        EXPECT_EQ(memcmp(header, WavNeedsRf64(dataBytes) ? "RF64" : "RIFF", 4), 0) << dataBytes;
        EXPECT_EQ(WavFileSizeOf(WavForm::Rf64Ready, dataBytes), 80 + dataBytes + (dataBytes & 1));
    }
}

namespace {

// A movie of 10 frames at 10 a second, 16-bit mono at 8000 a second: 16000 bytes of sound.
TargetShape SmallMovie() {
    TargetShape movie = {};
    movie.width = 3;
    movie.height = 2;
    movie.rate = 10;
    movie.divisor = 1;
    movie.frames = 10;
    movie.sound = true;
    movie.pcm = MakePcmFormat(8000, 16, 1);
    // An even share of the sound, 16000 bytes over 10 frames, so no frame has a lead.
    movie.frameSoundMost = 1600;
    return movie;
}

Bytes Wav(const PcmFormat& pcm, uint64_t dataBytes) {
    Bytes b(WavFileHeaderBytes);
    BuildWavFileHeader(pcm, dataBytes, b.data());
    // Growing the vector keeps the header and fills the sound, and the pad byte if there is one,
    // with a value other than zero.
    b.resize(static_cast<size_t>(WavFileSize(dataBytes)), 0x55);
    return b;
}

// PNG stores its numbers high byte first, the reverse of the WAV and TGA fields in these tests.
void PutBig(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length counts the data alone, so a chunk takes 12 bytes more than it says: length, type and
// CRC. The tests below count on this to find the bytes they damage.
void PngChunk(Bytes& b, const char* type, const Bytes& data) {
    PutBig(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    PutBig(b, 0); // the CRC, not read
}
Bytes Png(uint32_t width, uint32_t height, uint8_t colourType = 2) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig(ihdr, width);
    PutBig(ihdr, height);
    // Bit depth 8, then the colour type: 2 is RGB and 6 is RGB with alpha. The 13 bytes of IHDR
    // make a chunk of 25.
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
    PngChunk(b, "IHDR", ihdr);
    // These bytes are no real compressed image. A file built here can count as whole only while
    // the check goes by its chunks and doesn't unpack the pixels.
    PngChunk(b, "IDAT", Bytes(23, 0x78));
    PngChunk(b, "IEND", Bytes());
    return b;
}

// The judge takes its file by non-const reference, so the reader needs a name here. It looks into
// b, which has to outlive the call.
bool Holds(const Bytes& b, bool (*judge)(AviBytes&, const TargetShape&), const TargetShape& movie) {
    AviMemoryBytes file(b.data(), b.size());
    return judge(file, movie);
}

} // namespace

TEST(WavHoldsSound, TheMoviesFormatAndLength) {
    const TargetShape movie = SmallMovie();
    TargetShape silent = movie;
    silent.sound = false;
    const Bytes whole = Wav(movie.pcm, 16000);
    Bytes cut = whole;
    cut.resize(cut.size() - 100);
    // Each bad WAV fails for one reason. The 8-bit one has the full 16000 bytes, so only its
    // format is wrong; the half one is consistent in itself, so only the movie's length can refuse
    // it. A gap of one frame, 14400 bytes of sound, is still accepted.
    struct Case {
        const char* what;
        Bytes bytes;
        bool holds;
    } cases[] = {
        {"the movie's sound", whole, true},
        {"a frame's sound short (the first frame's lead)", Wav(movie.pcm, 16000 - 1600), true},
        {"half the sound, its header agreeing", Wav(movie.pcm, 8000), false},
        {"another format", Wav(MakePcmFormat(8000, 8, 1), 16000), false},
        {"cut short", cut, false},
        {"empty", Bytes(), false},
        {"no sound at all", Wav(movie.pcm, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Holds(c.bytes, WavHoldsSound, movie), c.holds) << c.what;
    EXPECT_FALSE(Holds(whole, WavHoldsSound, silent)) << "a movie without sound has no WAV of its own";
}

TEST(WavHoldsSound, AnRf64FileOfALongMovieAndAnEarlierPlainOne) {
    // 8 h 20 min of CD sound at 30 frames a second: 5 292 000 000 bytes.
    TargetShape movie = {};
    movie.rate = 30;
    movie.divisor = 1;
    movie.frames = 900000;
    movie.sound = true;
    movie.pcm = MakePcmFormat(44100, 16, 2);
    movie.frameSoundMost = 5880;
    const uint64_t sound = 5292000000ull;
    Bytes header(WavFileHeaderBytes);
    BuildWavFileHeader(movie.pcm, sound, header.data());
    ASSERT_EQ(memcmp(header.data(), "RF64", 4), 0);
    Bytes longerDs64 = header; // its data size a sample past the file
    // This is the low byte of the data size in ds64. It is 0 for 5292000000, so adding 4 needs no
    // carry and claims exactly one sample more.
    longerDs64[28] += 4;
    Bytes noDs64 = header;
    // Only the name changes; the chunk keeps its length of 28, so fmt and data are still found and
    // just the 64-bit sizes are lost.
    memcpy(noDs64.data() + 12, "JUNK", 4);
    Bytes riffName = header; // RF64's sizes under a RIFF name
    memcpy(riffName.data(), "RIFF", 4);
    // A RIFF WAV whose 32-bit sizes wrapped past 4 GiB.
    Bytes wrapped(WavHeaderBytes);
    // The cast leaves 5292000000 - 4294967296 = 997032704, a believable size that says nothing of
    // the 4 GiB it has lost.
    BuildWavHeader(movie.pcm, static_cast<uint32_t>(sound), wrapped.data());
    // One frame short is the most that a lead explains. Both headers agree with their files, so
    // the difference between the two results comes from the movie's length alone.
    Bytes frameShort(WavFileHeaderBytes), twoShort(WavFileHeaderBytes);
    BuildWavFileHeader(movie.pcm, sound - 5880, frameShort.data());
    BuildWavFileHeader(movie.pcm, sound - 2 * 5880, twoShort.data());
    struct Case {
        const char* what;
        // A reference to one of the headers above, which live to the end of the test.
        const Bytes& head;
        uint64_t size;
        bool holds;
    } cases[] = {
        {"RF64 of the whole sound", header, WavFileSize(sound), true},
        {"a byte short", header, WavFileSize(sound) - 1, false},
        {"a byte long", header, WavFileSize(sound) + 1, false},
        {"ds64 claiming more sound", longerDs64, WavFileSize(sound), false},
        {"no ds64", noDs64, WavFileSize(sound), false},
        {"RIFF with RF64's sizes", riffName, WavFileSize(sound), false},
        {"RIFF sizes wrapped", wrapped, 44 + sound, false},
        {"a frame's sound short (the first frame's lead)", frameShort, WavFileSize(sound - 5880), true},
        {"two frames' sound short, its sizes agreeing", twoShort, WavFileSize(sound - 2 * 5880), false},
    };
    for (const Case& c : cases) {
        SparseBytes file(c.head, c.size);
        EXPECT_EQ(WavHoldsSound(file, movie), c.holds) << c.what;
    }

    // A WAV an earlier conversion wrote, with the 44-byte header.
    const TargetShape small = SmallMovie();
    Bytes plain(WavHeaderBytes);
    BuildWavHeader(small.pcm, 16000, plain.data());
    // 16044 bytes in all. The form with 44 header bytes must be accepted as well as the one with
    // 80, or sound that is already complete would not be recognised.
    plain.resize(WavHeaderBytes + 16000, 0x55);
    EXPECT_TRUE(Holds(plain, WavHoldsSound, small));
    plain.pop_back();
    EXPECT_FALSE(Holds(plain, WavHoldsSound, small)) << "a byte short";
}

TEST(ImageHoldsFrame, WholeImagesOfTheMoviesSize) {
    const Bytes png = Png(3, 2);
    Bytes pngCut = png;
    // An empty chunk is 12 bytes, so this removes exactly IEND and leaves the image data whole.
    pngCut.resize(png.size() - 12); // IEND lost
    Bytes pngTail = png;
    pngTail.push_back(0);
    Bytes pngGarbage = png;
    // Past the 8-byte signature and the 25 bytes of IHDR, the last of IDAT's four length bytes is
    // its low one. It goes from 23 to 255, so the chunk would end at byte 300 of an 80-byte file.
    pngGarbage[8 + 25 + 3] = 0xFF; // IDAT's length past the end
    struct Case {
        const char* what;
        Bytes bytes;
        bool holds;
    } cases[] = {
        {"a whole image", png, true},
        {"another width", Png(4, 2), false},
        {"another height", Png(3, 3), false},
        {"with alpha", Png(3, 2, 6), false},
        {"cut short", pngCut, false},
        {"a byte after IEND", pngTail, false},
        {"a chunk running past the end", pngGarbage, false},
        {"empty", Bytes(), false},
        {"garbage", Bytes(100, 0x89), false},
    };
    for (const Case& c : cases) {
        AviMemoryBytes file(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(PngHoldsFrame(file, 3, 2), c.holds) << c.what;
    }

    // An uncompressed true-colour TGA (type 2), 3 wide and 2 high, with 24 bits a pixel and 0x20
    // for rows from the top down.
    uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
    Bytes tga(header, header + 18);
    // 18 header bytes and 6 pixels of 3 bytes make 36. The format used here has no end mark, so
    // the exact length is what shows a whole image.
    tga.resize(18 + 3 * 2 * 3, 0x40);
    Bytes tgaShort(tga.begin(), tga.end() - 1);
    Bytes tgaLong = tga;
    tgaLong.push_back(0);
    Bytes tgaOther = tga;
    // The length stays right, so only the comparison with the expected header can refuse this
    // file.
    tgaOther[2] = 10; // run-length coded
    const struct {
        const char* what;
        const Bytes& bytes;
        bool holds;
    } tgas[] = {{"a whole image", tga, true},
                {"a byte short", tgaShort, false},
                {"a byte long", tgaLong, false},
                {"another header", tgaOther, false}};
    for (const auto& c : tgas) {
        AviMemoryBytes file(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(TgaHoldsFrame(file, header, 3, 2), c.holds) << c.what;
    }
}
