// An AVI 2.0 (OpenDML) file written by the program itself: the Video for Windows AVI file
// interface addresses its files through signed 32-bit offsets and cannot write this extension,
// and no library that writes it builds for 32-bit Windows here. Portable: the bytes go through
// ByteOutput (a Windows handle in the programs, memory or a file in the tests).
//
// Layout: RIFF 'AVI ' with LIST 'hdrl' (avih; per stream a LIST 'strl' with strh, strf and a
// super index indx; LIST 'odml' with dmlh, the total frame count), LIST 'movi' and idx1 for its
// chunks, so that an AVI 1.0 reader finds the first part; then RIFF 'AVIX' chunks, each with one
// LIST 'movi'. Every movi ends with a standard index per stream (ix00, ix01) for its chunks, and
// the super indexes list those. Video is stream 0 ("00db" full frames, "00dc" compressed), PCM
// sound stream 1 ("01wb"), interleaved a frame at a time. A RIFF chunk stays under riffLimit.
//
// The headers hold true counts after every RIFF chunk closed, and Finish brings them up to date:
// a file that stops growing mid-way is mended by PlanOpenDmlCutBack (OpenDmlCheck.h).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

// Where the file's bytes go.
class ByteOutput {
  public:
    virtual ~ByteOutput() {}
    // Writes count bytes at offset, which is at most the end of what was written; 0 or the
    // system's error code (a short write is an error too).
    virtual uint32_t WriteAt(uint64_t offset, const void* data, size_t count) = 0;
};

// The error WriteAt gives when an output ends without a code of its own.
const uint32_t OpenDmlShortWrite = 0x70; // ERROR_DISK_FULL

// Largest RIFF chunk written (its 8-byte header included): under 1 GiB, as readers expect.
const uint64_t OpenDmlRiffLimit = (1ull << 30) - (1u << 20);
// Entries of each super index: a RIFF chunk each.
const uint32_t OpenDmlSuperEntries = 256;

struct OpenDmlVideo {
    uint32_t rate, scale; // frames a second: rate / scale, in lowest terms
    uint32_t width, height;
    uint32_t handler;            // strh's fccHandler
    uint32_t quality;            // strh's dwQuality
    bool compressed;             // "00dc" chunks and key frames as given; otherwise every frame is one
    std::vector<uint8_t> format; // strf: the BITMAPINFOHEADER of the stored frames
};

struct OpenDmlAudio {
    std::vector<uint8_t> format; // strf: the WAVEFORMATEX, 18 bytes
    uint32_t samplesPerSec;
    uint16_t blockAlign;
};

struct OpenDmlLimits {
    uint64_t riffLimit = OpenDmlRiffLimit;
    uint32_t superEntries = OpenDmlSuperEntries;
};

class OpenDmlWriter {
  public:
    // audio null: a file without sound.
    OpenDmlWriter(ByteOutput& out, const OpenDmlVideo& video, const OpenDmlAudio* audio,
                  const OpenDmlLimits& limits = OpenDmlLimits());

    // Writes the headers and opens the first movi; 0 or the output's error.
    uint32_t Begin();
    // False when a frame of videoBytes with audioBytes of sound would need a RIFF chunk more
    // than the super indexes hold (or more than one RIFF chunk of its own).
    bool FrameFits(uint32_t videoBytes, uint32_t audioBytes) const;
    // One frame and its sound. Each chunk's data lies in a buffer with 8 bytes of room before it
    // (the chunk header is written there) and 1 after (padding to an even size): each chunk is
    // one write. audioBytes 0: no sound chunk. 0 or the output's error; after an error the file
    // is left as it is, for PlanOpenDmlCutBack.
    uint32_t WriteFrame(uint8_t* video, uint32_t videoBytes, bool keyFrame, uint8_t* audio,
                        uint32_t audioBytes);
    // Closes the last RIFF chunk with its indexes and brings the headers up to date.
    uint32_t Finish();

    uint32_t FramesWritten() const { return framesWritten; }
    uint64_t AudioBytesWritten() const { return audioBytes; }
    uint32_t RiffChunks() const { return segment + 1; }
    uint64_t Size() const { return position; }
    // Video frames written as key frames (all of them for full frames), for a cut-back.
    const std::vector<uint32_t>& KeyFrames() const { return keyFrames; }

  private:
    struct Entry {
        uint32_t offset; // of the data, from the segment's base
        uint32_t size;   // bit 31 set: not a key frame
    };
    struct Super {
        uint64_t offset;
        uint32_t size;
        uint32_t duration;
    };
    struct Stream {
        char id[4];
        uint64_t strhAt = 0; // file offset of strh's data
        uint64_t indxAt = 0; // file offset of the indx chunk
        uint32_t length = 0; // frames or samples in all segments
        uint32_t largest = 0;
        std::vector<Entry> entries; // this segment's chunks
        uint32_t segmentLength = 0;
        std::vector<Super> supers;
    };

    ByteOutput& out;
    OpenDmlVideo video;
    bool hasAudio;
    OpenDmlAudio audio;
    OpenDmlLimits limits;
    Stream streams[2];
    uint64_t position = 0;
    uint64_t riffAt = 0, moviAt = 0;
    uint32_t segment = 0;
    uint64_t avihAt = 0, dmlhAt = 0;
    std::vector<uint8_t> idx1; // entries of the first segment
    uint32_t firstSegmentFrames = 0;
    uint32_t framesWritten = 0;
    uint64_t audioBytes = 0;
    std::vector<uint32_t> keyFrames;
    std::vector<uint8_t> scratch;

    int StreamCount() const { return hasAudio ? 2 : 1; }
    uint64_t ClosingBytes(uint32_t extraVideo, uint32_t extraAudio) const;
    uint32_t Append(const void* data, size_t count);
    uint32_t PutWord(uint64_t offset, uint32_t value);
    uint32_t WriteChunk(int stream, uint8_t* data, uint32_t bytes, bool key);
    uint32_t CloseSegment();
    uint32_t OpenSegment();
    uint32_t UpdateHeaders();
};
