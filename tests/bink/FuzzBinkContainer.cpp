// Fuzz target over the movie container reader: any bytes either give a layout whose frames can
// all be read and copied, or are refused.
#include "MovieContainer.h"
#include "PixelFormats.h"

#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryBytes bytes = {data, size};
    ByteSource source = MemoryByteSource(bytes);
    MovieLayout layout;
    if (!ReadMovieLayout(source, layout)) return 0;
    const MovieHeader& h = layout.header;
    uint8_t* frame = (uint8_t*)malloc((size_t)layout.frameBytes + layout.maxAudioBytes);
    uint8_t* surface = (uint8_t*)malloc((size_t)h.width * 4 * h.height);
    for (uint32_t i = 0; i < h.frameCount && i < 64; i++) {
        FrameLocation at = LocateFrame(layout, i);
        if (at.audioBytes > layout.maxAudioBytes || at.videoBytes != layout.frameBytes) abort();
        // A layout that was accepted must lie wholly inside the data.
        if (!source.readAt(source.context, at.offset, frame, (size_t)at.videoBytes + at.audioBytes)) abort();
        for (uint32_t type = SURFACE_BGR24; type <= SURFACE_RGB555; type++)
            if (!CopyFrameToBuffer(frame, h.width, h.height, surface, (int32_t)(h.width * 4), h.height, 0, 0,
                                   type))
                abort();
    }
    free(frame);
    free(surface);
    ReleaseMovieLayout(layout);
    return 0;
}
