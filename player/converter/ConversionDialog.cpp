#include "converter/ConversionDialog.h"

#include <commctrl.h>
#include <string.h>
#include "converter/AviWriter.h"
#include "converter/ConversionWorker.h"
#include "converter/ConverterLogic.h"
#include "converter/TargetFile.h"
#include "panel/FileChooser.h"
#include "panel/FileNames.h"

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

static void StopTimer(HWND dialog) {
    KillTimer(dialog, progressTimer);
}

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
    conversionJob.sourcePath = source;
    conversionJob.targetPath = WidePath(target);
    StopTimer(dialog);

    AVICOMPRESSOPTIONS options;
    if (!ChooseVideoCompressor(dialog, &options)) return;
    conversionJob.videoOptions = options;
    conversionJob.result.store(static_cast<int32_t>(ConversionResult::None));
    if (!conversionWorker.Start(conversionJob)) return;

    conversionRunning = true;
    EnableWindow(GetDlgItem(dialog, StartButton), FALSE);
    progressTimer = SetTimer(dialog, 1, 50, nullptr);
    EnableWindow(GetDlgItem(dialog, StopButton), TRUE);
}

static void StopConversion(HWND dialog) {
    if (!conversionRunning) return;
    conversionRunning = false;
    conversionWorker.Stop();
    StopTimer(dialog);
    ResetButtons(dialog);
}

static void ShowFailure(HWND dialog, int32_t result) {
    if (result == static_cast<int32_t>(ConversionResult::SourceOpenFailed))
        ShowMessage(dialog, "Ошибка открытия файла!", MB_ICONERROR);
    else if (result == static_cast<int32_t>(ConversionResult::TargetWriteFailed) ||
             result == static_cast<int32_t>(ConversionResult::TargetBusy))
        ShowMessage(dialog, "Ошибка открытия потока!", MB_ICONERROR);
    else if (result == static_cast<int32_t>(ConversionResult::TargetIsSource))
        ShowMessage(dialog, "Avi файл совпадает с bik файлом!", MB_ICONERROR);
    else if (result == static_cast<int32_t>(ConversionResult::SourceReadFailed))
        ShowMessage(dialog, "Ошибка чтения bik файла!", MB_ICONERROR);
    else if (result == static_cast<int32_t>(ConversionResult::TargetTooLarge))
        ShowMessage(dialog, "Превышен предельный размер avi файла!", MB_ICONERROR);
}

static void WatchConversion(HWND dialog) {
    if (!conversionRunning) return;
    const int32_t percent = progressPercent.load();
    SendDlgItemMessageA(dialog, ProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    const int32_t result = conversionJob.result.load();
    if (result != 0) {
        // After a source failure the thread idles until the next Start or the dialog's closing;
        // after a write failure it ends by itself.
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
    return FALSE;
}
