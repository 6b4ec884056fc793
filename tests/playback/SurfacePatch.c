/*
 * Lets a test script how a live DirectDraw surface behaves, by pointing it at a private copy of
 * its method table. The replaced methods find the surface's slot, log their event, and then answer
 * themselves or forward to the original table. There are two slots, so at most two surfaces can be
 * patched at a time, each of them once. CINTERFACE has to come before the header to select the C
 * form of the interfaces, with a reachable lpVtbl.
 */
#define CINTERFACE
#include "SurfacePatch.h"

void (*surfacePatchLog)(const char* line);

typedef struct {
    IDirectDrawSurface7* surface;
    IDirectDrawSurface7Vtbl* original;
    IDirectDrawSurface7Vtbl patched;
    const char* name;
    int lostReports;
    int failLocks;
    int restoreUnpatches;
} Patch;

static Patch patches[2];

static Patch* PatchOf(IDirectDrawSurface7* surface) {
    for (int i = 0; i < 2; ++i)
        if (patches[i].surface == surface) return &patches[i];
    return NULL;
}

static void LogEvent(Patch* patch, const char* event) {
    /* The longest event, "Lock refused", leaves room for a name of up to 50 characters with the
       space and the terminator. */
    char line[64];
    wsprintfA(line, "%s %s", patch->name, event);
    if (surfacePatchLog) surfacePatchLog(line);
}

/* A null surface marks a free slot, so unpatching twice does no harm. */
static void Unpatch(Patch* patch) {
    if (patch->surface) patch->surface->lpVtbl = patch->original;
    patch->surface = NULL;
}

static HRESULT WINAPI PatchedIsLost(IDirectDrawSurface7* surface) {
    Patch* patch = PatchOf(surface);
    /* Counts down: with 1, the first call reports a loss and later ones get the real answer. */
    if (patch->lostReports > 0) {
        --patch->lostReports;
        LogEvent(patch, "IsLost lost");
        return DDERR_SURFACELOST;
    }
    return patch->original->IsLost(surface);
}

static HRESULT WINAPI PatchedRestore(IDirectDrawSurface7* surface) {
    Patch* patch = PatchOf(surface);
    /* Held in a local because the slot may be given up before the real Restore is called. */
    IDirectDrawSurface7Vtbl* original = patch->original;
    LogEvent(patch, "Restore");
    if (patch->restoreUnpatches) Unpatch(patch);
    return original->Restore(surface);
}

static HRESULT WINAPI PatchedLock(IDirectDrawSurface7* surface, RECT* rect, DDSURFACEDESC2* desc, DWORD flags,
                                  HANDLE event) {
    Patch* patch = PatchOf(surface);
    if (patch->failLocks) {
        LogEvent(patch, "Lock refused");
        return DDERR_SURFACEBUSY;
    }
    return patch->original->Lock(surface, rect, desc, flags, event);
}

void PatchSurface(IDirectDrawSurface7* surface, const char* name, int lostReports, int failLocks,
                  int restoreUnpatches) {
    Patch* patch = patches[0].surface ? &patches[1] : &patches[0];
    patch->surface = surface;
    patch->original = surface->lpVtbl;
    /* Copied whole, since other surfaces may share the original table and must not see the
       replacements. */
    patch->patched = *surface->lpVtbl;
    patch->patched.IsLost = PatchedIsLost;
    patch->patched.Restore = PatchedRestore;
    patch->patched.Lock = PatchedLock;
    patch->name = name;
    patch->lostReports = lostReports;
    patch->failLocks = failLocks;
    patch->restoreUnpatches = restoreUnpatches;
    surface->lpVtbl = &patch->patched;
}

void UnpatchSurfaces(void) {
    for (int i = 0; i < 2; ++i)
        Unpatch(&patches[i]);
}
