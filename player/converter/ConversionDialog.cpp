#include "converter/ConversionDialog.h"

#include <commctrl.h>
#include <string.h>
#include <string>
#include "AviLogic.h"
#include "OpenDmlSink.h"
#include "AviWriter.h"
#include "ConversionWorker.h"
#include "TargetFile.h"
#include "panel/FileChooser.h"
#include "panel/FileNames.h"

// The player's one conversion, kept for the whole run.
static ConversionJob conversionJob;
static ConversionWorker conversionWorker;
// Made for each Start; never destroyed at the process's end, when a killed thread may have
// left it half used.
static ChosenAviSink* conversionSink = nullptr;
static std::wstring conversionTarget;
// True while a conversion is being watched, which is not the same as a live thread: after a source
// failure this is false although the thread still waits for a stop request.
static bool conversionRunning = false;
static UINT_PTR progressTimer = 0;

enum {
    SourceButton = 1007,
    TargetButton = 1008,
    SourceBox = 1009,
    TargetBox = 1010,
    ProgressBar = 1012,
    StopButton = 1013,
    StartButton = 1014,
};

static void ShowMessage(HWND dialog, const char* text, UINT icon) {
    MessageBoxA(dialog, text, "", icon);
}

static void ResetButtons(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, StartButton), TRUE);
    EnableWindow(GetDlgItem(dialog, StopButton), FALSE);
}

// Also called when no timer runs; KillTimer then fails and its result is ignored.
static void StopTimer(HWND dialog) {
    KillTimer(dialog, progressTimer);
}

// A cancelled chooser leaves options untouched and a failed query leaves them zeroed, so they mean
// something only after true.
bool ChooseVideoCompressor(HWND owner, AVICOMPRESSOPTIONS* options) {
    COMPVARS choice;
    memset(&choice, 0, sizeof choice);
    choice.cbSize = sizeof choice;
    static_assert(sizeof(COMPVARS) == 64, "COMPVARS of the 32-bit interface");
    char title[] = "Выбор и настройка видеокодека";
    if (!ICCompressorChoose(owner, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, nullptr, nullptr, &choice,
                            title))
        return false;

    ICINFO info;
    memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    static_assert(sizeof(ICINFO) == 568, "ICINFO of the 32-bit interface");
    memset(options, 0, sizeof *options);
    // The queried info goes unused; the call just proves that the compressor answers. Once the
    // chooser has succeeded, both exits must free choice, which holds the compressor's handle.
    if (ICGetInfo(choice.hic, &info, sizeof info) == 0) {
        ICCompressorFree(&choice);
        return false;
    }

    *options = AviCompressOptions(
        CompressOptionsFromChoice(choice.fccHandler, choice.lKey, choice.lQ, choice.lDataRate));
    ICCompressorFree(&choice);
    return true;
}

static void InitDialog(HWND dialog) {
    // Shared: every opening shows the same icon, loaded once for the whole run.
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(108), IMAGE_ICON,
                                               0, 0, LR_DEFAULTCOLOR | LR_SHARED));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SetDlgItemTextA(dialog, SourceBox, CurrentMovieName);
}

static std::string BoxText(HWND dialog, int box) {
    char text[512];
    GetDlgItemTextA(dialog, box, text, sizeof text);
    return text;
}

// A chosen source suggests NAME.avi beside it while the target box is empty.
static void ChooseSource(HWND dialog) {
    FileChooser chooser;
    if (!chooser.ChooseOpen(dialog, bikFilter)) return;
    SetDlgItemTextA(dialog, SourceBox, chooser.ChosenPath().c_str());
    if (BoxText(dialog, TargetBox).empty())
        SetDlgItemTextA(dialog, TargetBox, SuggestedAviName(chooser.ChosenPath()).c_str());
}

// The chooser opens on the target named, or on the one the source suggests.
static void ChooseTarget(HWND dialog) {
    std::string initial = BoxText(dialog, TargetBox);
    if (initial.empty()) initial = SuggestedAviName(BoxText(dialog, SourceBox));
    FileChooser chooser;
    if (chooser.ChooseSave(dialog, aviFilter, "avi", initial.empty() ? nullptr : initial.c_str()))
        SetDlgItemTextA(dialog, TargetBox, chooser.ChosenPath().c_str());
}

// An existing folder, or a name that ends in a separator.
static bool NamesFolder(const std::wstring& path) {
    if (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static void StartConversion(HWND dialog) {
    if (conversionRunning) return;
    char source[512];
    char target[512];
    GetDlgItemTextA(dialog, SourceBox, source, sizeof source);
    if (source[0] == 0) {
        ShowMessage(dialog, "Отсутствует имя bik файла!", MB_ICONERROR);
        return;
    }
    GetDlgItemTextA(dialog, TargetBox, target, sizeof target);
    if (target[0] == 0) {
        ShowMessage(dialog, "Отсутствует имя avi файла!", MB_ICONERROR);
        return;
    }
    // A folder is no file to write: refused before anything is chosen or converted.
    const std::wstring targetPath = WidePath(target);
    if (NamesFolder(targetPath)) {
        ShowMessage(dialog, "Avi файл является папкой!", MB_ICONERROR);
        return;
    }
    StopTimer(dialog);

    AVICOMPRESSOPTIONS options;
    if (!ChooseVideoCompressor(dialog, &options)) return;
    // The sink of the conversion before is in use until its thread has ended.
    conversionWorker.Stop();
    // A file without frames (stopped before the first) still takes the target's name. A movie
    // past the AVI file interface's limit is written as AVI 2.0.
    delete conversionSink;
    conversionSink = new ChosenAviSink(targetPath, options, true);
    conversionTarget = targetPath;
    conversionJob.sourcePath = source;
    conversionJob.sink = conversionSink;
    conversionJob.result.store(static_cast<int32_t>(ConversionResult::None));
    if (!conversionWorker.Start(conversionJob, ConvertForDialog)) return;

    conversionRunning = true;
    EnableWindow(GetDlgItem(dialog, StartButton), FALSE);
    progressTimer = SetTimer(dialog, 1, 50, nullptr);
    EnableWindow(GetDlgItem(dialog, StopButton), TRUE);
}

void ConvertForDialog(ConversionJob& job) {
    ConvertMovie(job);
    if (job.result.load() != static_cast<int32_t>(ConversionResult::SourceOpenFailed)) return;
    while (!job.stopRequested.load())
        Sleep(50);
}

static const char EarlierKept[] = "Прежний avi файл не изменён!";

static void StopConversion(HWND dialog) {
    if (!conversionRunning) return;
    conversionRunning = false;
    conversionWorker.Stop();
    StopTimer(dialog);
    ResetButtons(dialog);
    // Without an earlier file the frames converted so far are the target, as the bar shows.
    if (conversionJob.outcome.earlierKept)
        ShowMessage(dialog, (std::string("Конвертация остановлена. ") + EarlierKept).c_str(),
                    MB_ICONINFORMATION);
}

// Where the converted file stayed when it could not take the target's name, and its frames.
static std::string ConvertedFileText(const SinkReport& outcome) {
    const std::wstring wide = TemporaryPathFor(conversionTarget);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string path(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &path[0], bytes, nullptr, nullptr);
    path.resize(strlen(path.c_str()));
    static const char* const Forms[] = {"кадр", "кадра", "кадров"};
    return "Конвертированный файл: " + path + " (" + std::to_string(outcome.framesKept) + " " +
           Forms[RussianCountForm(outcome.framesKept)] + ")";
}

static void ShowFailure(HWND dialog, int32_t result) {
    const SinkReport& outcome = conversionJob.outcome;
    std::string text;
    if (result == static_cast<int32_t>(ConversionResult::SourceOpenFailed))
        text = "Ошибка открытия файла!";
    else if (result == static_cast<int32_t>(ConversionResult::TargetWriteFailed) ||
             result == static_cast<int32_t>(ConversionResult::TargetBusy))
        text = "Ошибка открытия потока!";
    else if (result == static_cast<int32_t>(ConversionResult::TargetIsSource))
        text = "Avi файл совпадает с bik файлом!";
    else if (result == static_cast<int32_t>(ConversionResult::SourceReadFailed))
        text = "Ошибка чтения bik файла!";
    else if (result == static_cast<int32_t>(ConversionResult::TargetTooLarge))
        text = "Превышен предельный размер avi файла!";
    else
        return;
    // What is on disk now, after the cause.
    if (outcome.earlierKept)
        text += std::string(" ") + EarlierKept;
    else if (outcome.failure == SinkFailure::Replace)
        text += " " + ConvertedFileText(outcome);
    ShowMessage(dialog, text.c_str(), MB_ICONERROR);
}

static void WatchConversion(HWND dialog) {
    if (!conversionRunning) return;
    const int32_t percent = conversionJob.progressPercent.load();
    SendDlgItemMessageA(dialog, ProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    const int32_t result = conversionJob.result.load();
    if (result != 0) {
        // The thread has ended or ends by itself; the next Start or the closing waits for it.
        conversionRunning = false;
        StopTimer(dialog);
        ResetButtons(dialog);
        ShowFailure(dialog, result);
        return;
    }
    if (percent >= 100) {
        conversionRunning = false;
        StopTimer(dialog);
        // The file is complete only once the thread has closed it, and closing can still fail.
        conversionWorker.Stop();
        ResetButtons(dialog);
        const int32_t closedWith = conversionJob.result.load();
        if (closedWith != 0)
            ShowFailure(dialog, closedWith);
        else
            ShowMessage(dialog, "Успешно завершено!", MB_ICONINFORMATION);
    }
}

static void CloseDialog(HWND dialog) {
    conversionRunning = false;
    // Called even when nothing is being watched, since a thread idling after a source failure ends
    // only on a stop request.
    conversionWorker.Stop();
    StopTimer(dialog);
    ResetButtons(dialog);
    EndDialog(dialog, 0);
}

INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case SourceButton:
            ChooseSource(dialog);
            break;
        case TargetButton:
            ChooseTarget(dialog);
            break;
        case StartButton:
            StartConversion(dialog);
            break;
        case StopButton:
            StopConversion(dialog);
            break;
        }
        break;
    case WM_TIMER:
        WatchConversion(dialog);
        break;
    case WM_CLOSE:
        CloseDialog(dialog);
        break;
    }
    // FALSE leaves the message to the dialog manager's default handling.
    return FALSE;
}
