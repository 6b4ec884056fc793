/*
 * Builds the AVI file by appending at its end and patching sizes and counts back into bytes
 * already written. Begin lays out headers with zero counts and reserved index room; WriteFrame
 * appends a frame's chunks, first moving on to a new RIFF chunk when the frame and the indexes
 * still owed would pass riffLimit. Index entries wait in memory until CloseSegment writes them.
 * The shared position is the end of the file and moves only in Append. Begin comes first on a
 * fresh writer, FrameFits before WriteFrame, and Finish once at the end.
 */
#include "OpenDmlWriter.h"

#include <string.h>

namespace {

const uint32_t AvihBytes = 56;
const uint32_t StrhBytes = 56;
const uint32_t DmlhBytes = 248;
const uint32_t SuperHeaderBytes = 24; // indx after its chunk header, before the entries
const uint32_t StandardHeaderBytes = 24;
const uint32_t NotKeyFrame = 0x80000000u;
const uint32_t IndexKeyFrame = 0x10;             // AVIIF_KEYFRAME
const uint32_t AvihFlags = 0x10 | 0x100 | 0x800; // has index, interleaved, trust chunk types

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& b, uint64_t v) {
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}
void PutCode(std::vector<uint8_t>& b, const char* code) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(code[i]));
}
// Overwrites four bytes that must already be in b; it never grows the buffer.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Size on file with header and padding: 5 bytes of data take 8 + 5 + 1 = 14. The sum is 64-bit so
// that a size near 4 GiB doesn't wrap.
uint64_t ChunkBytes(uint32_t data) {
    return 8 + static_cast<uint64_t>(data) + (data & 1);
}
// A chunk's header and data; the size is set by EndChunk.
size_t BeginChunk(std::vector<uint8_t>& b, const char* id) {
    PutCode(b, id);
    Put32(b, 0);
    return b.size();
}
// data is what BeginChunk returned, so the size field lies 4 bytes before it. The size is set
// before the padding byte is added, as RIFF sizes leave padding out. Inner chunks must be ended
// before the list around them, or its size would miss their bytes.
void EndChunk(std::vector<uint8_t>& b, size_t data) {
    Set32(b, data - 4, static_cast<uint32_t>(b.size() - data));
    if ((b.size() - data) & 1) b.push_back(0);
}
// The returned offset is that of the type code, so the list's size counts those 4 bytes too.
size_t BeginList(std::vector<uint8_t>& b, const char* type) {
    const size_t data = BeginChunk(b, "LIST");
    PutCode(b, type);
    return data;
}

} // namespace

// Copies the stream descriptions but keeps only a reference to out, which must outlive the writer.
OpenDmlWriter::OpenDmlWriter(ByteOutput& out, const OpenDmlVideo& video, const OpenDmlAudio* audio,
                             const OpenDmlLimits& limits)
    : out(out), video(video), hasAudio(audio != nullptr), audio(audio ? *audio : OpenDmlAudio()),
      limits(limits) {
    memcpy(streams[0].id, video.compressed ? "00dc" : "00db", 4);
    memcpy(streams[1].id, "01wb", 4);
}

// A failed write leaves position where it was, so it still marks the end of the last complete
// append.
uint32_t OpenDmlWriter::Append(const void* data, size_t count) {
    const uint32_t error = out.WriteAt(position, data, count);
    if (!error) position += count;
    return error;
}

// Patches a field already on file, without moving position.
uint32_t OpenDmlWriter::PutWord(uint64_t offset, uint32_t value) {
    uint8_t word[4];
    for (int i = 0; i < 4; i++)
        word[i] = static_cast<uint8_t>(value >> (8 * i));
    return out.WriteAt(offset, word, sizeof word);
}

uint32_t OpenDmlWriter::Begin() {
    std::vector<uint8_t> b;
    PutCode(b, "RIFF");
    Put32(b, 0);
    PutCode(b, "AVI ");
    const size_t hdrl = BeginList(b, "hdrl");
    const size_t avih = BeginChunk(b, "avih");
    avihAt = avih;
    // Microseconds a frame, rounded to nearest: 30000/1001 gives 1001015000 / 30000 = 33367. A
    // zero rate gives 0 instead of a division by zero.
    const uint64_t tick = video.rate ? (1000000ull * video.scale + video.rate / 2) / video.rate : 0;
    Put32(b, static_cast<uint32_t>(tick));
    Put32(b, 0); // max bytes a second
    Put32(b, 0); // padding granularity
    Put32(b, AvihFlags);
    Put32(b, 0); // frames of the first RIFF chunk
    Put32(b, 0); // initial frames
    Put32(b, static_cast<uint32_t>(StreamCount()));
    Put32(b, 0); // suggested buffer
    Put32(b, video.width);
    Put32(b, video.height);
    for (int i = 0; i < 4; i++)
        Put32(b, 0);
    EndChunk(b, avih);

    for (int s = 0; s < StreamCount(); s++) {
        const bool isVideo = s == 0;
        const size_t strl = BeginList(b, "strl");
        const size_t strh = BeginChunk(b, "strh");
        streams[s].strhAt = strh;
        PutCode(b, isVideo ? "vids" : "auds");
        Put32(b, isVideo ? video.handler : 0);
        Put32(b, 0); // flags
        Put16(b, 0); // priority
        Put16(b, 0); // language
        Put32(b, 0); // initial frames
        // For sound, rate / scale comes to samples a second: at 44100 Hz with 4-byte blocks,
        // 176400 / 4 = 44100. The stream's length is therefore counted in blocks, not bytes.
        Put32(b, isVideo ? video.scale : audio.blockAlign);
        Put32(b, isVideo ? video.rate : audio.samplesPerSec * audio.blockAlign);
        Put32(b, 0); // start
        Put32(b, 0); // length
        Put32(b, 0); // suggested buffer
        Put32(b, isVideo ? video.quality : 0xFFFFFFFFu);
        Put32(b, isVideo ? 0 : audio.blockAlign);
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, isVideo ? static_cast<uint16_t>(video.width) : 0);
        Put16(b, isVideo ? static_cast<uint16_t>(video.height) : 0);
        EndChunk(b, strh);
        const size_t strf = BeginChunk(b, "strf");
        const std::vector<uint8_t>& format = isVideo ? video.format : audio.format;
        b.insert(b.end(), format.begin(), format.end());
        EndChunk(b, strf);
        const size_t indx = BeginChunk(b, "indx");
        streams[s].indxAt = indx - 8;
        Put16(b, 4); // longs an entry
        b.push_back(0);
        b.push_back(0); // an index of indexes
        Put32(b, 0);    // entries in use
        PutCode(b, streams[s].id);
        // 12 reserved bytes, then zeroed room for superEntries entries of 16 bytes. It is all
        // taken now because the movie data follows the headers, and UpdateHeaders can only fill it
        // in place.
        b.resize(b.size() + 12 + 16 * static_cast<size_t>(limits.superEntries), 0);
        EndChunk(b, indx);
        EndChunk(b, strl);
    }
    const size_t odml = BeginList(b, "odml");
    const size_t dmlh = BeginChunk(b, "dmlh");
    dmlhAt = dmlh;
    b.resize(b.size() + DmlhBytes, 0);
    EndChunk(b, dmlh);
    EndChunk(b, odml);
    EndChunk(b, hdrl);

    // Offsets in b are also file offsets, since this buffer is the file's first write. moviAt is
    // the LIST header, not the 'movi' code 8 bytes later.
    moviAt = b.size();
    PutCode(b, "LIST");
    Put32(b, 0);
    PutCode(b, "movi");
    riffAt = 0;
    segment = 0;
    return Append(b.data(), b.size());
}

// What CloseSegment will append if the extra chunks are written first: a standard index per
// stream, 8 bytes an entry, and in the first segment idx1 too, 16 bytes a chunk. It must follow
// any change to those layouts, or a segment could outgrow riffLimit.
uint64_t OpenDmlWriter::ClosingBytes(uint32_t extraVideo, uint32_t extraAudio) const {
    uint64_t bytes = 8 + StandardHeaderBytes + 8ull * (streams[0].entries.size() + extraVideo);
    if (hasAudio) bytes += 8 + StandardHeaderBytes + 8ull * (streams[1].entries.size() + extraAudio);
    if (segment == 0) bytes += 8 + idx1.size() + 16ull * (extraVideo + extraAudio);
    return bytes;
}

bool OpenDmlWriter::FrameFits(uint32_t videoBytes, uint32_t audioBytes) const {
    const uint32_t sound = hasAudio && audioBytes > 0 ? 1 : 0;
    const uint64_t need = ChunkBytes(videoBytes) + (sound ? ChunkBytes(audioBytes) : 0);
    if (position - riffAt + need + ClosingBytes(1, sound) <= limits.riffLimit) return true;
    // The frame needs a new segment, and each segment takes one super index entry per stream.
    if (segment + 1 >= limits.superEntries) return false;
    // A RIFF 'AVIX' of its own: its headers, the chunks and an index entry a stream.
    const uint64_t alone = 24 + need + (8 + StandardHeaderBytes + 8) * static_cast<uint64_t>(StreamCount());
    return alone <= limits.riffLimit;
}

// data needs 8 writable bytes before it and, for an odd size, one after. Entries and lengths
// change only once the chunk is on file, so the indexes never name a chunk that failed.
uint32_t OpenDmlWriter::WriteChunk(int stream, uint8_t* data, uint32_t bytes, bool key) {
    Stream& s = streams[stream];
    uint8_t* chunk = data - 8;
    memcpy(chunk, s.id, 4);
    for (int i = 0; i < 4; i++)
        chunk[4 + i] = static_cast<uint8_t>(bytes >> (8 * i));
    if (bytes & 1) data[bytes] = 0;
    const uint64_t at = position;
    if (uint32_t error = Append(chunk, static_cast<size_t>(ChunkBytes(bytes)))) return error;
    // The two indexes count from different places. For a segment's first chunk, at is moviAt + 12:
    // the standard index stores 20, from the LIST header to the data, while idx1 stores 4, from
    // the 'movi' code to the chunk header.
    s.entries.push_back({static_cast<uint32_t>(at + 8 - moviAt), bytes | (key ? 0 : NotKeyFrame)});
    const uint32_t length = stream == 0 ? 1 : bytes / audio.blockAlign;
    s.length += length;
    s.segmentLength += length;
    if (bytes > s.largest) s.largest = bytes;
    if (segment == 0) {
        PutCode(idx1, s.id);
        Put32(idx1, key ? IndexKeyFrame : 0);
        Put32(idx1, static_cast<uint32_t>(at - (moviAt + 8)));
        Put32(idx1, bytes);
    }
    return 0;
}

uint32_t OpenDmlWriter::WriteFrame(uint8_t* videoData, uint32_t videoBytes, bool keyFrame, uint8_t* audioData,
                                   uint32_t audioChunk) {
    const bool sound = hasAudio && audioChunk > 0;
    const uint64_t need = ChunkBytes(videoBytes) + (sound ? ChunkBytes(audioChunk) : 0);
    // The same sum as in FrameFits, but superEntries is not checked here: the caller must have
    // asked FrameFits, or the super index could outgrow its reserved room.
    if (position - riffAt + need + ClosingBytes(1, sound ? 1 : 0) > limits.riffLimit) {
        if (uint32_t error = CloseSegment()) return error;
        if (uint32_t error = OpenSegment()) return error;
    }
    const bool key = keyFrame || !video.compressed;
    if (uint32_t error = WriteChunk(0, videoData, videoBytes, key)) return error;
    // Stored before the count goes up, so frame numbers start at 0.
    if (key) keyFrames.push_back(framesWritten);
    framesWritten++;
    if (segment == 0) firstSegmentFrames = framesWritten;
    if (sound) {
        if (uint32_t error = WriteChunk(1, audioData, audioChunk, true)) return error;
        audioBytes += audioChunk;
    }
    return 0;
}

// The order matters: the standard indexes belong inside movi, so its size is patched after them
// and before idx1, which lies outside movi but inside the RIFF chunk, whose size comes last.
uint32_t OpenDmlWriter::CloseSegment() {
    for (int s = 0; s < StreamCount(); s++) {
        Stream& stream = streams[s];
        scratch.clear();
        char id[5] = "ix00";
        id[3] = static_cast<char>('0' + s);
        const size_t data = BeginChunk(scratch, id);
        Put16(scratch, 2); // longs an entry
        scratch.push_back(0);
        scratch.push_back(1); // an index of chunks
        Put32(scratch, static_cast<uint32_t>(stream.entries.size()));
        PutCode(scratch, stream.id);
        Put64(scratch, moviAt);
        Put32(scratch, 0);
        for (const Entry& entry : stream.entries) {
            Put32(scratch, entry.offset);
            Put32(scratch, entry.size);
        }
        EndChunk(scratch, data);
        const uint64_t at = position;
        if (uint32_t error = Append(scratch.data(), scratch.size())) return error;
        // The super index entry points at the index's chunk header and its size includes that
        // header: 10 entries make 8 + 24 + 80 = 112 bytes.
        stream.supers.push_back({at, static_cast<uint32_t>(scratch.size()), stream.segmentLength});
    }
    if (uint32_t error = PutWord(moviAt + 4, static_cast<uint32_t>(position - moviAt - 8))) return error;
    if (segment == 0) {
        scratch.clear();
        const size_t data = BeginChunk(scratch, "idx1");
        scratch.insert(scratch.end(), idx1.begin(), idx1.end());
        EndChunk(scratch, data);
        if (uint32_t error = Append(scratch.data(), scratch.size())) return error;
    }
    if (uint32_t error = PutWord(riffAt + 4, static_cast<uint32_t>(position - riffAt - 8))) return error;
    return UpdateHeaders();
}

// The sizes stay 0 until CloseSegment patches them. The segment's state changes only after the
// headers are written; stream totals and super entries carry over, while chunk entries and the
// segment's length start afresh.
uint32_t OpenDmlWriter::OpenSegment() {
    std::vector<uint8_t> b;
    PutCode(b, "RIFF");
    Put32(b, 0);
    PutCode(b, "AVIX");
    PutCode(b, "LIST");
    Put32(b, 0);
    PutCode(b, "movi");
    const uint64_t at = position;
    if (uint32_t error = Append(b.data(), b.size())) return error;
    riffAt = at;
    moviAt = at + 12;
    segment++;
    for (Stream& stream : streams) {
        stream.entries.clear();
        stream.segmentLength = 0;
    }
    return 0;
}

// Rewrites the super indexes whole from memory, together with the totals, so repeating it after
// each segment is harmless.
uint32_t OpenDmlWriter::UpdateHeaders() {
    uint32_t largest = 0;
    for (int s = 0; s < StreamCount(); s++) {
        const Stream& stream = streams[s];
        // The avih buffer size has to hold a chunk with its 8-byte header; the strh one below
        // counts the data alone.
        if (stream.largest + 8 > largest) largest = stream.largest + 8;
        scratch.clear();
        Put32(scratch, static_cast<uint32_t>(stream.supers.size()));
        PutCode(scratch, stream.id);
        scratch.resize(scratch.size() + 12, 0);
        for (const Super& entry : stream.supers) {
            Put64(scratch, entry.offset);
            Put32(scratch, entry.size);
            Put32(scratch, entry.duration);
        }
        const uint64_t strh = stream.strhAt;
        // 12 skips the indx chunk header and the 4 bytes of entry size and type, which never
        // change.
        uint32_t error = out.WriteAt(stream.indxAt + 12, scratch.data(), scratch.size());
        if (!error) error = PutWord(strh + 32, stream.length);
        if (!error) error = PutWord(strh + 36, stream.largest);
        if (error) return error;
    }
    // avih counts the first RIFF chunk's frames only, dmlh all of them: with 1000 frames in the
    // first and 1500 after it, 1000 and 2500.
    if (uint32_t error = PutWord(avihAt + 16, firstSegmentFrames)) return error;
    if (uint32_t error = PutWord(avihAt + 28, largest)) return error;
    return PutWord(dmlhAt, framesWritten);
}

// A second call would append another set of indexes, so it must be called just once.
uint32_t OpenDmlWriter::Finish() {
    return CloseSegment();
}
