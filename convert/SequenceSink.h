// An image sequence or a WAV file as a conversion's output (FrameSink), through SequenceWriter.
#pragma once

#include "SequenceWriter.h"
#include "converter/FrameSink.h"

class SequenceSink : public FrameSink {
  public:
    explicit SequenceSink(const SequenceTarget& target) : target(target) {}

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

  private:
    SequenceTarget target;
    SequenceWriter writer;
    SinkReport report;
    uint32_t frameBytes = 0, movieFrames = 0;
    uint16_t blockAlign = 0;
    uint64_t soundBytes = 0;
    bool begun = false, noSound = false;
};
