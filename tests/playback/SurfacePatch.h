// Puts a copied vtable on a live DirectDraw surface so a test can make it report loss or refuse a
// lock, and see Restore being called; every other method stays the real one.
#pragma once

#include <windows.h>
#include <ddraw.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called for each patched event with a line such as "back Restore".
extern void (*surfacePatchLog)(const char* line);

// lostReports: how many IsLost calls answer DDERR_SURFACELOST; failLocks: Lock answers
// DDERR_SURFACEBUSY; restoreUnpatches: the first Restore puts the real vtable back (a patched
// surface cannot be the source of a Blt).
void PatchSurface(IDirectDrawSurface7* surface, const char* name, int lostReports, int failLocks,
                  int restoreUnpatches);
void UnpatchSurfaces(void);

#ifdef __cplusplus
}
#endif
