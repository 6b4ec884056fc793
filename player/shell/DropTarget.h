// Movies dropped on the main window or the control panel: an OLE drop target registered on both.
#pragma once

#include <windows.h>
#include <ole2.h>

// Takes a list of dropped files (CF_HDROP) and opens the first exactly as a movie chosen in the
// open chooser is opened. Refuses drops while a modal piece of the player's UI is open.
class MovieDropTarget : public IDropTarget {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    // One instance that lives as long as the process: the counts do nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keyState, POINTL at, DWORD* effect) override;
    STDMETHODIMP DragOver(DWORD keyState, POINTL at, DWORD* effect) override;
    STDMETHODIMP DragLeave() override;
    STDMETHODIMP Drop(IDataObject* data, DWORD keyState, POINTL at, DWORD* effect) override;

  private:
    UINT draggedFiles = 0; // files in the drag that entered last
};

extern MovieDropTarget movieDropTarget;

// Registers the drop target on the main window and the panel (OLE must be initialised).
void RegisterMovieDropTargets(HWND main, HWND panel);
void RevokeMovieDropTargets(HWND main, HWND panel);
