// The system's files under the sequence rules and SequenceWriter: the Win32 calls and nothing of
// the rules.
#pragma once

#include "SequenceRules.h"

class SystemSequenceFiles : public SequenceFiles {
  public:
    bool Exists(const std::wstring& path) override;
    bool Remove(const std::wstring& path) override;
    bool AnyMatch(const std::wstring& pattern) override;
    bool ReadStart(const std::wstring& path, size_t most, std::string* bytes, uint64_t* size) override;
    std::unique_ptr<AviBytes> Open(const std::wstring& path) override;
    uint32_t WriteWhole(const std::wstring& path, const void* data, size_t size) override;
    std::vector<std::wstring> Names(const std::wstring& folder) override;
    uint32_t MakeFolder(const std::wstring& folder) override;
    void RemoveFolder(const std::wstring& folder) override;
    uint32_t Move(const std::wstring& from, const std::wstring& to) override;
    std::unique_ptr<SequenceSound> CreateSound(const std::wstring& path, const PcmFormat& pcm, WavForm form,
                                               uint32_t* error) override;
    std::unique_ptr<SequenceHold> Hold(const std::wstring& path, uint32_t* error) override;
};

// The rules over the system's files.
bool SequenceFilesExist(const SequenceTarget& target);

// True when the target holds the whole conversion of the movie, or of the part of partFrames
// frames from firstFrame, judged from the files' bytes (SequenceRules.h).
bool SequenceComplete(const SequenceTarget& target, const TargetShape& movie, uint32_t firstFrame = 0,
                      uint32_t partFrames = 0);
