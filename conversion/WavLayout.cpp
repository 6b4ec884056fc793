/*
 * Bounds the sound a conversion can produce, picks the WAV header form from that bound, builds the
 * header for a given sound size and reads the facts back out of an existing file. MostSoundOf
 * feeds WavFormFor; the functions taking a WavForm then pass the work to the 44-byte routines of
 * SequenceLogic.h or to the 80-byte ones here. Nothing is kept between calls, so a caller must use
 * the same form for size, limit and header of one file.
 */
#include "WavLayout.h"

#include <string.h>
#include "LittleEndian.h"
#include "SequenceLogic.h"

static void Put64(uint8_t* p, uint64_t v) {
    Put32(p, static_cast<uint32_t>(v));
    Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
static uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
static uint32_t Get32(const uint8_t* p) {
    // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would reach
    // the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
static uint64_t Get64(const uint8_t* p) {
    return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// ds64's data: RIFF size, data size, sample count (64-bit each) and an empty table.
static const uint32_t Ds64Bytes = 28;
static const uint32_t Unknown32 = 0xFFFFFFFF;

uint64_t MostSoundOf(const TargetShape& movie) {
    const uint64_t align = movie.pcm.blockAlign;
    if (!movie.sound || align == 0) return 0;
    // Rounded down to whole samples: 4411 bytes at a blockAlign of 4 count as 4408.
    const uint64_t frameMost = movie.frameSoundMost / align * align;
    const uint64_t everyFrame = static_cast<uint64_t>(movie.frames) * frameMost;
    if (movie.rate == 0 || movie.divisor == 0) return everyFrame;
    // frames * divisor / rate is the length in seconds: 300 frames at 30000/1001 last 10.01 s.
    // Doubles keep the product from wrapping.
    const double nominal =
        static_cast<double>(movie.frames) * movie.divisor / movie.rate * movie.pcm.avgBytesPerSec;
    // A double too large for 64 bits must not be cast; below 9e18 there is also room for the three
    // terms added next.
    if (!(nominal < 9e18)) return everyFrame;
    const uint64_t length = static_cast<uint64_t>(nominal) + frameMost + align + movie.pcm.avgBytesPerSec;
    return length < everyFrame ? length : everyFrame;
}

WavForm WavFormFor(uint64_t mostSound) {
    return mostSound <= WavSoundLimit(WavForm::Riff) ? WavForm::Riff : WavForm::Rf64Ready;
}

size_t WavHeaderSize(WavForm form) {
    return form == WavForm::Riff ? WavHeaderBytes : WavFileHeaderBytes;
}

uint64_t WavSoundLimit(WavForm form) {
    // Rf64Ready: as far as a signed 64-bit file offset reaches.
    return form == WavForm::Riff ? WavDataLimit : 0x7FFFFFFFFFFFFFFFull - WavFileHeaderBytes - 1;
}

uint64_t WavFileSizeOf(WavForm form, uint64_t dataBytes) {
    return form == WavForm::Riff ? WavFileBytes(dataBytes) : WavFileSize(dataBytes);
}

// dataBytes must be within WavSoundLimit(form), since the Riff branch narrows it to 32 bits. That
// branch fills the 44-byte header only, not the whole array.
void BuildWavHeaderOf(WavForm form, const PcmFormat& format, uint64_t dataBytes,
                      uint8_t header[WavMostHeaderBytes]) {
    if (form == WavForm::Riff)
        BuildWavHeader(format, static_cast<uint32_t>(dataBytes), header);
    else
        BuildWavFileHeader(format, dataBytes, header);
}

uint64_t WavFileSize(uint64_t dataBytes) {
    return WavFileHeaderBytes + dataBytes + (dataBytes & 1);
}

bool WavNeedsRf64(uint64_t dataBytes) {
    // The RIFF size leaves out its own 8-byte chunk header. The largest sound that stays plain is
    // 4294967222 bytes; one more needs a pad byte too, and 72 + 4294967224 is already 2^32.
    return WavFileSize(dataBytes) - 8 > 0xFFFFFFFFull;
}

void BuildWavFileHeader(const PcmFormat& format, uint64_t dataBytes, uint8_t header[WavFileHeaderBytes]) {
    const uint64_t riffBytes = WavFileSize(dataBytes) - 8;
    const bool rf64 = WavNeedsRf64(dataBytes);
    // The zeros serve as the JUNK chunk's content in a plain file and as the empty table length at
    // offset 44 in an RF64 one.
    memset(header, 0, WavFileHeaderBytes);
    memcpy(header, rf64 ? "RF64" : "RIFF", 4);
    Put32(header + 4, rf64 ? Unknown32 : static_cast<uint32_t>(riffBytes));
    memcpy(header + 8, "WAVE", 4);
    memcpy(header + 12, rf64 ? "ds64" : "JUNK", 4);
    Put32(header + 16, Ds64Bytes);
    if (rf64) {
        Put64(header + 20, riffBytes);
        Put64(header + 28, dataBytes);
        Put64(header + 36, format.blockAlign ? dataBytes / format.blockAlign : 0);
    }
    // The 28 bytes from offset 20 end at 48 in both forms, so fmt, data and the sound keep their
    // places whichever header is written.
    PutWavFormatChunk(header + 48, format);
    memcpy(header + 72, "data", 4);
    Put32(header + 76, rf64 ? Unknown32 : static_cast<uint32_t>(dataBytes));
}

bool ReadWavFacts(AviBytes& file, WavFacts* facts) {
    uint8_t head[12];
    if (!file.ReadAt(0, head, sizeof head) || memcmp(head + 8, "WAVE", 4) != 0) return false;
    const bool rf64 = memcmp(head, "RF64", 4) == 0;
    if (!rf64 && memcmp(head, "RIFF", 4) != 0) return false;
    const uint64_t size = file.Size();
    uint64_t riffBytes = Get32(head + 4);
    uint64_t ds64Data = 0;
    bool ds64 = false, format = false;
    // Cleared only once the file is known to be a WAVE; a later failure can leave facts partly
    // filled, so they count only when true is returned.
    memset(facts, 0, sizeof *facts);
    facts->rf64 = rf64;
    uint64_t at = 12;
    while (at + 8 <= size) {
        uint8_t chunk[8];
        if (!file.ReadAt(at, chunk, sizeof chunk)) return false;
        const uint32_t bytes = Get32(chunk + 4);
        if (memcmp(chunk, "ds64", 4) == 0 && rf64 && !ds64) {
            uint8_t data[24];
            if (bytes < sizeof data || !file.ReadAt(at + 8, data, sizeof data)) return false;
            riffBytes = Get64(data);
            ds64Data = Get64(data + 8);
            ds64 = true;
        } else if (memcmp(chunk, "fmt ", 4) == 0 && !format) {
            uint8_t data[16];
            if (bytes < sizeof data || !file.ReadAt(at + 8, data, sizeof data)) return false;
            facts->format.formatTag = Get16(data);
            facts->format.channels = Get16(data + 2);
            facts->format.samplesPerSec = Get32(data + 4);
            facts->format.avgBytesPerSec = Get32(data + 8);
            facts->format.blockAlign = Get16(data + 12);
            facts->format.bitsPerSample = Get16(data + 14);
            format = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            // The sound can be described only by chunks already read, so fmt, and ds64 in an RF64
            // file, must come before data.
            if (!format || (rf64 && !ds64)) return false;
            facts->dataOffset = at + 8;
            // The 64-bit size stands in only where the 32-bit field holds the marker; an RF64 file
            // with a real size there keeps it.
            facts->dataBytes = rf64 && bytes == Unknown32 ? ds64Data : bytes;
            // The sound, and the pad byte of an odd size, end the file.
            const uint64_t end = facts->dataOffset + facts->dataBytes + (facts->dataBytes & 1);
            facts->sizesAgree = riffBytes + 8 == size && end == size;
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // moves at by 14. The sum is 64-bit, so a huge size ends the loop and does not wrap.
        at += 8 + static_cast<uint64_t>(bytes) + (bytes & 1);
    }
    return false;
}
