// The AVI 2.0 writer against a reader of the test's own (RIFF chunks, super indexes, standard
// indexes, idx1 and the frames' bytes), the file check against damaged files, and the cut-back of
// files that stopped growing anywhere. A small RIFF limit makes several RIFF 'AVIX' chunks.
#include <gtest/gtest.h>

#include <string.h>
#include <algorithm>
#include <map>
#include <vector>
#include "OpenDmlCheck.h"
#include "OpenDmlWriter.h"
#include "OpenDmlReader.h"
#include "AviChoice.h"
#include "AviLogic.h"

namespace {

using namespace opendml_test;

// Holds the file in memory for the writer. An offset inside the bytes overwrites them, so fields
// already written can be filled in later, and an offset equal to the size appends.
class MemoryOutput : public ByteOutput {
  public:
    Bytes bytes;
    uint64_t room = ~0ull; // writes past this fail, as on a full disk
    uint32_t WriteAt(uint64_t offset, const void* data, size_t count) override {
        // A write that would leave a gap is refused with a nonzero error, so a wrong offset in the
        // writer fails the test at once instead of being hidden by zero bytes.
        if (offset > bytes.size()) return 87;
        if (offset + count > room) {
            // What fits is written, as a file system does before it gives up.
            const size_t part = offset < room ? static_cast<size_t>(room - offset) : 0;
            // With room 100, a write of 30 bytes at 90 stores 10 and reports the short write. At
            // or past the limit nothing is stored, so bytes never grows beyond room.
            if (offset + part > bytes.size()) bytes.resize(offset + part);
            memcpy(bytes.data() + offset, data, part);
            return OpenDmlShortWrite;
        }
        if (offset + count > bytes.size()) bytes.resize(offset + count);
        memcpy(bytes.data() + offset, data, count);
        return 0;
    }
};

// One test movie's shape; the helpers below derive formats, chunk sizes and expected bytes from it
// alone. With the defaults a frame is 24 bytes of picture and 32 of sound, which is 8 samples of 4
// bytes. Keep keyEvery above zero, since frame numbers are taken modulo it.
struct Movie {
    uint32_t width = 4, height = 2;
    uint32_t frames = 40;
    uint32_t audioBytes = 32; // a frame's sound; 0: no sound stream
    uint16_t blockAlign = 4;
    bool compressed = false;
    uint32_t keyEvery = 1;     // compressed: key frames
    uint64_t riffLimit = 1600; // a few frames a RIFF chunk
    uint32_t superEntries = 16;
};

// Rows of three bytes a pixel are rounded up to a multiple of four: width 3 gives 9, stored as 12,
// so height 2 makes 24 bytes. Compressed frames have a fixed 10 bytes whatever the picture size.
uint32_t VideoBytes(const Movie& m) {
    return m.compressed ? 10 : ((m.width * 3 + 3) & ~3u) * m.height;
}

// Frame f's bytes: its number and the stream in every byte, so that a reader finds which it got.
uint8_t Pattern(uint32_t frame, int stream, uint32_t i) {
    // The value wraps at 256. As 7 is odd, first bytes repeat only after 256 frames, so in these
    // movies of at most 80 frames no two chunks of one stream are alike. Frame 1's sound, for
    // example, starts with 7 + 101 = 108.
    return static_cast<uint8_t>(frame * 7 + stream * 101 + i);
}

OpenDmlVideo VideoOf(const Movie& m) {
    OpenDmlVideo v;
    v.rate = 30;
    v.scale = 1;
    v.width = m.width;
    v.height = m.height;
    v.handler = 0;
    v.quality = 0;
    v.compressed = m.compressed;
    // The 40 bytes are laid out as a BITMAPINFOHEADER: its own size first, then width, height, one
    // plane, 24 bits a pixel and, when compressed, the codec's four-character code.
    v.format.assign(40, 0);
    v.format[0] = 40;
    // Only the low byte of width and height is set, so a movie with 256 or more in either
    // direction would get a format that disagrees with v.width and v.height.
    v.format[4] = static_cast<uint8_t>(m.width);
    v.format[8] = static_cast<uint8_t>(m.height);
    v.format[12] = 1;
    v.format[14] = 24;
    if (m.compressed) memcpy(&v.format[16], "TEST", 4);
    return v;
}

OpenDmlAudio AudioOf(const Movie& m) {
    OpenDmlAudio a;
    // Only the format tag is set in these 18 bytes (1 is PCM). The rate and block size that the
    // length arithmetic needs go in the separate fields below.
    a.format.assign(18, 0);
    a.format[0] = 1;
    a.samplesPerSec = 8000;
    a.blockAlign = m.blockAlign;
    return a;
}

// Writes the movie; returns the writer's first error (0 when none), stopping at it.
uint32_t Write(const Movie& m, MemoryOutput* out, std::vector<uint32_t>* keys = nullptr,
               uint32_t* written = nullptr) {
    OpenDmlVideo video = VideoOf(m);
    OpenDmlAudio audio = AudioOf(m);
    OpenDmlLimits limits;
    limits.riffLimit = m.riffLimit;
    limits.superEntries = m.superEntries;
    OpenDmlWriter writer(*out, video, m.audioBytes ? &audio : nullptr, limits);
    uint32_t error = writer.Begin();
    // The data starts at index 8, leaving eight bytes before it, the size of a chunk header, and
    // one after it, the size of an odd chunk's padding. The spare bytes also keep &a[8] a valid
    // address when there is no sound.
    Bytes v(8 + VideoBytes(m) + 1), a(8 + m.audioBytes + 1);
    for (uint32_t f = 0; f < m.frames && !error; f++) {
        for (uint32_t i = 0; i < VideoBytes(m); i++)
            v[8 + i] = Pattern(f, 0, i);
        for (uint32_t i = 0; i < m.audioBytes; i++)
            a[8 + i] = Pattern(f, 1, i);
        // Asked before each write, so a movie that runs out of super index entries shows up here.
        // A new case must need no more RIFF chunks than superEntries.
        EXPECT_TRUE(writer.FrameFits(VideoBytes(m), m.audioBytes));
        // Frame 0 is always a key frame, and with keyEvery 3 so are 3, 6 and so on.
        error = writer.WriteFrame(&v[8], VideoBytes(m), f % m.keyEvery == 0, &a[8], m.audioBytes);
    }
    if (!error) error = writer.Finish();
    // Filled in after a failure too: the cut-back tests need the key frames and the count of a
    // movie whose writing stopped midway. Finish is skipped in that case, so the output stays as
    // the failed write left it.
    if (keys) *keys = writer.KeyFrames();
    if (written) *written = writer.FramesWritten();
    return error;
}

// The frames a reader got are the first `frames` written, in order, sound included.
void ExpectFrames(const Movie& m, const Read& r, uint32_t frames) {
    // A stream without chunks has no entry in the map, hence the count before at, which would
    // throw. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(frames, r.chunks.count(0) ? r.chunks.at(0).size() : 0u);
    for (uint32_t f = 0; f < frames; f++) {
        const Bytes& v = r.chunks.at(0)[f];
        ASSERT_EQ(VideoBytes(m), v.size());
        for (uint32_t i = 0; i < v.size(); i++)
            ASSERT_EQ(Pattern(f, 0, i), v[i]) << "frame " << f;
        // Full frames can each be decoded alone, so all of them must be marked as key frames
        // whatever keyEvery says.
        EXPECT_EQ(m.compressed ? f % m.keyEvery == 0 : true, r.keys.at(0)[f]) << "frame " << f;
    }
    if (m.audioBytes) {
        ASSERT_EQ(frames, r.chunks.count(1) ? r.chunks.at(1).size() : 0u);
        for (uint32_t f = 0; f < frames; f++)
            for (uint32_t i = 0; i < m.audioBytes; i++)
                ASSERT_EQ(Pattern(f, 1, i), r.chunks.at(1)[f][i]) << "frame " << f;
        // The sound stream's length is in sample blocks, not bytes or chunks: 40 frames of 32
        // bytes at 4 a block give 320.
        EXPECT_EQ(frames * m.audioBytes / m.blockAlign, r.lengths.at(1));
    }
    EXPECT_EQ(frames, r.lengths.at(0));
    EXPECT_EQ(frames, r.dmlhFrames);
}

TEST(OpenDmlWriter, FilesAReaderReadsWholeAcrossRiffChunks) {
    struct Case {
        const char* name;
        Movie movie;
    };
    std::vector<Case> cases;
    Movie m;
    cases.push_back({"video and sound", m});
    // No reset before this case: it is the default movie without sound, and the doubled frame
    // count makes up for the smaller frames so that several RIFF chunks are still needed.
    m.audioBytes = 0, m.frames = 80;
    cases.push_back({"video alone", m});
    m = Movie();
    m.audioBytes = 7, m.blockAlign = 1; // 8-bit mono: odd chunks, padded
    m.width = 3;                        // rows padded to 12 bytes
    cases.push_back({"odd sound chunks", m});
    m = Movie();
    m.compressed = true, m.keyEvery = 3;
    cases.push_back({"compressed, a key frame in three", m});
    m = Movie();
    m.riffLimit = OpenDmlRiffLimit;
    cases.push_back({"one RIFF chunk", m});
    // Keeps the large limit of the case before it. The result must still be a valid file, with its
    // headers and a single RIFF chunk.
    m.frames = 0;
    cases.push_back({"no frames", m});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOutput out;
        ASSERT_EQ(0u, Write(c.movie, &out));
        const Read r = ReadFile(out.bytes);
        ExpectFrames(c.movie, r, c.movie.frames);
        ASSERT_FALSE(r.riffs.empty());
        EXPECT_EQ("AVI ", r.riffs[0]);
        for (size_t i = 1; i < r.riffs.size(); i++)
            EXPECT_EQ("AVIX", r.riffs[i]);
        // The reader's figure includes the eight bytes of the RIFF header, so the limit holds for
        // the whole chunk and not just for its payload.
        EXPECT_LE(r.largestRiff, c.movie.riffLimit);
        // Without this a writer that put everything in one chunk could pass the loop above without
        // a single 'AVIX' being compared.
        if (c.movie.riffLimit < 2000 && c.movie.frames > 0) {
            EXPECT_GE(r.riffs.size(), 3u);
        }
        // An AVI 1.0 reader sees the first RIFF chunk's frames, with the same key frames.
        const size_t perFrame = c.movie.audioBytes ? 2 : 1;
        // The avih count covers the first RIFF chunk alone, while dmlh covers the whole file. Each
        // of its frames has one idx1 entry for the picture and one for the sound, if there is any.
        EXPECT_EQ(r.legacy.size(), r.avihFrames * perFrame);
        for (size_t i = 0; i < r.legacyKeys.size(); i++)
            EXPECT_EQ(r.keys.at(0)[i], r.legacyKeys[i]);

        // The program's own check must agree with the independent reader on the same bytes, so an
        // error shared by writer and check does not go unseen.
        AviMemoryBytes bytes(out.bytes.data(), out.bytes.size());
        const OpenDmlFacts facts = CheckOpenDmlFile(bytes);
        EXPECT_TRUE(facts.whole);
        EXPECT_EQ(c.movie.frames, facts.videoFrames);
        EXPECT_EQ(uint64_t(c.movie.frames) * c.movie.audioBytes, facts.audioBytes);
        EXPECT_EQ(r.riffs.size(), facts.riffChunks);
    }
}

TEST(OpenDmlWriter, FrameFitsUntilTheSuperIndexesAreFull) {
    Movie m;
    // A RIFF chunk takes one entry in each stream's super index, so three entries allow three RIFF
    // chunks, as the count after Finish confirms.
    m.superEntries = 3;
    OpenDmlVideo video = VideoOf(m);
    OpenDmlAudio audio = AudioOf(m);
    OpenDmlLimits limits;
    limits.riffLimit = m.riffLimit;
    limits.superEntries = m.superEntries;
    MemoryOutput out;
    OpenDmlWriter writer(out, video, &audio, limits);
    ASSERT_EQ(0u, writer.Begin());
    Bytes v(8 + VideoBytes(m) + 1), a(8 + m.audioBytes + 1);
    uint32_t frames = 0;
    // The bound of 1000 ends the loop should FrameFits never refuse; the RiffChunks comparison
    // then fails instead of the test hanging.
    while (writer.FrameFits(VideoBytes(m), m.audioBytes) && frames < 1000) {
        ASSERT_EQ(0u, writer.WriteFrame(&v[8], VideoBytes(m), true, &a[8], m.audioBytes));
        frames++;
    }
    ASSERT_EQ(0u, writer.Finish());
    EXPECT_EQ(3u, writer.RiffChunks());
    AviMemoryBytes bytes(out.bytes.data(), out.bytes.size());
    const OpenDmlFacts facts = CheckOpenDmlFile(bytes);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(frames, facts.videoFrames);
    // A frame larger than a RIFF chunk never fits.
    EXPECT_FALSE(writer.FrameFits(static_cast<uint32_t>(m.riffLimit), 0));
}

struct Mended {
    Bytes bytes;
    uint32_t frames;
};

// Applies a plan as the program would to a real file: keep the bytes before plan.end, append the
// tail, then patch header words in little-endian order. It works on a copy, so one damaged file
// can serve several plans.
Mended CarryOut(const Bytes& file, const OpenDmlCutBack& plan) {
    Mended m;
    m.bytes.assign(file.begin(), file.begin() + static_cast<ptrdiff_t>(plan.end));
    m.bytes.insert(m.bytes.end(), plan.tail.begin(), plan.tail.end());
    for (const AviCutBack::Word& w : plan.words) {
        // A word reaching past the cut would change the tail just appended instead of a header
        // field.
        EXPECT_LE(w.offset + 4, plan.end);
        for (int i = 0; i < 4; i++)
            m.bytes.at(w.offset + i) = static_cast<uint8_t>(w.value >> (8 * i));
    }
    m.frames = plan.videoFrames;
    return m;
}

// Frames whose chunks all lie before `end` in a file written whole.
uint32_t WholeFramesBefore(const Movie& m, const Bytes& file, uint64_t end) {
    const Read r = ReadFile(file);
    uint32_t frames = 0;
    for (uint32_t f = 0; f < m.frames; f++) {
        // Chunk ends: the reader's data positions are not kept, so find them by pattern.
        const Bytes& last = m.audioBytes ? r.chunks.at(1)[f] : r.chunks.at(0)[f];
        // The first match is the right one because chunks of one stream differ in their bytes. The
        // last chunk of a frame is its sound when it has any, so a frame counts only once that has
        // ended at or before the cut; padding after it is not required.
        const auto at = std::search(file.begin(), file.end(), last.begin(), last.end());
        if (static_cast<uint64_t>(at - file.begin()) + last.size() > end) break;
        frames++;
    }
    return frames;
}

TEST(OpenDmlCutBack, AFileStoppedAnywhereKeepsItsWholeFrames) {
    std::vector<Movie> movies(3);
    movies[1].audioBytes = 0;
    movies[2].compressed = true, movies[2].keyEvery = 4;
    for (const Movie& m : movies) {
        MemoryOutput whole;
        std::vector<uint32_t> keys;
        ASSERT_EQ(0u, Write(m, &whole, &keys));
        const Bytes& file = whole.bytes;
        // Every length from the first movi on: each kind of place a file can stop at.
        const uint64_t movi = std::search(file.begin(), file.end(), "movi", "movi" + 4) - file.begin();
        // Starts just after the "movi" code, where no frame exists yet, and includes the full
        // length, where nothing needs to be lost.
        for (uint64_t end = movi + 4; end <= file.size(); end++) {
            SCOPED_TRACE(testing::Message()
                         << "cut at " << end << " of " << file.size() << (m.compressed ? " compressed" : "")
                         << (m.audioBytes ? "" : " no sound"));
            const Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(end));
            AviMemoryBytes bytes(cut.data(), cut.size());
            OpenDmlCutBack plan;
            // The key list is that of the whole movie and so is longer than most cuts need. A plan
            // must exist for every length, even one that keeps no frames.
            ASSERT_TRUE(PlanOpenDmlCutBack(bytes, 0xFFFFFFFF, &keys, &plan));
            const Mended mended = CarryOut(cut, plan);
            AviMemoryBytes result(mended.bytes.data(), mended.bytes.size());
            const OpenDmlFacts facts = CheckOpenDmlFile(result);
            ASSERT_TRUE(facts.whole);
            ASSERT_EQ(plan.videoFrames, facts.videoFrames);
            // Nothing whole is lost but a frame whose sound had not followed; the file whole
            // keeps all.
            const uint32_t expected = end == file.size() ? m.frames : WholeFramesBefore(m, file, end);
            // The two bounds together demand the exact count when there is sound. Without sound
            // the plan may keep one frame fewer, but never more than were whole.
            ASSERT_GE(plan.videoFrames + (m.audioBytes ? 0 : 1), expected);
            ASSERT_LE(plan.videoFrames, expected);
            ExpectFrames(m, ReadFile(mended.bytes), plan.videoFrames);
        }
    }
}

TEST(OpenDmlCutBack, AFullOutputIsCutBackFurtherWhenAsked) {
    Movie m;
    m.frames = 60;
    MemoryOutput whole;
    ASSERT_EQ(0u, Write(m, &whole));
    for (double part : {0.3, 0.55, 0.97}) {
        SCOPED_TRACE(part);
        MemoryOutput out;
        // The output fills up at 30, 55 or 97 percent of the size the finished file would have, so
        // writing breaks off at different stages.
        out.room = static_cast<uint64_t>(whole.bytes.size() * part);
        std::vector<uint32_t> keys;
        uint32_t written = 0;
        EXPECT_EQ(OpenDmlShortWrite, Write(m, &out, &keys, &written));
        // Every bound plans from the same stopped file: none at all, half the written frames, one,
        // and zero, which must still leave a valid file.
        for (uint32_t most : {0xFFFFFFFFu, written / 2, 1u, 0u}) {
            AviMemoryBytes bytes(out.bytes.data(), out.bytes.size());
            OpenDmlCutBack plan;
            ASSERT_TRUE(PlanOpenDmlCutBack(bytes, most, &keys, &plan));
            EXPECT_LE(plan.videoFrames, most);
            EXPECT_LE(plan.videoFrames, written);
            // With no bound asked for, the cut may cost at most one frame that the writer had
            // counted as written.
            if (most == 0xFFFFFFFFu) {
                EXPECT_GE(plan.videoFrames + 1, written);
            }
            const Mended mended = CarryOut(out.bytes, plan);
            AviMemoryBytes result(mended.bytes.data(), mended.bytes.size());
            const OpenDmlFacts facts = CheckOpenDmlFile(result);
            EXPECT_TRUE(facts.whole);
            EXPECT_EQ(plan.videoFrames, facts.videoFrames);
            EXPECT_EQ(plan.riffChunks, facts.riffChunks);
            ExpectFrames(m, ReadFile(mended.bytes), plan.videoFrames);
        }
    }
}

TEST(OpenDmlCheck, DamageIsFound) {
    Movie m;
    MemoryOutput out;
    ASSERT_EQ(0u, Write(m, &out));
    const Bytes good = out.bytes;
    const Read r = ReadFile(good);
    // Some damages below aim at the second and third RIFF chunks, so the movie must be long enough
    // to have them.
    ASSERT_GE(r.riffs.size(), 3u);
    // Places in the file, found the way a reader finds them.
    auto find = [&](const char* code, int nth) {
        // nth counts from zero and the scan looks at every byte offset, aligned or not. A code
        // that is absent fails the test and gives offset 0. Both returns must have type size_t for
        // the lambda's return type to be deduced.
        int seen = 0;
        for (size_t i = 0; i + 4 <= good.size(); i++)
            if (memcmp(&good[i], code, 4) == 0 && seen++ == nth) return i;
        ADD_FAILURE() << code;
        return size_t(0);
    };
    struct Damage {
        const char* name;
        size_t at;
        int32_t delta; // added to the word there
    };
    const size_t indx = find("indx", 0), ix = find("ix00", 1), avih = find("avih", 0);
    // Offsets count from a chunk's code, so + 8 skips code and size. Each entry alters one word
    // that another part of the file contradicts. Adding 0x80000000 flips just the key flag and
    // leaves the size bits alone; adding 1 to a RIFF type turns its first letter from A to B.
    const Damage damages[] = {
        {"super index entries in use", indx + 12, -1},
        {"super index offset", indx + 32, 8},
        {"super index duration", indx + 32 + 12, 1},
        {"standard index entry count", ix + 12, -1},
        {"standard index entry offset", ix + 32, 2},
        {"standard index entry size", ix + 36, 1},
        {"standard index key flag of full frames", ix + 36, static_cast<int32_t>(0x80000000u)},
        {"idx1 entry size", find("idx1", 0) + 8 + 12, 1},
        {"dmlh frames", find("dmlh", 0) + 8, 1},
        {"avih frames", avih + 8 + 16, 1},
        {"video length", find("strh", 0) + 8 + 32, -1},
        {"sound length", find("strh", 1) + 8 + 32, 1},
        {"second RIFF size", find("AVIX", 0) - 4, 2},
        {"a chunk's size", find("01wb", 3) + 4, -2},
        {"a RIFF type", find("AVIX", 1), 1},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        Bytes bad = good;
        // Unsigned addition wraps, so a delta of -1 subtracts one. Starting from a fresh copy each
        // time means the check has to notice every damage alone.
        const uint32_t v = Get(bad, d.at) + static_cast<uint32_t>(d.delta);
        for (int i = 0; i < 4; i++)
            bad[d.at + i] = static_cast<uint8_t>(v >> (8 * i));
        AviMemoryBytes bytes(bad.data(), bad.size());
        EXPECT_FALSE(CheckOpenDmlFile(bytes).whole);
    }
    // One stray byte is too short for a chunk header, while eight zero bytes have the size of one;
    // neither may be passed over.
    for (size_t extra : {1u, 8u}) {
        Bytes longer = good;
        longer.resize(good.size() + extra, 0);
        AviMemoryBytes bytes(longer.data(), longer.size());
        EXPECT_FALSE(CheckOpenDmlFile(bytes).whole) << extra << " bytes after the last RIFF chunk";
    }
    AviMemoryBytes bytes(good.data(), good.size() - 1);
    EXPECT_FALSE(CheckOpenDmlFile(bytes).whole) << "one byte short";
}

} // namespace

namespace {

// The frames of the longest movie of this kind that stays with the AVI file interface.
uint32_t LongestForAviInterface(SinkMovie movie) {
    // Binary search. The answer for low is taken to be yes and for high no, and it must change
    // only once in between. The result is 0 if not even one frame is accepted, and a limit above
    // 1u << 24 frames would not be found.
    uint32_t low = 0, high = 1u << 24;
    while (low + 1 < high) {
        // The midpoint lies strictly between the ends, so the gap shrinks each round until they
        // are neighbours. The movie is passed by value, so the caller's frame count is untouched.
        movie.frameCount = low + (high - low) / 2;
        (UsesAviInterface(movie, AviFileLimit) ? low : high) = movie.frameCount;
    }
    return low;
}

// Whether the AVI file interface's own check lets every frame of the movie through, each frame
// with its share of the sound rounded up.
bool AviInterfaceTakesAll(const SinkMovie& movie) {
    AviSizeTally tally = {};
    const uint32_t frameBytes = DibRowStride(movie.width) * movie.height;
    const StreamRate fps = VideoStreamRate(movie.rate, movie.divisor);
    const uint64_t perSecond = movie.hasAudio ? movie.audio.samplesPerSec : 0;
    uint64_t samplesSoFar = 0;
    for (uint32_t f = 0; f < movie.frameCount; f++) {
        // Rounds the running total up, not each share, so errors do not add up. At 15 frames and
        // 8000 samples a second the totals are 534, 1067 and 1600, giving shares of 534, 533 and
        // 533. Without sound every total is 0.
        const uint64_t until = ((f + 1ull) * perSecond * fps.scale + fps.rate - 1) / fps.rate;
        const uint32_t audio = static_cast<uint32_t>((until - samplesSoFar) * movie.audio.blockAlign);
        samplesSoFar = until;
        // Asked before the chunks are tallied, with picture and sound together, so a frame is
        // counted whole or not at all.
        if (!NextFrameFits(tally, frameBytes, audio)) return false;
        TallyChunk(&tally, frameBytes, true);
        if (audio) TallyChunk(&tally, audio, false);
    }
    return true;
}

} // namespace

TEST(AviChoice, MoviesThatTheAviInterfaceTakesWholeStayWithItAndNoOthers) {
    struct Case {
        const char* name;
        uint32_t width, height, rate, divisor;
        uint32_t samplesPerSec; // 0: no sound
        uint16_t channels;
        double seconds; // about where the AVI file interface's 2 GiB end
    };
    const Case cases[] = {
        {"640x480 30/1, 44.1 kHz stereo", 640, 480, 30, 1, 44100, 2, 77},
        {"1280x720 25/1, 22.05 kHz mono", 1280, 720, 25, 1, 22050, 1, 31},
        {"1920x1080 30000/1001, no sound", 1920, 1080, 30000, 1001, 0, 0, 11.5},
        {"321x240 15/1, 8 kHz mono", 321, 240, 15, 1, 8000, 1, 620},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinkMovie movie = {};
        movie.width = c.width;
        movie.height = c.height;
        movie.rate = c.rate;
        movie.divisor = c.divisor;
        movie.hasAudio = c.samplesPerSec > 0;
        if (movie.hasAudio) movie.audio = MakePcmFormat(c.samplesPerSec, 16, c.channels);
        const uint32_t longest = LongestForAviInterface(movie);
        const double fps = static_cast<double>(c.rate) / c.divisor;
        // For the first case, three bytes a pixel make 921600 bytes a frame; 30 of them and 176400
        // bytes of sound are 27824400 a second, which fills 2 GiB in about 77 seconds.
        EXPECT_NEAR(longest / fps, c.seconds, c.seconds * 0.05);
        // Every movie given to the interface fits it whole ...
        movie.frameCount = longest;
        EXPECT_TRUE(AviInterfaceTakesAll(movie));
        // ... and what goes to AVI 2.0 instead would have fitted by at most a second and a bit.
        movie.frameCount = longest + 1;
        EXPECT_FALSE(UsesAviInterface(movie, AviFileLimit));
        // The choice may err only towards AVI 2.0. At 30 frames a second this tests 47 frames past
        // the longest; for the lengths in between, either answer of the interface's check is
        // accepted.
        movie.frameCount = longest + static_cast<uint32_t>(fps * 1.5) + 2;
        EXPECT_FALSE(AviInterfaceTakesAll(movie));
    }
}

TEST(AviChoice, TheRiffSwitchTakesOnlyAPlainNumberOfBytes) {
    // 4096 is the smallest value taken, and 0 stands for a refused text. A suffix, a sign or a
    // number too large for 64 bits refuses the whole text instead of using the digits that could
    // be read.
    const struct {
        const char* text;
        uint64_t bytes;
    } cases[] = {{"65536", 65536},           {"4096", 4096}, {"4095", 0}, {"", 0}, {"64k", 0}, {"-5", 0},
                 {"99999999999999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, RiffSwitchBytes(c.text)) << c.text;
    EXPECT_EQ(0u, RiffSwitchBytes(nullptr));
}
