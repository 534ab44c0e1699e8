// zyk as a screensaver hack: the intro drawn into an X window that another
// program made (the screensaver daemon's) or into the root window, through
// Xlib alone. SDL would select keys and buttons on a window it adopts, and
// those belong to the daemon, which unlocks the screen on them; here only
// the window's size, mapping and exposure are asked for. The run paces
// itself as the window display's does and goes on until a signal ends the
// process.
#include "platform/displays/displays.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/displays/key_press.h"
#include "platform/displays/sharp_scaling.h"
#include "platform/displays/x_monitor_rate.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"
#include "platform/emulated/screen_picture.h"
#include "platform/os/local_clock.h"
#include "platform/live_run/refresh_choice.h"
#include "platform/live_run/retrace_pacer.h"
#include "platform/live_run/run_stats.h"

namespace host {
namespace {

// After this long on the screen a run gives way to a new one, which draws
// its own tint and message from the clock: a screen blanked for an hour
// does not show one colour all that time.
constexpr double kSecondsARun = 5 * 60;

// The daemon ends a hack with SIGTERM (a person at a terminal with Ctrl+C):
// nothing is left to give back, so the process ends there and then.
void EndQuietly(int) { _exit(0); }

void EndOnSignals() {
    struct sigaction action = {};
    action.sa_handler = EndQuietly;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// X errors arrive out of line; the calls that may fail look here after a
// round trip.
int last_x_error = 0;
int NoteXError(Display*, XErrorEvent* event) {
    last_x_error = event->error_code;
    return 0;
}

int LostTheDisplay(Display*) {
    static const char kLost[] = "zyk: lost the connection to the X display\n";
    const ssize_t written = write(2, kLost, sizeof kLost - 1);
    (void)written;
    _exit(1);
}

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// The picture in the window: the 4:3 rectangle scaled sharp into an image
// in the window's own pixel layout (shared memory where the server has it),
// black bars around it.
class SaverWindow {
public:
    SaverWindow() = default;
    ~SaverWindow() { Close(); }
    // It owns the X display connection: a copy would close it twice.
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    bool Open(unsigned long id, std::string* reason) {
        const char* name = std::getenv("DISPLAY");
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return Fail(std::string("cannot open the X display ") + (name && *name ? name : "(DISPLAY is not set)"),
                        reason);
        XSetErrorHandler(NoteXError);
        XSetIOErrorHandler(LostTheDisplay);
        window_ = id ? Window(id) : DefaultRootWindow(display_);
        XWindowAttributes attributes;
        last_x_error = 0;
        if (!XGetWindowAttributes(display_, window_, &attributes) || last_x_error)
            return Fail("there is no window " + Hex(id) + " on the X display", reason);
        // Drawing in one only earns X errors, and nothing shows.
        if (attributes.c_class == InputOnly)
            return Fail("window " + Hex(window_) + " is input-only: nothing can be drawn in it", reason);
        XVisualInfo wanted = {};
        wanted.visualid = XVisualIDFromVisual(attributes.visual);
        int count = 0;
        XVisualInfo* info = XGetVisualInfo(display_, VisualIDMask, &wanted, &count);
        if (!info || count < 1 || info->c_class != TrueColor) {
            if (info) XFree(info);
            return Fail("window " + Hex(window_) + " has no true-colour visual to draw in", reason);
        }
        visual_ = *info;
        XFree(info);
        root_ = attributes.root;
        width_ = attributes.width;
        height_ = attributes.height;
        viewable_ = attributes.map_state == IsViewable;
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc_, 0);  // black, in a true-colour visual
        // Size, mapping, destruction and exposure; no key, button or pointer.
        XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
        WatchXMonitors(display_);  // a mode change, for the pace
        shm_possible_ = XShmQueryExtension(display_);
        XSync(display_, False);
        return true;
    }

    // Handles what the server has sent. False once the window is gone.
    bool Pump() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (TakeXMonitorChange(display_, &event)) monitor_changed_ = true;
            if (event.xany.window != window_) continue;
            switch (event.type) {
            case ConfigureNotify:  // a new size, or a move that may bring another part into view
                width_ = event.xconfigure.width;
                height_ = event.xconfigure.height;
                whole_ = true;
                break;
            case Expose: whole_ = true; break;
            case MapNotify:
                viewable_ = true;
                whole_ = true;
                break;
            case UnmapNotify: viewable_ = false; break;
            case DestroyNotify: return false;
            default: break;
            }
        }
        return last_x_error != BadWindow && last_x_error != BadDrawable;
    }

    bool viewable() const { return viewable_; }

    // The refresh of the monitor under the window's middle, as RandR has
    // its mode; 0/1 when the server does not say.
    RefreshRate DisplayRate() { return XMonitorRate(display_, window_); }
    // True once after a monitor's mode may have changed, for another look
    // at DisplayRate.
    bool TakeMonitorChange() {
        const bool changed = monitor_changed_;
        monitor_changed_ = false;
        return changed;
    }

    void Draw(const IndexedPicture& picture) {
        ToArgb(picture, &argb_);
        const Rectangle rect = FourThirdsRect(width_, height_);
        if (rect.w <= 0 || rect.h <= 0) return;
        if (whole_) visible_ = VisiblePart();
        scaler_.Prepare(picture.width, picture.height, rect.w, rect.h);
        scaler_.Clip({visible_.x - rect.x, visible_.y - rect.y, visible_.w, visible_.h});
        const Rectangle part = scaler_.part();
        if (part.w <= 0 || part.h <= 0) {
            if (whole_) FillBars(rect);
            whole_ = false;
            return;
        }
        if (!image_ || part.w != image_->width || part.h != image_->height) {
            if (!MakeImage(part.w, part.h)) return;
            whole_ = true;
        }
        if (whole_) scaler_.Forget();
        std::vector<SharpScaler::Rows> rows;
        if (direct_) {
            rows = scaler_.Scale(argb_.data(), reinterpret_cast<uint8_t*>(image_->data), image_->bytes_per_line);
        } else {
            scaled_.resize(size_t(part.w) * size_t(part.h));
            rows = scaler_.Scale(argb_.data(), reinterpret_cast<uint8_t*>(scaled_.data()), part.w * 4);
            for (const SharpScaler::Rows& run : rows) Convert(run, part);
        }
        if (whole_) {
            FillBars(rect);
            rows = {{part.y, part.y + part.h}};
            whole_ = false;
        }
        for (const SharpScaler::Rows& run : rows) Put(rect, part, run);
        // The image is written again next frame: the server must be done with it.
        XSync(display_, False);
    }

    void Close() {
        DropImage();
        if (gc_) XFreeGC(display_, gc_);
        gc_ = nullptr;
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    bool Fail(const std::string& why, std::string* reason) {
        *reason = why;
        Close();
        return false;
    }

    // 0xAARRGGBB straight from the scaler, when the window's pixels are just that.
    bool ArgbLayout(const XImage* image) const {
        const uint32_t one = 1;
        const bool little = *reinterpret_cast<const uint8_t*>(&one) == 1;
        return image->bits_per_pixel == 32 && visual_.red_mask == 0xFF0000 && visual_.green_mask == 0xFF00 &&
               visual_.blue_mask == 0xFF && (image->byte_order == LSBFirst) == little;
    }

    bool MakeImage(int w, int h) {
        DropImage();
        if (shm_possible_) {
            image_ = XShmCreateImage(display_, visual_.visual, unsigned(visual_.depth), ZPixmap, nullptr, &shm_,
                                     unsigned(w), unsigned(h));
            if (image_) {
                shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
                shm_.shmaddr = shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0)) : nullptr;
                if (shm_.shmaddr == reinterpret_cast<char*>(-1)) shm_.shmaddr = nullptr;
                image_->data = shm_.shmaddr;
                shm_.readOnly = False;
                last_x_error = 0;
                const bool attached =
                    shm_.shmaddr && XShmAttach(display_, &shm_) && (XSync(display_, False), true) && !last_x_error;
                // Gone once both sides have let go, whatever ends the process.
                if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
                if (attached) {
                    shared_ = true;
                    direct_ = ArgbLayout(image_);
                    return true;
                }
                // A display elsewhere on the network shares no memory with us.
                if (shm_.shmaddr) shmdt(shm_.shmaddr);
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
                shm_possible_ = false;
            }
        }
        image_ = XCreateImage(display_, visual_.visual, unsigned(visual_.depth), ZPixmap, 0, nullptr, unsigned(w),
                              unsigned(h), 32, 0);
        if (!image_) return false;
        image_->data = static_cast<char*>(std::calloc(size_t(image_->bytes_per_line), size_t(h)));
        if (!image_->data) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
        direct_ = ArgbLayout(image_);
        return true;
    }

    void DropImage() {
        if (!image_) return;
        if (shared_) {
            XShmDetach(display_, &shm_);
            XSync(display_, False);
            shmdt(shm_.shmaddr);
            image_->data = nullptr;
        }
        XDestroyImage(image_);  // frees the plain image's pixels too
        image_ = nullptr;
        shared_ = false;
    }

    // Scaled rows into any other true-colour layout (16 bits, other masks).
    void Convert(const SharpScaler::Rows& run, const Rectangle& part) {
        for (int y = run.first - part.y; y < run.end - part.y; ++y)
            for (int x = 0; x < part.w; ++x) {
                const uint32_t argb = scaled_[size_t(y) * size_t(part.w) + size_t(x)];
                XPutPixel(image_, x, y,
                          Channel(argb >> 16 & 0xFF, visual_.red_mask) | Channel(argb >> 8 & 0xFF, visual_.green_mask) |
                              Channel(argb & 0xFF, visual_.blue_mask));
            }
    }

    // An 8-bit level placed in a channel's mask, its top bits kept.
    static unsigned long Channel(uint32_t level, unsigned long mask) {
        if (!mask) return 0;
        int shift = 0, bits = 0;
        while (!(mask >> shift & 1)) ++shift;
        while (mask >> (shift + bits) & 1) ++bits;
        const unsigned long value = bits >= 8 ? level << (bits - 8) : level >> (8 - bits);
        return value << shift & mask;
    }

    void FillBars(const Rectangle& rect) {
        const XRectangle bars[] = {
            {0, 0, static_cast<unsigned short>(width_), static_cast<unsigned short>(rect.y)},
            {0, static_cast<short>(rect.y + rect.h), static_cast<unsigned short>(width_),
             static_cast<unsigned short>(height_ - rect.y - rect.h)},
            {0, static_cast<short>(rect.y), static_cast<unsigned short>(rect.x), static_cast<unsigned short>(rect.h)},
            {static_cast<short>(rect.x + rect.w), static_cast<short>(rect.y),
             static_cast<unsigned short>(width_ - rect.x - rect.w), static_cast<unsigned short>(rect.h)},
        };
        XFillRectangles(display_, window_, gc_, const_cast<XRectangle*>(bars), 4);
    }

    // Output rows of the 4:3 rectangle, across the part of it drawn.
    void Put(const Rectangle& rect, const Rectangle& part, const SharpScaler::Rows& run) {
        const unsigned rows = unsigned(run.end - run.first);
        const int from = run.first - part.y, x = rect.x + part.x, y = rect.y + run.first;
        if (shared_)
            XShmPutImage(display_, window_, gc_, image_, 0, from, x, y, unsigned(part.w), rows, False);
        else
            XPutImage(display_, window_, gc_, image_, 0, from, x, y, unsigned(part.w), rows);
    }

    // The part of the window that lies on its screen: all of it, unless it
    // is larger than the screen or hangs off its edge. Only that part can
    // be seen, so only that part is drawn, and its cost is a screenful's.
    Rectangle VisiblePart() const {
        const Rectangle all = {0, 0, width_, height_};
        XWindowAttributes screen;
        int x = 0, y = 0;
        Window child;
        if (window_ == root_ || !XGetWindowAttributes(display_, root_, &screen) ||
            !XTranslateCoordinates(display_, window_, root_, 0, 0, &x, &y, &child))
            return all;
        return Intersection(all, {-x, -y, screen.width, screen.height});
    }

    Display* display_ = nullptr;
    Window window_ = 0, root_ = 0;
    GC gc_ = nullptr;
    XVisualInfo visual_ = {};
    int width_ = 0, height_ = 0;
    Rectangle visible_ = {0, 0, 0, 0};
    bool viewable_ = false, whole_ = true, monitor_changed_ = false;
    bool shm_possible_ = false, shared_ = false, direct_ = false;
    XShmSegmentInfo shm_ = {};
    XImage* image_ = nullptr;
    SharpScaler scaler_;
    std::vector<uint32_t> argb_, scaled_;
};

// How long opening the window may take. A display server that has taken
// the connection and never answers (a stopped server, a stalled ssh -X
// link) would otherwise hold zyk for ever, as it would the window's.
constexpr auto kOpenWait = std::chrono::seconds(5);

// A window given up on: its thread is stuck in the display server, and
// the process's end takes both.
SaverWindow* given_up = nullptr;

// Opens the window on a thread of its own, waiting at most kOpenWait.
std::unique_ptr<SaverWindow> OpenInTime(unsigned long id, std::string* reason) {
    struct Opening {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false, opened = false;
        std::string reason;
    };
    auto window = std::make_unique<SaverWindow>();
    auto opening = std::make_shared<Opening>();
    std::thread([opening, window = window.get(), id] {
        std::string why;
        const bool opened = window->Open(id, &why);
        std::lock_guard<std::mutex> lock(opening->mutex);
        opening->done = true;
        opening->opened = opened;
        opening->reason = why;
        opening->finished.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(opening->mutex);
    if (!opening->finished.wait_for(lock, kOpenWait, [&] { return opening->done; })) {
        given_up = window.release();
        const char* name = std::getenv("DISPLAY");
        *reason = std::string("the X display ") + (name ? name : "") + " has not answered within " +
                  std::to_string(std::chrono::seconds(kOpenWait).count()) + " s";
        return nullptr;
    }
    if (!opening->opened) {
        *reason = opening->reason;
        return nullptr;
    }
    return window;
}

}  // namespace

bool RunAsScreensaver(RefreshChoice refresh, unsigned long window_id, std::string* reason) {
    EndOnSignals();
    const std::unique_ptr<SaverWindow> opened = OpenInTime(window_id, reason);
    if (!opened) return false;
    SaverWindow& window = *opened;
    // Without the display's vertical blank to wait on, its rate is kept by
    // the clock: even steps, if not in phase with the screen.
    Pace pace;
    auto choose_pace = [&]() {
        const RefreshRate display = window.DisplayRate();
        pace = ChoosePace(refresh, display);
        LogPace(pace.rate, 0, BelievableDisplayRate(display) ? display : RefreshRate{0, 1});
    };
    choose_pace();
    if (pace.display_unknown) SayDisplayRateUnknown();
    bool gone = false;
    while (!gone) {
        Machine& pc = Pc();
        RetracePacer pacer;
        uint64_t shown = 0;
        bool ending = false;
        // Keys are the daemon's: the only keystroke is the one that ends a
        // run for the next, or that ends the last when the window has gone.
        auto end_run = [&]() {
            if (!ending) QueueKeystroke();
            ending = true;
        };
        RunHooks hooks;
        hooks.on_event = [&](Event event) {
            if (event != Event::kRetrace || ending) return;
            pacer.WaitFor(pc.retraces);
            if (!window.Pump()) {
                gone = true;
                return end_run();
            }
            // A new mode's pace from the next frame on.
            if (window.TakeMonitorChange()) {
                choose_pace();
                SetRefresh(pace.rate);
            }
            if (!window.viewable()) return;
            window.Draw(CaptureScreen());
            if (++shown >= kSecondsARun * pc.refresh.Hz()) end_run();
        };
        hooks.on_wait_for_key = end_run;
        ProgramRun run(LocalTimeOfDay(), std::move(hooks));
        SetRefresh(pace.rate);
        pacer.Start();
        run.Run();
    }
    return true;
}

}  // namespace host
