/*
 * Lists the system's Video for Windows compressors and matches typed codes against them.
 * InstalledCompressors asks the system anew on each call, and both the --codecs table and
 * FindCompressor build on its list. Uncompressed full frames are no entry of that list, so both
 * treat them separately.
 */
#include "Compressors.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <vfw.h>
#include "ConsoleOut.h"
#include "ConvertLogic.h"
#include "WideText.h"

static std::string Narrow(const WCHAR* text) {
    return Utf8FromWide(text);
}

std::vector<Compressor> InstalledCompressors() {
    std::vector<Compressor> list;
    ICINFO info;
    // The structure is cleared and its dwSize set again before each query; the first index that
    // ICInfo refuses ends the list.
    for (DWORD i = 0;
         memset(&info, 0, sizeof info), info.dwSize = sizeof info, ICInfo(ICTYPE_VIDEO, i, &info); i++) {
        Compressor c = {info.fccHandler, "", ""};
        HIC hic = ICOpen(ICTYPE_VIDEO, info.fccHandler, ICMODE_QUERY);
        // A compressor that cannot be opened or gives no details is still listed, with an empty
        // name and description.
        if (hic) {
            ICINFO details;
            memset(&details, 0, sizeof details);
            details.dwSize = sizeof details;
            if (ICGetInfo(hic, &details, sizeof details)) {
                c.name = Narrow(details.szName);
                c.description = Narrow(details.szDescription);
            }
            ICClose(hic);
        }
        list.push_back(c);
    }
    return list;
}

static std::string CompressorRow(const std::string& code, const std::string& name, const std::string& what) {
    char row[512];
    snprintf(row, sizeof row, "%-6s %-16s %s\n", code.c_str(), name.c_str(), what.c_str());
    return row;
}

int ListCompressors() {
    std::string text = CompressorRow("FOURCC", "NAME", "DESCRIPTION") +
                       CompressorRow("DIB", "full", "Full Frames (Uncompressed), the default");
    for (const Compressor& c : InstalledCompressors())
        text += CompressorRow(FourCcText(c.fccHandler), c.name, c.description);
    Write(stdOut, text);
    return ExitConverted;
}

bool FindCompressor(uint32_t typed, uint32_t* installed) {
    if (typed == FourCcFullFrames) {
        *installed = typed;
        return true;
    }
    for (const Compressor& c : InstalledCompressors()) {
        // Case is ignored, but the installed spelling is what is handed back: typed "CVID" finds
        // an installed "cvid" and yields the latter.
        if (SameFourCc(c.fccHandler, typed)) {
            *installed = c.fccHandler;
            return true;
        }
    }
    return false;
}
