// Texts are Windows-1251: this file is compiled with the CP1251 execution character set.
#include "shell/FrameSaver.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "PngEncoder.h"
#include "SequenceLogic.h"
#include "panel/FileChooser.h"
#include "playback/MoviePlayer.h"

static bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes, bool* existed) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    *existed = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool whole =
        WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
    whole = CloseHandle(file) && whole;
    // Never a half image under the name: what could not be written whole goes.
    if (!whole) DeleteFileA(path.c_str());
    return whole;
}

std::string SaveShownFrame() {
    HBINK movie = moviePlayer.Movie();
    uint32_t shown = moviePlayer.ShownFrame();
    std::vector<uint8_t> bgr;
    if (!movie || shown == 0 || !CurrentMovieName[0] || !moviePlayer.CopyShownFrame(bgr))
        return "Кадр не сохранён: нет кадра на экране";
    char pictures[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, pictures)))
        return "Кадр не сохранён: нет папки изображений";
    std::string folder = std::string(pictures) + "\\Lumerin";
    CreateDirectoryA(folder.c_str(), nullptr);
    // Named as LumerinConvert names the images of a sequence: the frame's index from 0.
    std::string path = folder + "\\" +
                       SequenceImageName(SequenceBaseName(CurrentMovieName), shown - 1,
                                         FrameNumberDigits(movie->frameCount), "png");
    std::vector<uint8_t> rgb, png;
    if (!EncodePng(bgr.data(), movie->width, movie->height, &rgb, &png))
        return "Кадр не сохранён: мало памяти";
    bool existed = false;
    if (!WriteNewFile(path, png, &existed))
        return (existed ? "Кадр не сохранён, файл уже есть: " : "Кадр не сохранён: ") + path;
    return "Кадр сохранён: " + path;
}
