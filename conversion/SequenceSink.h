// An image sequence or a WAV file as a conversion's output (FrameSink), through SequenceWriter
// with the image encoder it is handed.
#pragma once

#include <memory>
#include "FrameSink.h"
#include "ImageEncoder.h"
#include "SequenceWriter.h"
#include "SystemSequenceFiles.h"

class SequenceSink : public FrameSink {
  public:
    // images: the encoder of the target's image format; none for a WAV alone.
    SequenceSink(const SequenceTarget& target, std::unique_ptr<ImageEncoder> images)
        : target(target), images(std::move(images)) {}
    // With the encoder of the target's format.
    explicit SequenceSink(const SequenceTarget& target)
        : SequenceSink(target, MakeImageEncoder(target.format)) {}

    bool Begin(const SinkMovie& movie) override;
    bool Fits(uint32_t audioBytes) const override;
    bool WriteFrame(const SinkFrame& frame) override;
    void Finish() override;
    void Abort() override;
    const SinkReport& Report() const override { return report; }

    // Bytes of the files kept, after Finish.
    uint64_t BytesKept() const { return writer.BytesKept(); }
    // Bytes written so far, from any thread.
    uint64_t BytesSoFar() const { return writer.BytesSoFar(); }
    // Begin failed because the movie has no sound for a WAV of its own.
    bool NoSound() const { return noSound; }
    // After a failed move into place: the frames of the run that wait beside the target's folder.
    uint32_t FramesAside() const { return writer.FramesAside(); }

  private:
    SequenceTarget target;
    std::unique_ptr<ImageEncoder> images; // used by the writer's threads until it finishes
    SystemSequenceFiles files;
    SequenceWriter writer{files};
    SinkReport report;
    uint32_t frameBytes = 0, movieFrames = 0, firstFrame = 0;
    uint16_t blockAlign = 0;
    WavForm wavForm = WavForm::Riff;
    uint64_t soundBytes = 0;
    bool begun = false, noSound = false;
};
