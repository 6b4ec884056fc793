// dragsource X Y FILE...: shows a 120x80 window at (X, Y); pressing the left button on it starts
// DoDragDrop with the files as CF_HDROP (copy, move and link offered). Prints "ready hwnd=H" when
// the window is up, and "drop hr=R effect=E" after each drag; ends with the window's close or after
// the first drag when the environment holds DRAGSOURCE_ONCE.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../tests/support/DropFileList.h"

static std::vector<std::string> files;
static bool once;

// The single static instance outlives the drags, so AddRef and Release keep no count and answer a
// constant 1; nothing is deleted through them.
class FileData : public IDataObject {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *object = static_cast<IDataObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // Each request gets its own allocation. With pUnkForRelease null the receiver owns the
        // block and frees it through ReleaseStgMedium, so a list shared between calls would be
        // gone for the next caller.
        HGLOBAL memory = MakeDropFileList(files);
        if (!memory) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        // tymed is a bit mask: a target that accepts TYMED_HGLOBAL | TYMED_ISTREAM passes, one
        // that takes a stream alone gets DV_E_FORMATETC.
        return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // COM wants ptd cleared even when the call is not implemented.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        // Just the readable direction is listed, matching SetData, which takes nothing.
        if (direction != DATADIR_GET) return E_NOTIMPL;
        static FORMATETC list[] = {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        return SHCreateStdEnumFmtEtc(1, list, formats);
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

class Source : public IDropSource {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *object = static_cast<IDropSource*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keyState) override {
        // Escape wins over the button state. Otherwise the drag lasts while the left button is
        // down, and letting it go is the drop.
        if (escape) return DRAGDROP_S_CANCEL;
        return (keyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

static FileData data;
static Source source;

static LRESULT CALLBACK SourceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        DWORD effect = DROPEFFECT_NONE;
        // DoDragDrop runs its own message loop and returns when the drag is over, so the result
        // line follows the whole gesture. A drop gives hr=0x00040100, a cancel 0x00040101; both
        // are success codes.
        HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
        printf("drop hr=0x%08lx effect=%lu\n", (unsigned long)hr, (unsigned long)effect);
        // A piped stdout is block buffered; without the flush a reader waiting for this line could
        // be left waiting until exit.
        fflush(stdout);
        // Destroying the window sends WM_DESTROY, whose quit message ends the loop in main.
        if (once) DestroyWindow(window);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: dragsource X Y FILE...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i)
        files.push_back(argv[i]);
    once = getenv("DRAGSOURCE_ONCE") != nullptr;
    // DoDragDrop needs OLE set up on the calling thread, which is this one, as SourceProc is
    // dispatched from the loop below.
    if (FAILED(OleInitialize(nullptr))) return 1;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SourceProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    windowClass.lpszClassName = "DragSource";
    RegisterClassA(&windowClass);
    // A popup without border or caption is client area throughout, so a press anywhere in the
    // 120x80 pixels arrives as WM_LBUTTONDOWN.
    HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "DragSource", "dragsource",
                                  WS_POPUP | WS_VISIBLE, atoi(argv[1]), atoi(argv[2]), 120, 80, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    printf("ready hwnd=%lu\n", (unsigned long)(ULONG_PTR)window);
    fflush(stdout);
    MSG message;
    // GetMessageA gives 0 for WM_QUIT and -1 on error; the comparison ends the loop on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    OleUninitialize();
    return 0;
}
