#pragma once
// What a conversion run asks of the view that starts it: to show a frame, and whether
// to go on. The run counts its frames itself; the view answers with its picture, its
// strip, its stopwatch, the pause and the stop. A test answers with a stand-in.
#include "app/TALVERNDoc.h"
#include "platform/win32/Win32Types.h"

// The frame a host shows: its rows on screen (deinterlaced or as read, valid until the
// next frame is shown) and the header they follow.
struct ShownFrame {
    const BYTE* bits = nullptr;
    BITMAPINFOHEADER header{};
};

// What the frames of a pass are made of, fixed while the pass runs: the source frame's
// header, the output size and the source pixels taken for it.
struct PassGeometry {
    BITMAPINFOHEADER source{};
    BITMAPINFOHEADER output{};
    RECT clip{};
    // The output is the source frame unchanged (size and clip).
    bool Plain() const {
        return source.biHeight == output.biHeight && source.biWidth == output.biWidth &&
               clip.top == 0 && clip.left == 0 && clip.right == source.biWidth &&
               clip.bottom == source.biHeight;
    }
};

// Every call comes from the UI thread.
class IConversionRunHost {
public:
    virtual ~IConversionRunHost() = default;
    // A pass begins: the clip and size its frames keep until it ends.
    virtual PassGeometry PassBegins() = 0;
    // Shows frame, which becomes the current frame; 0 or an error code, with *shown
    // filled when the frame is on screen.
    virtual int ShowRunFrame(int frame, ShownFrame* shown) = 0;
    // One round of the message pump; the user's Play, Pause or Stop as it stands then.
    virtual PlayState PumpRun() = 0;
    // The pass's clock starts from zero; it is held while the run waits between frames.
    virtual void ClockStarts() = 0;
    virtual void ClockHeld(bool held) = 0;
};
