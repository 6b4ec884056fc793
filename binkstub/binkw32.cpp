// The stand-in binkw32.dll: plays movies of the project's own container (MovieContainer.h)
// through the calls Lumerin makes. A frame's sound is read from the file when it is decoded, its
// pixels when they are copied out (straight into the caller's buffer where it has the file's
// layout); time
// comes from timeGetTime; sound goes to wave-out. Each movie keeps all of its state in its own
// record, so movies on different threads do not meet.
#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BinkApi.h"
#include "MovieContainer.h"
#include "MovieTiming.h"
#include "PixelFormats.h"

const uint32_t SOUND_BUFFERS = 32;

struct SoundOut {
    HWAVEOUT device; // null: the movie plays silent
    WAVEHDR headers[SOUND_BUFFERS];
    uint8_t* data[SOUND_BUFFERS];
    uint32_t capacity;
};

struct StandinMovie {
    BinkMovieRecord record; // must come first: the handle points here
    BinkTrackRecord track;
    uint32_t decodeMs; // LQ_BINK_DECODE_MS: each BinkDoFrame takes this long at least; 0: no wait
    FILE* file;
    ByteSource source;
    MovieLayout layout;
    uint8_t* buffer; // one frame's pixels followed by its audio
    bool decoded;
    FrameLocation decodedAt;
    bool pixelsRead; // the decoded frame's pixels are in buffer
    uint32_t decodedAudioBytes;
    bool audioHandedOut; // the decoded frame's audio went to wave-out already
    bool paused;
    uint32_t baseTime;
    uint64_t framesSinceBase;
    bool clockRunning; // false from the open until the first BinkWait
    uint32_t failFrame; // LQ_BINK_FAIL_FRAME: this frame (from 1) cannot be decoded; 0: none
    SoundOut sound;
    // Trace of the frame decoded last, written when the next frame is taken.
    struct MovieTrace* trace;
    bool tracePending;
    uint32_t traceFrame;
    double traceDue;
    double traceDecoded;
};

static_assert(offsetof(StandinMovie, record) == 0, "the movie handle points at the record");

// What BinkOpenWaveOut hands to BinkSetSoundSystem.
static const char waveOutSystem[] = "waveout";
static volatile LONG soundSystemSelected;
// Set by BinkSetSoundTrack: with the open flag BINK_SND_TRACK, play track 0 only if it was named.
static volatile LONG firstTrackChosen;

static CRITICAL_SECTION traceLock;
static volatile LONG traceMovies;
static LARGE_INTEGER counterFrequency;

static StandinMovie* MovieOf(HBINK movie) {
    return reinterpret_cast<StandinMovie*>(movie);
}

static StandinMovie* MovieOfTrack(HBINKTRACK track) {
    return reinterpret_cast<StandinMovie*>(reinterpret_cast<char*>(track) - offsetof(StandinMovie, track));
}

static double CounterMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * 1000.0 / (double)counterFrequency.QuadPart;
}

// --- trace (LQ_BINK_TRACE names a file; each movie appends its lines) ---

const uint32_t TRACE_BUFFER = 16384;

struct MovieTrace {
    FILE* file;
    uint32_t id;
    uint32_t used;
    char lines[TRACE_BUFFER];
};

static void WriteTrace(MovieTrace* t) {
    // Whole lines under one lock, so movies on other threads never cut into them.
    EnterCriticalSection(&traceLock);
    fwrite(t->lines, 1, t->used, t->file);
    fflush(t->file);
    LeaveCriticalSection(&traceLock);
    t->used = 0;
}

static void TraceLine(MovieTrace* t, const char* line) {
    size_t length = strlen(line);
    if (t->used + length > TRACE_BUFFER) WriteTrace(t);
    memcpy(t->lines + t->used, line, length);
    t->used += (uint32_t)length;
}

static void StartTrace(StandinMovie* m) {
    char name[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("LQ_BINK_TRACE", name, sizeof(name));
    if (length == 0 || length >= sizeof(name)) return;
    MovieTrace* t = (MovieTrace*)calloc(1, sizeof(MovieTrace));
    if (!t) return;
    if (!(t->file = fopen(name, "ab"))) {
        free(t);
        return;
    }
    t->id = (uint32_t)InterlockedIncrement(&traceMovies);
    m->trace = t;
}

// The open line: the movie's time base on both clocks, read together, so that due times
// (timeGetTime) convert to the counter's base.
static void TraceOpened(StandinMovie* m, const char* path) {
    MovieTrace* t = m->trace;
    if (!t) return;
    DWORD clock = m->baseTime;
    double counter = CounterMs();
    char line[600];
    const MovieHeader& h = m->layout.header;
    snprintf(line, sizeof(line), "open %u %.3f %lu %ux%u %u/%u %u %d %.400s\n", t->id, counter,
             (unsigned long)clock, h.width, h.height, h.rateNum, h.rateDiv, h.frameCount,
             m->sound.device ? 1 : 0, path);
    TraceLine(t, line);
}

static void FlushTrace(StandinMovie* m, const char* nextTime) {
    if (!m->tracePending) return;
    m->tracePending = false;
    char line[200];
    snprintf(line, sizeof(line), "frame %u %u %.3f %.3f %s\n", m->trace->id, m->traceFrame, m->traceDue,
             m->traceDecoded, nextTime);
    TraceLine(m->trace, line);
}

static void FlushTraceAtNext(StandinMovie* m) {
    if (!m->tracePending) return;
    char when[40];
    snprintf(when, sizeof(when), "%.3f", CounterMs());
    FlushTrace(m, when);
}

static void TraceDecoded(StandinMovie* m) {
    if (!m->trace) return;
    FlushTrace(m, "-");
    double decoded = CounterMs();
    DWORD clock = timeGetTime();
    uint64_t offset = FrameDueOffset(m->framesSinceBase, m->record.frameRate, m->record.frameRateDiv);
    // Due time on the counter's base: now, moved by how far the due time is from timeGetTime now.
    double due = decoded + ((double)m->baseTime + (double)offset - (double)clock);
    m->tracePending = true;
    m->traceFrame = m->record.currentFrame;
    m->traceDue = due;
    m->traceDecoded = decoded;
}

static void EndTrace(StandinMovie* m) {
    if (!m->trace) return;
    FlushTrace(m, "-");
    WriteTrace(m->trace);
    fclose(m->trace->file);
    free(m->trace);
    m->trace = nullptr;
}

// --- sound ---

static void OpenSound(StandinMovie* m) {
    const MovieHeader& h = m->layout.header;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (WORD)h.audioChannels;
    format.nSamplesPerSec = h.audioRate;
    format.wBitsPerSample = (WORD)h.audioBits;
    format.nBlockAlign = (WORD)AudioBlockAlign(h);
    format.nAvgBytesPerSec = format.nBlockAlign * h.audioRate;
    if (waveOutOpen(&m->sound.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        m->sound.device = nullptr;
    m->sound.capacity = m->layout.maxAudioBytes;
}

static void QueueSound(SoundOut& s, const uint8_t* data, uint32_t count) {
    if (!s.device || count == 0 || count > s.capacity) return;
    for (uint32_t i = 0; i < SOUND_BUFFERS; i++) {
        WAVEHDR& hdr = s.headers[i];
        if (hdr.dwFlags & WHDR_PREPARED) {
            if (!(hdr.dwFlags & WHDR_DONE)) continue;
            waveOutUnprepareHeader(s.device, &hdr, sizeof(hdr));
        }
        if (!s.data[i] && !(s.data[i] = (uint8_t*)malloc(s.capacity))) return;
        memcpy(s.data[i], data, count);
        memset(&hdr, 0, sizeof(hdr));
        hdr.lpData = (LPSTR)s.data[i];
        hdr.dwBufferLength = count;
        if (waveOutPrepareHeader(s.device, &hdr, sizeof(hdr)) != MMSYSERR_NOERROR) return;
        if (waveOutWrite(s.device, &hdr, sizeof(hdr)) != MMSYSERR_NOERROR) {
            waveOutUnprepareHeader(s.device, &hdr, sizeof(hdr));
            hdr.dwFlags = 0;
        }
        return;
    }
    // Every buffer still playing: this frame's sound is dropped rather than piled up.
}

static void CloseSound(SoundOut& s) {
    if (s.device) {
        waveOutReset(s.device);
        for (uint32_t i = 0; i < SOUND_BUFFERS; i++)
            if (s.headers[i].dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(s.device, &s.headers[i], sizeof(WAVEHDR));
        waveOutClose(s.device);
        s.device = nullptr;
    }
    for (uint32_t i = 0; i < SOUND_BUFFERS; i++) {
        free(s.data[i]);
        s.data[i] = nullptr;
    }
}

static void RestartClock(StandinMovie* m) {
    m->baseTime = timeGetTime();
    m->framesSinceBase = 0;
    m->clockRunning = true;
}

// --- the exports ---

extern "C" {

HBINK BINKAPI BinkOpen(const char* path, uint32_t flags) {
    if (!path) return nullptr;
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    setvbuf(file, nullptr, _IONBF, 0);
    StandinMovie* m = (StandinMovie*)calloc(1, sizeof(StandinMovie));
    if (!m || !FileByteSource(file, m->source) || !ReadMovieLayout(m->source, m->layout)) {
        free(m);
        fclose(file);
        return nullptr;
    }
    m->file = file;
    m->buffer = (uint8_t*)malloc((size_t)m->layout.frameBytes + m->layout.maxAudioBytes);
    if (!m->buffer) {
        ReleaseMovieLayout(m->layout);
        free(m);
        fclose(file);
        return nullptr;
    }
    const MovieHeader& h = m->layout.header;
    m->record.width = h.width;
    m->record.height = h.height;
    m->record.frameCount = h.frameCount;
    m->record.currentFrame = 1;
    m->record.frameRate = h.rateNum;
    m->record.frameRateDiv = h.rateDiv;
    char decodeMs[16];
    DWORD decodeLength = GetEnvironmentVariableA("LQ_BINK_DECODE_MS", decodeMs, sizeof(decodeMs));
    if (decodeLength > 0 && decodeLength < sizeof(decodeMs))
        m->decodeMs = (uint32_t)strtoul(decodeMs, nullptr, 10);
    m->track.frequency = h.audioRate;
    m->track.bits = h.audioBits;
    m->track.channels = h.audioChannels;
    m->track.maxSize = m->layout.maxAudioBytes;

    bool trackPlays = !(flags & BINK_SND_TRACK) || firstTrackChosen;
    if (h.audioRate && soundSystemSelected && trackPlays) OpenSound(m);
    StartTrace(m);
    char failAt[16];
    DWORD failLength = GetEnvironmentVariableA("LQ_BINK_FAIL_FRAME", failAt, sizeof(failAt));
    if (failLength > 0 && failLength < sizeof(failAt)) m->failFrame = (uint32_t)strtoul(failAt, nullptr, 10);
    timeBeginPeriod(1);
    RestartClock(m);
    // Playback time starts when the caller first asks for a frame: a player that opens a movie
    // before its window is up would otherwise begin a whole set-up time behind.
    m->clockRunning = false;
    TraceOpened(m, path);
    return &m->record;
}

void BINKAPI BinkClose(HBINK movie) {
    StandinMovie* m = MovieOf(movie);
    if (!m) return;
    EndTrace(m);
    CloseSound(m->sound);
    timeEndPeriod(1);
    fclose(m->file);
    ReleaseMovieLayout(m->layout);
    free(m->buffer);
    free(m);
}

int32_t BINKAPI BinkDoFrame(HBINK movie) {
    StandinMovie* m = MovieOf(movie);
    if (!m) return -1;
    if (m->decodeMs) Sleep(m->decodeMs);
    // The record is the caller's to read; a frame number it no longer holds falls back to the first.
    if (m->record.currentFrame < 1 || m->record.currentFrame > m->layout.header.frameCount)
        m->record.currentFrame = 1;
    FrameLocation at = LocateFrame(m->layout, m->record.currentFrame - 1);
    m->pixelsRead = false;
    // A frame decodes only when all of its bytes are there. The pixels themselves are read when
    // they are copied out; the sound after them, read here, shows that they are all there, and
    // without sound their last byte is read.
    uint8_t lastPixelByte;
    if ((at.audioBytes && !m->source.readAt(m->source.context, at.offset + at.videoBytes,
                                            m->buffer + at.videoBytes, at.audioBytes)) ||
        (!at.audioBytes && at.videoBytes &&
         !m->source.readAt(m->source.context, at.offset + at.videoBytes - 1, &lastPixelByte, 1)) ||
        m->record.currentFrame == m->failFrame) {
        m->decoded = false;
        return -1;
    }
    m->decoded = true;
    m->decodedAt = at;
    m->decodedAudioBytes = at.audioBytes;
    TraceDecoded(m);
    if (!m->audioHandedOut) {
        QueueSound(m->sound, m->buffer + at.videoBytes, at.audioBytes);
        m->audioHandedOut = true;
    }
    return 0;
}

void BINKAPI BinkNextFrame(HBINK movie) {
    StandinMovie* m = MovieOf(movie);
    if (!m) return;
    FlushTraceAtNext(m);
    BinkMovieRecord& r = m->record;
    r.currentFrame = r.currentFrame >= r.frameCount ? 1 : r.currentFrame + 1;
    m->framesSinceBase++;
    m->audioHandedOut = false;
}

int32_t BINKAPI BinkWait(HBINK movie) {
    StandinMovie* m = MovieOf(movie);
    if (!m || m->paused) return 1;
    if (!m->clockRunning) RestartClock(m);
    bool due = FrameIsDue(timeGetTime(), m->baseTime, m->framesSinceBase, m->record.frameRate,
                          m->record.frameRateDiv);
    return due ? 0 : 1;
}

int32_t BINKAPI BinkCopyToBuffer(HBINK movie, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                                 uint32_t y, uint32_t surfaceType) {
    StandinMovie* m = MovieOf(movie);
    if (!m || !m->decoded) return 0;
    const FrameLocation& at = m->decodedAt;
    // Whole frames in the file's own layout need no copy of ours. The movie's own size, not the
    // record's (which the caller may write), says how much the destination must hold.
    const MovieHeader& h = m->layout.header;
    if (!m->pixelsRead && dest && surfaceType == SURFACE_BGR24 && pitch == (int32_t)(h.width * 3) && x == 0 &&
        y == 0 && height >= h.height)
        return m->source.readAt(m->source.context, at.offset, dest, at.videoBytes) ? 1 : 0;
    if (!m->pixelsRead) {
        if (!m->source.readAt(m->source.context, at.offset, m->buffer, at.videoBytes)) return 0;
        m->pixelsRead = true;
    }
    return CopyFrameToBuffer(m->buffer, h.width, h.height, (uint8_t*)dest, pitch, height, x, y, surfaceType)
               ? 1
               : 0;
}

int32_t BINKAPI BinkPause(HBINK movie, int32_t pause) {
    StandinMovie* m = MovieOf(movie);
    if (!m) return 0;
    if (pause && !m->paused) {
        m->paused = true;
        if (m->sound.device) waveOutPause(m->sound.device);
    } else if (!pause && m->paused) {
        m->paused = false;
        RestartClock(m);
        if (m->sound.device) waveOutRestart(m->sound.device);
    }
    return m->paused ? 1 : 0;
}

void BINKAPI BinkGoto(HBINK movie, uint32_t frame, int32_t) {
    StandinMovie* m = MovieOf(movie);
    if (!m) return;
    FlushTrace(m, "-");
    if (frame == 0) frame = 1;
    if (frame > m->record.frameCount) frame = m->record.frameCount;
    m->record.currentFrame = frame;
    m->audioHandedOut = false;
    RestartClock(m);
    if (m->sound.device) {
        // Drops the queued sound; a paused device stays paused.
        waveOutReset(m->sound.device);
        if (m->paused) waveOutPause(m->sound.device);
    }
}

int32_t BINKAPI BinkDDSurfaceType(void* directDrawSurface7) {
    IDirectDrawSurface7* surface = (IDirectDrawSurface7*)directDrawSurface7;
    if (!surface) return (int32_t)SURFACE_UNSUPPORTED;
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    if (FAILED(surface->GetPixelFormat(&format)) || !(format.dwFlags & DDPF_RGB) ||
        (format.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)))
        return (int32_t)SURFACE_UNSUPPORTED;
    return (int32_t)SurfaceTypeForFormat(format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask,
                                         format.dwBBitMask);
}

int32_t BINKAPI BinkSetSoundSystem(BinkSoundOpener opener, uint32_t param) {
    if (!opener) return 0;
    // As with the real library, the opener is called and names the sound system it opens.
    typedef BinkSoundOpener(__stdcall * OpenerCall)(uint32_t);
    BinkSoundOpener system = ((OpenerCall)opener)(param);
    bool waveOut = system == (BinkSoundOpener)waveOutSystem;
    InterlockedExchange(&soundSystemSelected, waveOut ? 1 : 0);
    return waveOut ? 1 : 0;
}

BinkSoundOpener BINKAPI BinkOpenWaveOut(uint32_t) {
    return (BinkSoundOpener)waveOutSystem;
}

void BINKAPI BinkSetSoundTrack(uint32_t trackCount, uint32_t* trackIds) {
    LONG chosen = 0;
    for (uint32_t i = 0; trackIds && i < trackCount; i++)
        if (trackIds[i] == 0) chosen = 1;
    InterlockedExchange(&firstTrackChosen, chosen);
}

HBINKTRACK BINKAPI BinkOpenTrack(HBINK movie, uint32_t trackIndex) {
    StandinMovie* m = MovieOf(movie);
    if (!m || trackIndex != 0 || !m->layout.header.audioRate) return nullptr;
    return &m->track;
}

uint32_t BINKAPI BinkGetTrackData(HBINKTRACK track, void* dest) {
    if (!track || !dest) return 0;
    StandinMovie* m = MovieOfTrack(track);
    if (!m->decoded) return 0;
    memcpy(dest, m->buffer + m->layout.frameBytes, m->decodedAudioBytes);
    return m->decodedAudioBytes;
}

// The track record lives in the movie's own record and goes with BinkClose.
void BINKAPI BinkCloseTrack(HBINKTRACK) {}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&traceLock);
        QueryPerformanceFrequency(&counterFrequency);
    }
    return TRUE;
}
