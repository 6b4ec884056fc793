// The sequence rules' file layer in memory: files by their full paths, the folders made, the holds
// taken, and the faults a test asks for. Safe for the writer's encoding threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "SequenceRules.h"
#include "TemporaryName.h"

// Stands in for a disk with maps and sets behind one mutex, so the sequence rules can be run and
// made to fail on request. A folder has to be listed in `folders` before a write, move or sound
// into it succeeds. CreateSound puts a WAV into `files` under its temporary path, the returned
// Sound appends there, and Close re-enters it under the final path while Discard drops it. Hold
// records a path until the returned Held is destroyed. Sound and Held keep a reference to this
// object, so they must be gone before it is.
class MemorySequenceFiles : public SequenceFiles {
  public:
    std::map<std::wstring, std::string> files;
    std::set<std::wstring> folders;
    std::set<std::wstring> held;          // by this process's writers, now
    std::set<std::wstring> heldElsewhere; // by another conversion
    std::set<std::wstring> failWrites;    // a write of these finds the disk full
    std::set<std::wstring> failMoves;     // a move of these is refused
    std::vector<std::wstring> removed;
    // Not recursive, so a method that has taken it must not call another that locks, nor destroy
    // an open Sound or a Held, whose destructors lock too.
    std::mutex lock;

    static constexpr uint32_t DiskFull = 112, AccessDenied = 5, NotFound = 2, PathNotFound = 3;

    // C:\out\a.png gives C:\out, without the final backslash, so `folders` has to be filled in
    // that form. A path with no backslash gives an empty string, and writing there needs an empty
    // entry in `folders`.
    static std::wstring Parent(const std::wstring& path) {
        const size_t cut = path.find_last_of(L'\\');
        return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
    }
    // Every path there, files and folders.
    std::vector<std::wstring> Paths() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::wstring> paths(folders.begin(), folders.end());
        for (const auto& f : files)
            paths.push_back(f.first);
        return paths;
    }

    bool Exists(const std::wstring& path) override {
        std::lock_guard<std::mutex> hold(lock);
        return files.count(path) > 0 || folders.count(path) > 0;
    }
    bool Remove(const std::wstring& path) override {
        std::lock_guard<std::mutex> hold(lock);
        if (!files.erase(path)) return false;
        removed.push_back(path);
        return true;
    }
    bool AnyMatch(const std::wstring& pattern) override {
        std::lock_guard<std::mutex> hold(lock);
        // The pattern must hold a star; the first one is the wildcard, and the comparison covers
        // the full path, case included.
        const size_t star = pattern.find(L'*');
        const std::wstring head = pattern.substr(0, star), tail = pattern.substr(star + 1);
        for (const auto& f : files) {
            const std::wstring& name = f.first;
            // The length test comes first: it keeps the head and tail from sharing characters, so
            // ab*ba does not match aba, and keeps the subtraction below from wrapping.
            if (name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        }
        return false;
    }
    bool ReadStart(const std::wstring& path, size_t most, std::string* bytes, uint64_t* size) override {
        std::lock_guard<std::mutex> hold(lock);
        auto f = files.find(path);
        // A missing file leaves both outputs untouched. Otherwise `size` is the full length even
        // where `bytes` is cut: a 100-byte file read with `most` 18 gives 100 and 18 bytes.
        if (f == files.end()) return false;
        *size = f->second.size();
        *bytes = f->second.substr(0, most);
        return true;
    }
    std::unique_ptr<AviBytes> Open(const std::wstring& path) override {
        std::lock_guard<std::mutex> hold(lock);
        auto f = files.find(path);
        if (f == files.end()) return nullptr;
        // A copy: the map may change while the bytes are read.
        return std::unique_ptr<AviBytes>(new CopiedBytes(f->second));
    }
    uint32_t WriteWhole(const std::wstring& path, const void* data, size_t size) override {
        std::lock_guard<std::mutex> hold(lock);
        if (!folders.count(Parent(path))) return PathNotFound;
        // A failed write also loses what the path held before, so a caller cannot count on the old
        // contents after DiskFull.
        if (failWrites.count(path)) {
            files.erase(path);
            return DiskFull;
        }
        files[path].assign(static_cast<const char*>(data), size);
        return 0;
    }
    std::vector<std::wstring> Names(const std::wstring& folder) override {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::wstring> names;
        for (const auto& f : files)
            if (Parent(f.first) == folder) names.push_back(f.first.substr(folder.size() + 1));
        return names;
    }
    uint32_t MakeFolder(const std::wstring& folder) override {
        std::lock_guard<std::mutex> hold(lock);
        if (!folders.count(Parent(folder))) return PathNotFound;
        folders.insert(folder);
        return 0;
    }
    void RemoveFolder(const std::wstring& folder) override {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& f : files)
            if (Parent(f.first) == folder) return;
        folders.erase(folder);
    }
    uint32_t Move(const std::wstring& from, const std::wstring& to) override {
        std::lock_guard<std::mutex> hold(lock);
        // The checks precede any change, so a refused move leaves both paths as they were. An
        // existing target is overwritten.
        if (failMoves.count(from)) return AccessDenied;
        auto f = files.find(from);
        if (f == files.end()) return NotFound;
        if (!folders.count(Parent(to))) return PathNotFound;
        files[to] = f->second;
        files.erase(from);
        return 0;
    }
    std::unique_ptr<SequenceSound> CreateSound(const std::wstring& path, const PcmFormat& pcm, WavForm form,
                                               uint32_t* error) override {
        std::lock_guard<std::mutex> hold(lock);
        // The fault sets are asked about this temporary path, so a test that wants a sound to fail
        // must list it and not the final name.
        const std::wstring part = TemporaryPathFor(path);
        if (!folders.count(Parent(path)) || failWrites.count(part)) {
            *error = folders.count(Parent(path)) ? DiskFull : PathNotFound;
            return nullptr;
        }
        // Zeros hold the header's place; the samples go after them, and Close fills in the header
        // once the length is known.
        files[part] = std::string(WavHeaderSize(form), '\0');
        *error = 0;
        return std::unique_ptr<SequenceSound>(new Sound(*this, path, part, pcm, form));
    }
    std::unique_ptr<SequenceHold> Hold(const std::wstring& path, uint32_t* error) override {
        std::lock_guard<std::mutex> hold(lock);
        // A second hold is refused even within this process until the first Held is destroyed;
        // entries in `heldElsewhere` stay until the test takes them out.
        if (held.count(path) || heldElsewhere.count(path)) {
            *error = SystemErrorLockViolation;
            return nullptr;
        }
        held.insert(path);
        *error = 0;
        return std::unique_ptr<SequenceHold>(new Held(*this, path));
    }

  private:
    class CopiedBytes : public AviBytes {
      public:
        explicit CopiedBytes(std::string bytes)
            : kept(std::move(bytes)), view(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()) {}
        uint64_t Size() const override { return view.Size(); }
        bool ReadAt(uint64_t offset, void* to, size_t count) override {
            return view.ReadAt(offset, to, count);
        }

      private:
        // Declared before `view`, since members are initialised in this order and `view` is built
        // from a pointer into `kept`.
        std::string kept;
        AviMemoryBytes view;
    };

    // The WAV under its temporary name, as WavWriter writes it: whole samples appended, then cut to
    // the sound kept, given the header of that length and moved to its name.
    class Sound : public SequenceSound {
      public:
        Sound(MemorySequenceFiles& files, std::wstring path, std::wstring part, const PcmFormat& pcm,
              WavForm form)
            : files(files), path(std::move(path)), part(std::move(part)), pcm(pcm), form(form) {}
        ~Sound() override { Discard(); }
        uint32_t Append(const void* audio, uint32_t count) override {
            // Rounds down to whole sample blocks: with blockAlign 4, a count of 10 appends 8 bytes
            // and the last 2 are dropped, not kept for the next call.
            const uint32_t whole = count / pcm.blockAlign * pcm.blockAlign;
            if (bytes + whole > WavSoundLimit(form)) {
                tooLong = true;
                return 223; // the file would be too large
            }
            std::lock_guard<std::mutex> hold(files.lock);
            files.files[part].append(static_cast<const char*>(audio), whole);
            bytes += whole;
            return 0;
        }
        uint64_t Bytes() const override { return bytes; }
        bool TooLong() const override { return tooLong; }
        bool Close(uint64_t dataBytes, uint32_t* error) override {
            std::lock_guard<std::mutex> hold(files.lock);
            // Set before the outcome is known, so the destructor's Discard does nothing after a
            // refused close either.
            closed = true;
            std::string wav = files.files[part];
            files.files.erase(part);
            // The temporary entry is already gone here, so a refused move loses the new sound but
            // leaves an earlier file at `path` alone.
            if (files.failMoves.count(part)) {
                *error = AccessDenied;
                return false;
            }
            // Sound past `dataBytes` is cut off; if less was appended, zeros make up the rest.
            wav.resize(static_cast<size_t>(WavFileSizeOf(form, dataBytes)), '\0');
            uint8_t header[WavMostHeaderBytes];
            BuildWavHeaderOf(form, pcm, dataBytes, header);
            wav.replace(0, WavHeaderSize(form), reinterpret_cast<const char*>(header), WavHeaderSize(form));
            files.files[path] = wav;
            *error = 0;
            return true;
        }
        void Discard() override {
            if (closed) return;
            closed = true;
            std::lock_guard<std::mutex> hold(files.lock);
            files.files.erase(part);
        }

      private:
        MemorySequenceFiles& files;
        std::wstring path, part;
        PcmFormat pcm;
        WavForm form;
        uint64_t bytes = 0;
        bool tooLong = false, closed = false;
    };

    class Held : public SequenceHold {
      public:
        Held(MemorySequenceFiles& files, std::wstring path) : files(files), path(std::move(path)) {}
        ~Held() override {
            std::lock_guard<std::mutex> hold(files.lock);
            files.held.erase(path);
        }

      private:
        MemorySequenceFiles& files;
        std::wstring path;
    };
};
