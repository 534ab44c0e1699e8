/*
 * Turns the window's middle into a point on the root window, finds the first CRTC whose rectangle
 * holds it and works out the refresh from that CRTC's mode. Each exported function queries RandR
 * itself, so none needs another to have run first. The events TakeXMonitorChange recognises are
 * those WatchXMonitors selects.
 */
#include "platform/displays/x_monitor_rate.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace host {
namespace {

RefreshRate RateOf(const XRRModeInfo& mode) {
    // An interlaced mode shows two fields a frame; a double-scanned one
    // draws each line twice.
    const uint64_t fields = mode.modeFlags & RR_Interlace ? 2 : 1;
    const uint64_t scans = mode.modeFlags & RR_DoubleScan ? 2 : 1;
    // Widened to 64 bits before multiplying. An interlaced mode of 74250000 Hz with totals 2200 by
    // 1125 passes 148500000, 2200 and 1125, which is 60 fields a second.
    return RateOfMode(uint64_t(mode.dotClock) * fields, mode.hTotal, uint64_t(mode.vTotal) * scans);
}

// The mode of the CRTC that shows root point x, y.
RefreshRate RateAt(Display* display, XRRScreenResources* resources, int x, int y) {
    for (int c = 0; c < resources->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
        if (!crtc) continue;
        // Right and bottom edges are exclusive: with 1920-wide monitors at 0 and 1920, x = 1920
        // lies only in the second.
        const bool under = crtc->mode != 0 && x >= crtc->x && x < crtc->x + int(crtc->width) && y >= crtc->y &&
                           y < crtc->y + int(crtc->height);
        // Copied out because crtc is freed before the mode list is searched.
        const RRMode id = crtc->mode;
        XRRFreeCrtcInfo(crtc);
        if (!under) continue;
        for (int m = 0; m < resources->nmode; ++m)
            if (resources->modes[m].id == id) return RateOf(resources->modes[m]);
    }
    return {0, 1};
}

}  // namespace

RefreshRate XMonitorRate(Display* display, unsigned long window) {
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return {0, 1};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return {0, 1};
    const Window root = attributes.root;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, root, attributes.width / 2, attributes.height / 2, &x, &y, &child))
        return {0, 1};
    // The Current variant takes the configuration the server already holds, without a slow probe
    // of the outputs.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return {0, 1};
    const RefreshRate rate = RateAt(display, resources, x, y);
    XRRFreeScreenResources(resources);
    return rate;
}

bool WatchXMonitors(Display* display) {
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return false;
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return true;
}

bool TakeXMonitorChange(Display* display, XEvent* event) {
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return false;
    // The server assigns RandR's event base at run time; CRTC and output changes both arrive as
    // RRNotify.
    if (event->type != event_base + RRScreenChangeNotify && event->type != event_base + RRNotify) return false;
    XRRUpdateConfiguration(event);  // Xlib's idea of the screen's size
    return true;
}

}  // namespace host
