/*
 * Turns the names typed on the command line into a list of distinct files, and answers questions
 * about single paths. Names are UTF-8 for callers and become UTF-16 just before a system call.
 * UniqueSources drives the chain: ExpandWildcards hands patterns to Matches, then FileKey gives
 * each resulting name a key, and the first name of each key stays. Nothing is cached between
 * calls, so an answer holds only for the moment the disk was asked.
 */
#include "Files.h"

#include <algorithm>
#include "ConsoleOut.h"
#include "ConvertLogic.h"
#include "TargetFile.h"
#include "WideText.h"

std::string FullPath(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    // With no buffer the call returns the size including the terminating zero; the second call
    // returns the length without it. A result of n or more means the path grew in between, and the
    // caller gets its path back unchanged.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return Utf8FromWide(full);
}

DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(WideFromUtf8(path).c_str());
}

bool FileSize(const std::string& path, uint64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool MakeFolder(const std::string& folder, DWORD* error) {
    const std::wstring full = WideFromUtf8(FullPath(folder));
    DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        *error = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
        return *error == 0;
    }
    // Starts behind the three characters of a root such as "C:\", then stops at each separator and
    // at the end: "C:\a\b" tries "C:\a" at i = 4 and "C:\a\b" at i = 6. Parents must come first,
    // as CreateDirectoryW makes one level only.
    for (size_t i = 3; i <= full.size(); i++) {
        if (i < full.size() && full[i] != L'\\' && full[i] != L'/') continue;
        const std::wstring part = full.substr(0, i);
        if (GetFileAttributesW(part.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        // Another process may make the same folder between the look and this call, as workers of
        // one batch do, so finding it there is no failure.
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = GetLastError();
            return false;
        }
    }
    *error = 0;
    return true;
}

std::string FolderFailureText(DWORD error) {
    return "cannot make the folder: " + (error == ERROR_ALREADY_EXISTS
                                             ? std::string("a file of that name is in the way")
                                             : SystemReason(error));
}

// The files (not folders) that match the wildcard in the last part of pattern, in name order,
// each as the pattern's folder part followed by the file's name.
static std::vector<std::string> Matches(const std::string& pattern) {
    std::vector<std::string> found;
    // The search returns bare file names, so the typed folder part, separator included, is put
    // back in front.
    const std::string folder = pattern.substr(0, pattern.size() - FileNamePart(pattern).size());
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(WideFromUtf8(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            found.push_back(folder + Utf8FromWide(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // The order of a folder's listing depends on the file system; a batch goes by name.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiW(WideFromUtf8(a).c_str(), WideFromUtf8(b).c_str()) < 0;
    });
    return found;
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& typed) {
    std::vector<std::string> sources;
    for (const std::string& source : typed) {
        const std::vector<std::string> found =
            HasWildcard(source) ? Matches(source) : std::vector<std::string>();
        // A pattern without a match stays in the list, so that the failure is reported under the
        // name typed.
        if (found.empty())
            sources.push_back(source);
        else
            sources.insert(sources.end(), found.begin(), found.end());
    }
    return sources;
}

std::string FileKey(const std::string& path) {
    FileIdentity id;
    if (IdentityOf(WideFromUtf8(path), &id))
        return "file:" + std::to_string(id.volume) + ":" + std::to_string(id.indexHigh) + ":" +
               std::to_string(id.indexLow);
    std::string full = FullPath(path);
    // Only ASCII letters are folded; the bytes of other UTF-8 characters lie outside A to Z and
    // pass unchanged. The "file:" and "path:" prefixes keep the two sorts of key from ever being
    // equal.
    for (char& c : full)
        c = c == '/' ? '\\' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return "path:" + full;
}

bool BinkNameFor(const std::string& source, std::string* ansi) {
    const std::wstring wide = WideFromUtf8(source);
    if (AnsiForm(wide, ansi)) return true;
    // The system knows a short name only for an existing file, so a missing one ends here with
    // false.
    const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return false;
    std::wstring shortName(n, L'\0');
    const DWORD got = GetShortPathNameW(wide.c_str(), &shortName[0], n);
    if (got == 0 || got >= n) return false;
    shortName.resize(got);
    return AnsiForm(shortName, ansi);
}

std::vector<std::string> UniqueSources(const std::vector<std::string>& given) {
    std::vector<std::string> keys;
    std::vector<std::string> unique;
    for (const std::string& source : ExpandWildcards(given)) {
        const std::string key = FileKey(source);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        unique.push_back(source);
    }
    return unique;
}
