#include "shell/DropTarget.h"

#include <shellapi.h>

#include <string>

#include "panel/FileChooser.h"
#include "playback/MoviePlayer.h"
#include "shell/ShellLogic.h"
#include "shell/UiState.h"

MovieDropTarget movieDropTarget;

static FORMATETC FileListFormat() {
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return format;
}

// The dropped files: their count, and the first one's path when first is given.
static UINT DroppedFiles(IDataObject* data, std::string* first) {
    if (!data) return 0;
    FORMATETC format = FileListFormat();
    STGMEDIUM medium = {};
    if (FAILED(data->GetData(&format, &medium))) return 0;
    UINT count = 0;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        HDROP files = (HDROP)medium.hGlobal;
        count = DragQueryFileA(files, 0xFFFFFFFF, nullptr, 0);
        UINT length = count ? DragQueryFileA(files, 0, nullptr, 0) : 0;
        // Wine counts an empty list (a lone terminator) as one file with an empty name.
        if (length == 0) count = 0;
        if (count && first) {
            first->assign(length + 1, '\0');
            DragQueryFileA(files, 0, &(*first)[0], length + 1);
            first->resize(length);
        }
    }
    ReleaseStgMedium(&medium);
    return count;
}

STDMETHODIMP MovieDropTarget::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP MovieDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    draggedFiles = DroppedFiles(data, nullptr);
    *effect = DropEffectFor(draggedFiles, uiActivity.modalUiOpen, *effect);
    return S_OK;
}

// Asked again at every move: a modal dialog may have opened since the drag entered.
STDMETHODIMP MovieDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    *effect = DropEffectFor(draggedFiles, uiActivity.modalUiOpen, *effect);
    return S_OK;
}

STDMETHODIMP MovieDropTarget::DragLeave() {
    draggedFiles = 0;
    return S_OK;
}

STDMETHODIMP MovieDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    std::string path;
    UINT count = DroppedFiles(data, &path);
    draggedFiles = 0;
    *effect = DropEffectFor(count, uiActivity.modalUiOpen, *effect);
    if (*effect == DropNone) return S_OK;
    NoteActivity();
    // The path a chosen file takes: a file that is no movie is a failed open, as from the chooser.
    OpenMovieIntoWindow(path.c_str(), PlayerWindow);
    NoteActivity();
    return S_OK;
}

void RegisterMovieDropTargets(HWND main, HWND panel) {
    RegisterDragDrop(main, &movieDropTarget);
    if (panel) RegisterDragDrop(panel, &movieDropTarget);
}

void RevokeMovieDropTargets(HWND main, HWND panel) {
    // A window already destroyed answers with an error, which changes nothing at the end.
    RevokeDragDrop(main);
    if (panel) RevokeDragDrop(panel);
}
