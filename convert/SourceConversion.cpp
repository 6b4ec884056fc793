#include "SourceConversion.h"

#include <memory>
#include "AviFileCheck.h"
#include "AviSink.h"
#include "Compressors.h"
#include "CompleteTarget.h"
#include "OpenDmlSink.h"
#include "BinkApi.h"
#include "ConsoleOut.h"
#include "Files.h"
#include "SequenceSink.h"
#include "TargetFile.h"
#include "WideText.h"

namespace {

struct MovieFacts {
    uint32_t frames = 0; // converted: the movie's, or its part's
    bool sound = false;
    uint32_t first = 0;      // the movie's number of the first frame converted
    uint32_t partFrames = 0; // frames of the part, 0 for the whole movie
    TargetShape shape = {};  // the whole movie, as -n compares a target with it
};

// The frames of the movie (and whether it has sound, when asked), from the Bink library; false
// when it cannot open it.
bool ReadMovieFacts(const std::string& binkName, bool askSound, MovieFacts* facts) {
    // Opened as the conversion opens it: no reading thread, no sound track.
    BinkSetSoundTrack(0, nullptr);
    HBINK movie = BinkOpen(binkName.c_str(), BINK_NO_READ_THREAD | BINK_SND_TRACK);
    if (!movie) return false;
    facts->frames = movie->frameCount;
    TargetShape& shape = facts->shape;
    shape.width = movie->width;
    shape.height = movie->height;
    shape.rate = movie->frameRate;
    shape.divisor = movie->frameRateDiv;
    shape.frames = movie->frameCount;
    // The sound's format too, for -n.
    (void)askSound;
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    facts->sound = shape.sound = track != nullptr;
    if (track) {
        shape.pcm = MakePcmFormat(track->frequency, track->bits, track->channels);
        shape.frameSoundMost = track->maxSize;
        BinkCloseTrack(track);
    }
    BinkClose(movie);
    return true;
}

// What one format's target adds to the conversion of a source. Called in this order: CheckFirst,
// then (the movie opened) Prepare, HoldsWholeMovie for -n, MakeSink, and after the conversion
// the texts of its end.
class OutputTarget {
  public:
    OutputTarget(Batch& batch, const std::string& source, const std::string& target,
                 const std::string& fullTarget)
        : batch(batch), source(source), target(target), fullTarget(fullTarget) {}
    virtual ~OutputTarget() {}
    // The movie's sound is read before the conversion, for what Prepare and HoldsWholeMovie judge.
    virtual bool AsksForSound() const { return false; }
    // Refusals that need no movie; false with the cause reported.
    virtual bool CheckFirst() { return true; }
    // The target made ready for the movie, or refused (false, the cause reported).
    virtual bool Prepare(const MovieFacts&) { return true; }
    // -n: the target holds the whole movie already.
    virtual bool HoldsWholeMovie(const MovieFacts& movie) = 0;
    virtual FrameSink& MakeSink() = 0;

    // After "reading the movie failed at frame N": what was kept.
    virtual std::string AfterReadFailure(const ConversionJob& job, uint32_t total) = 0;
    // Reports a failure other than the source's, or the target being busy; the exit code.
    virtual int ReportFailure(ConversionResult result, const ConversionJob& job, const Moment& moment) = 0;
    // Frames that count for a stop's "before the last frame".
    virtual uint32_t FramesForStop(const ConversionJob& job, const Moment& moment) const = 0;
    virtual bool KeptNothing(const ConversionJob& job) const = 0;
    virtual const char* NothingKeptText() const = 0;
    virtual uint64_t BytesKept() = 0;
    // The sequence's sink, whose bytes progress counts; nullptr for an AVI file.
    virtual const SequenceSink* Sequence() const { return nullptr; }
    // -o names a file whose folder may be missing.
    bool MakeFolderOfFile() {
        if (batch.options.targetFile.empty()) return true;
        const std::string folder = fullTarget.substr(0, fullTarget.size() - FileNamePart(fullTarget).size());
        DWORD error = 0;
        if (folder.empty() || MakeFolder(folder, &error)) return true;
        Report(folder, FolderFailureText(error));
        return false;
    }

  protected:
    Batch& batch;
    const std::string source, target, fullTarget;
};

// ---- AVI files ----------------------------------------------------------------------------------

// True when target is a whole AVI file of the movie, judged from its bytes.
bool AviHoldsWholeMovie(const std::string& target, const TargetShape& movie) {
    HANDLE file = CreateFileW(WideFromUtf8(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    HandleBytes bytes(file);
    const bool holds = AviHoldsMovie(bytes, movie);
    CloseHandle(file);
    return holds;
}

// The temporary file of target, by which messages name it.
std::string TemporaryNameOf(const std::string& target) {
    return Utf8FromWide(TemporaryPathFor(WideFromUtf8(target)));
}

// What a failed conversion left, after its cause: "; the 89 frames that reached the file are kept".
std::string KeptText(const std::string& target, const SinkReport& outcome) {
    if (outcome.kept)
        return "; the " +
               CountText(outcome.framesKept, "frame that reached the file is", "frames that reached the file are") +
               " kept";
    if (outcome.earlierKept) return "; the earlier " + target + " is as it was, nothing of this run is kept";
    if (outcome.failure == SinkFailure::Replace)
        return "; it was left as it was, and the converted file is " + TemporaryNameOf(target) + " (" +
               CountText(outcome.framesKept, "frame", "frames") + ")";
    if (outcome.removed) return "; the damaged file was removed, the target is as it was";
    // Nothing was written: the cause says it all.
    if (outcome.failure == SinkFailure::Create) return "";
    return "; no file was kept";
}

// The cause of a failed write as the system gave it.
std::string WriteFailureText(const std::string& target, const SinkReport& outcome, uint32_t done,
                             uint32_t total) {
    const std::string of = " of " + std::to_string(total);
    const std::string system = outcome.systemError ? SystemReason(outcome.systemError) : "";
    switch (outcome.failure) {
    case SinkFailure::Create:
        // What is created is the temporary file the conversion writes until it ends.
        return "cannot be created: " + system + " (its temporary file " + FileNamePart(TemporaryNameOf(target)) +
               ")";
    case SinkFailure::Streams:
        return "the AVI streams cannot be made: " + AviErrorText(outcome.systemError);
    case SinkFailure::Write: {
        const std::string cause = HRESULT_FACILITY(outcome.systemError) == FACILITY_ITF
                                      ? AviErrorText(outcome.systemError)
                                  : outcome.systemError ? system
                                                        : "the file on disk fell behind (is the disk full?)";
        // A full disk shows some frames after it filled up: the frames the file holds say where
        // writing really stopped.
        if (outcome.kept)
            return "writing failed after frame " + std::to_string(outcome.framesKept) + of +
                   ", the last whole frame on disk: " + cause;
        return "writing failed after frame " + std::to_string(done) + of + ": " + cause;
    }
    case SinkFailure::Close:
        return "closing the file failed: " +
               (outcome.systemError ? system : "the file on disk is not whole (is the disk full?)");
    case SinkFailure::Replace:
        return "cannot be replaced: " + system;
    default:
        return "writing frame " + std::to_string(done + 1) + of + " failed";
    }
}

class AviTarget : public OutputTarget {
  public:
    using OutputTarget::OutputTarget;

    bool CheckFirst() override {
        const DWORD attributes = Attributes(target);
        exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (!exists) return true;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            Report(target, "a folder of that name is in the way");
            return false;
        }
        if (!batch.options.overwrite && !batch.options.skipComplete) {
            Report(target, "exists; -y overwrites it, -n keeps it when it holds the whole movie");
            return false;
        }
        return true;
    }

    // Asked first: under Wine a compressor that cannot take the frames fails its stream with
    // "out of memory".
    bool Prepare(const MovieFacts& movie) override {
        const uint32_t fcc = batch.compress.fccHandler;
        if (fcc == FourCcFullFrames || CompressorTakesFrames(fcc, movie.shape.width, movie.shape.height)) return true;
        Report(target, "the compressor " + FourCcText(fcc) + " refuses the movie's 24-bit frames of " +
                           std::to_string(movie.shape.width) + "x" + std::to_string(movie.shape.height) +
                           " (--codecs marks those that take them); nothing was written");
        return false;
    }

    bool HoldsWholeMovie(const MovieFacts& movie) override {
        // Of the part converted, when it is one.
        TargetShape kept = movie.shape;
        kept.frames = movie.frames;
        return exists && AviHoldsWholeMovie(target, kept);
    }

    // Warns of a name that is not .avi once a batch, as the file is about to be written.
    FrameSink& MakeSink() override {
        if (!HasAviExtension(target) && !batch.extensionWarned) {
            Report(target, "not an .avi name; the file is written as AVI all the same");
            batch.extensionWarned = true;
        }
        // A stop before the first frame leaves no file, and the target as it was.
        // Through the AVI file interface, or as AVI 2.0 for a movie past its limit.
        sink.reset(new ChosenAviSink(WideFromUtf8(target), batch.compress, false));
        return *sink;
    }

    std::string AfterReadFailure(const ConversionJob& job, uint32_t total) override {
        return " of " + std::to_string(total) + KeptText(target, job.outcome);
    }

    int ReportFailure(ConversionResult result, const ConversionJob& job, const Moment& moment) override {
        const SinkReport& outcome = job.outcome;
        const std::string of = " of " + std::to_string(moment.total);
        switch (result) {
        case ConversionResult::TargetIsSource:
            Report(target, "the target would be the source itself; name another with -o or -d");
            break;
        case ConversionResult::TargetTooLarge:
            if (outcome.kept)
                Report(target,
                       "stopped after frame " + std::to_string(outcome.framesKept) + of +
                           ": the AVI file would pass its size limit (2 GiB through the AVI file interface, "
                           "256 GiB as AVI 2.0); the part converted so far is kept");
            else
                Report(target, "stopped after frame " + std::to_string(moment.done) + of +
                                   ": the AVI file would pass its size limit (2 GiB through the AVI file "
                                   "interface, 256 GiB as AVI 2.0)" +
                                   KeptText(target, outcome));
            break;
        default:
            Report(target,
                   WriteFailureText(target, outcome, moment.done, moment.total) + KeptText(target, outcome));
            break;
        }
        return ExitTargetFailed;
    }

    uint32_t FramesForStop(const ConversionJob&, const Moment& moment) const override { return moment.done; }
    bool KeptNothing(const ConversionJob& job) const override { return !job.outcome.kept; }
    const char* NothingKeptText() const override { return "no file was kept"; }
    uint64_t BytesKept() override {
        uint64_t size = 0;
        FileSize(target, &size);
        return size;
    }

  private:
    bool exists = false;
    std::unique_ptr<ChosenAviSink> sink;
};

// ---- image sequences and WAV files --------------------------------------------------------------

class SequenceOutput : public OutputTarget {
  public:
    using OutputTarget::OutputTarget;

    bool AsksForSound() const override { return true; }

    bool Prepare(const MovieFacts&) override {
        const OutputFormat format = batch.options.format;
        out.format = format;
        out.threads = EncoderThreads();
        out.movieName = FileNamePart(source);
        if (IsImageFormat(format)) {
            out.folder = WideFromUtf8(fullTarget);
            out.base = WideFromUtf8(SequenceBaseName(source));
            DWORD error = 0;
            if (!MakeFolder(target, &error)) {
                Report(target, FolderFailureText(error));
                return false;
            }
            existing = SequenceFilesExist(out);
            if (existing && !batch.options.overwrite && !batch.options.skipComplete) {
                Report(target,
                       "holds images of " + SequenceBaseName(source) +
                           " already; -y overwrites them, -n keeps them when they hold the whole movie");
                return false;
            }
            return true;
        }
        // The WAV's own name: the writer adds the extension.
        const size_t nameStart = fullTarget.size() - FileNamePart(fullTarget).size();
        std::string stem = fullTarget.substr(nameStart);
        if (stem.size() > 4 && SameWindowsPath(stem.substr(stem.size() - 4), ".wav"))
            stem.resize(stem.size() - 4);
        out.folder = WideFromUtf8(fullTarget.substr(0, nameStart));
        out.base = WideFromUtf8(stem);
        const DWORD attributes = GetFileAttributesW(WavPath(out).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Report(target, "a folder of that name is in the way");
            return false;
        }
        existing = attributes != INVALID_FILE_ATTRIBUTES;
        if (existing && !batch.options.overwrite && !batch.options.skipComplete) {
            Report(target, "exists; -y overwrites it, -n keeps it when it holds the whole movie");
            return false;
        }
        return true;
    }

    bool HoldsWholeMovie(const MovieFacts& movie) override {
        return existing && SequenceComplete(out, movie.shape, movie.first, movie.partFrames);
    }

    FrameSink& MakeSink() override {
        sink.reset(new SequenceSink(out, MakeImageEncoder(out.format)));
        return *sink;
    }

    std::string AfterReadFailure(const ConversionJob& job, uint32_t) override {
        return "; " + WhatIsKept(job);
    }

    int ReportFailure(ConversionResult result, const ConversionJob& job, const Moment& moment) override {
        const SinkReport& report = job.outcome;
        const std::string of = std::to_string(report.framesKept) + " of " + std::to_string(moment.total);
        if (result == ConversionResult::TargetTooLarge) {
            // Only a WAV begun with the plain header, its sound running far past the movie's length.
            Report(target, "stopped after frame " + of +
                               ": the sound runs longer than the movie and the WAV file would pass the 4 GiB "
                               "of a plain WAV header; " +
                               WhatIsKept(job));
        } else if (sink->NoSound()) {
            Report(source, "the movie has no sound; -f wav has nothing to write");
            return ExitSourceFailed;
        } else if (report.failure == SinkFailure::Replace) {
            // A file of the folder would not take its new name: what is where.
            const std::string aside = target + "\\" + FileNamePart(Utf8FromWide(AsideFolder(out)));
            const std::string sequence = "sequence of " + CountText(sink->FramesAside(), "frame", "frames");
            Report(target,
                   "cannot be put in place: " + SystemReason(report.systemError) + "; " +
                       (report.filesPlaced
                            ? CountText(report.filesPlaced, "file of this run is", "files of this run are") +
                                  " in " + target + ", the rest of its " + sequence + " is in " + aside
                            : target + " is as it was, this run's " + sequence + " is in " + aside));
        } else if (report.earlierKept) {
            Report(target, "writing failed: " + SystemReason(report.systemError) + "; " + WhatIsKept(job));
        } else if (report.framesKept == 0) {
            Report(target, "cannot be written: " + SystemReason(report.systemError) + "; nothing was kept");
        } else {
            Report(target, "writing failed after frame " + of + ": " + SystemReason(report.systemError) +
                               "; " + WhatIsKept(job));
        }
        return ExitTargetFailed;
    }

    uint32_t FramesForStop(const ConversionJob& job, const Moment&) const override {
        return job.outcome.framesKept;
    }
    bool KeptNothing(const ConversionJob& job) const override { return job.outcome.framesKept == 0; }
    const char* NothingKeptText() const override { return "nothing was kept"; }
    uint64_t BytesKept() override { return sink->BytesKept(); }
    const SequenceSink* Sequence() const override { return sink.get(); }

  private:
    SequenceTarget out;
    bool existing = false;
    std::unique_ptr<SequenceSink> sink;

    unsigned EncoderThreads() const {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const unsigned cpus = info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
        // Writing a TGA is a copy; a second thread only hides the file system's waits.
        if (batch.options.format == OutputFormat::Tga) return cpus > 1 ? 2 : 1;
        return cpus;
    }

    std::string WhatIsKept(const ConversionJob& job) const {
        if (job.outcome.earlierKept)
            return std::string(IsImageFormat(out.format) ? "the earlier images of " + SequenceBaseName(source) + " in " +
                                                               target + " are as they were"
                                                         : "the earlier " + target + " is as it was") +
                   ", nothing of this run is kept";
        return SequenceKeptText(job.outcome.framesKept, IsImageFormat(out.format),
                                GetFileAttributesW(WavPath(out).c_str()) != INVALID_FILE_ATTRIBUTES);
    }
};

// ---- the conversion of a source -----------------------------------------------------------------

// Runs the conversion thread on the job and shows its progress until it has ended.
// sequence: the sink of an image sequence or a WAV, whose bytes it counts itself; nullptr for an
// AVI file, whose size is read from the disk.
void RunConversion(Batch& batch, Moment& moment, const std::string& target, double started,
                   const SequenceSink* sequence) {
    ConversionJob& job = *batch.job;
    ConversionWorker& worker = *batch.worker;
    Progress& progress = batch.progress;
    double lastReported = 0;
    // Not the counts of the source before, until the thread sets its own.
    job.framesWritten.store(0);
    job.result.store(static_cast<int32_t>(ConversionResult::None));
    progress.lineShown = Seconds();
    if (!batch.options.quiet && progress.console.inPlace)
        ShowInPlace(progress.console,
                    ProgressLine(moment.source, 0, 0, moment.total, 0, progress.console.width));
    WriteBlock(progress, moment, progress.lineShown);
    if (!worker.Start(job)) return;
    // A stop asked for while the thread was being started.
    if (batch.stop.asked->load()) job.stopRequested.store(true);
    while (worker.ThreadRunning()) {
        const double now = Seconds();
        // The total is the one read before the start: the thread's own is 0 until it has the movie.
        moment.done = job.framesWritten.load();
        moment.framesPerSecond = now > started ? moment.done / (now - started) : 0;
        // An AVI file grows under its temporary name until it is finished.
        if (sequence)
            moment.outBytes = sequence->BytesSoFar();
        else
            FileSize(TemporaryNameOf(target), &moment.outBytes);
        ShowMoment(progress, moment, now, batch.options.quiet);
        // A source of a -j batch reports to the batch.
        if (!batch.options.stopEvents.empty() && now - lastReported >= 0.25) {
            Write(stdOut,
                  "progress " + std::to_string(moment.done) + " " + std::to_string(moment.total) + "\n");
            lastReported = now;
        }
        // Woken by the thread's end: the next source starts at once, not at the next look.
        worker.WaitForEnd(20);
    }
    worker.Stop();
    if (progress.console.inPlace) ClearInPlace(progress.console);
    const double now = Seconds();
    moment.done = job.framesWritten.load();
    moment.framesPerSecond = now > started ? moment.done / (now - started) : 0;
    moment.outBytes = 0;
    if (sequence)
        moment.outBytes = sequence->BytesKept();
    else
        FileSize(target, &moment.outBytes);
    WriteBlock(progress, moment, now);
}

// The source names a file the Bink library can open; false with the cause reported.
bool CheckSource(const std::string& source, std::string* binkName) {
    const std::string problem = SourceProblem(source, binkName);
    if (!problem.empty()) Report(source, problem);
    return problem.empty();
}

// The checks of a target up to the moment it is taken; false with the cause reported.
bool TakeTarget(Batch& batch, OutputTarget& out, const std::string& source, const std::string& binkName,
                const std::string& target, const std::string& fullTarget, MovieFacts* movie, int* code) {
    if (SameWindowsPath(fullTarget, FullPath(source))) {
        Report(target, "the target would be the source itself; name another with -o or -d");
        return false;
    }
    const size_t entry = batch.claims.Add(source, fullTarget);
    std::string holder;
    if (batch.claims.MayWrite(entry, &holder) == TargetClaims::Taken) {
        Report(target, "already the target of " + holder + " in this batch; not overwritten");
        batch.claims.Drop(entry);
        return false;
    }
    bool ready = out.CheckFirst();
    if (ready && !ReadMovieFacts(binkName, out.AsksForSound(), movie)) {
        Report(source, "not a movie the Bink library can open");
        *code = ExitSourceFailed;
        ready = false;
    }
    // The part converted (--frames, --time): outside the movie it is the source's error.
    FrameSpan part;
    std::string rangeError;
    if (ready && !ResolveRange(batch.options.range, movie->shape.frames, movie->shape.rate, movie->shape.divisor, &part,
                               &rangeError)) {
        Report(source, rangeError);
        *code = ExitSourceFailed;
        ready = false;
    }
    if (ready) {
        movie->first = part.first;
        movie->frames = part.count;
        movie->partFrames = part.count == movie->shape.frames ? 0 : part.count;
    }
    ready = ready && out.Prepare(*movie);
    if (!ready) {
        batch.claims.Drop(entry);
        return false;
    }
    batch.claims.Claim(entry);
    // A source of a -j batch tells the batch, which holds back a later source of the same target
    // until it knows.
    if (!batch.options.stopEvents.empty()) Write(stdOut, "claimed\n");
    return true;
}

} // namespace

std::string SourceProblem(const std::string& source, std::string* binkName) {
    const DWORD attributes = Attributes(source);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (HasWildcard(source)) return "no file matches";
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "no such file"
                                                                              : SystemReason(error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder, not a movie";
    if (!BinkNameFor(source, binkName))
        return "the name has no form in the ANSI code page (" + std::to_string(GetACP()) +
               ") and no short 8.3 name, and the Bink library opens only such names; rename the "
               "file or its folder";
    return "";
}

SourceEnd ConvertSource(Batch& batch, const std::string& source, int* code) {
    std::string binkName;
    *code = ExitSourceFailed;
    if (!CheckSource(source, &binkName)) return SourceEnd::Failed;

    const std::string target = TargetPathFor(source, batch.options);
    const std::string fullTarget = FullPath(target);
    std::unique_ptr<OutputTarget> out;
    if (batch.options.format == OutputFormat::Avi)
        out.reset(new AviTarget(batch, source, target, fullTarget));
    else
        out.reset(new SequenceOutput(batch, source, target, fullTarget));
    *code = ExitTargetFailed;
    MovieFacts movie;
    if (!TakeTarget(batch, *out, source, binkName, target, fullTarget, &movie, code))
        return SourceEnd::Failed;
    if (batch.options.skipComplete && out->HoldsWholeMovie(movie)) {
        if (!batch.options.quiet) Write(errOut, SkippedLine(source, target, movie.frames) + "\n");
        *code = ExitConverted;
        return SourceEnd::Skipped;
    }

    // The folder of a file named by -o (a sequence's folder is made with it).
    if (batch.options.format != OutputFormat::Png && batch.options.format != OutputFormat::Tga &&
        !out->MakeFolderOfFile())
        return SourceEnd::Failed;
    ConversionJob& job = *batch.job;
    Moment moment;
    moment.source = source;
    moment.total = movie.frames;
    job.sourcePath = binkName;
    job.firstFrame = movie.first;
    job.frameLimit = movie.frames;
    job.sink = &out->MakeSink();
    const double started = Seconds();
    RunConversion(batch, moment, target, started, out->Sequence());
    job.sink = nullptr;
    const double seconds = Seconds() - started;
    const uint32_t total = moment.total;
    const uint32_t kept = job.outcome.framesKept;

    switch (static_cast<ConversionResult>(job.result.load())) {
    case ConversionResult::SourceOpenFailed:
        Report(source, "not a movie the Bink library can open");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    case ConversionResult::SourceReadFailed:
        Report(source, "reading the movie failed at frame " + std::to_string(job.failedFrame) +
                           out->AfterReadFailure(job, total));
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    case ConversionResult::TargetBusy:
        Report(target, "another conversion is writing it; not touched");
        return SourceEnd::Failed;
    case ConversionResult::None:
        break;
    default:
        *code = out->ReportFailure(static_cast<ConversionResult>(job.result.load()), job, moment);
        return SourceEnd::Failed;
    }

    const std::string stopped = std::string("stopped by ") + batch.stop.cause();
    if (batch.stop.asked->load() && (total == 0 || out->FramesForStop(job, moment) < total)) {
        *code = ExitStopped;
        if (job.outcome.earlierKept)
            Report(source, stopped + " after frame " + std::to_string(moment.done) + " of " + std::to_string(total) +
                               "; the earlier " + target + " is as it was, nothing of this run is kept");
        else if (out->KeptNothing(job))
            Report(source, stopped + " before the first frame; " + out->NothingKeptText());
        else
            Report(source, stopped + " after frame " + std::to_string(kept) + " of " + std::to_string(total) +
                               "; " + target + " holds the frames converted so far (" +
                               SizeText(out->BytesKept()) + ")");
        return SourceEnd::Stopped;
    }
    *code = ExitConverted;
    if (!batch.options.quiet) Write(errOut, DoneLine(source, target, kept, out->BytesKept(), seconds) + "\n");
    return SourceEnd::Converted;
}
