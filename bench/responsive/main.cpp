// zoetrel_bench_responsive: how soon the real viewer shows its window and picture, and how long
// its UI thread takes to answer the window manager's ping while it plays huge GIFs.
//
// It starts the viewer with one file under an X server and watches it from outside, as a window
// manager would: the window's MapNotify on the root window, the picture's pixels read back from
// the server, and _NET_WM_PING client messages, which the viewer's UI thread answers from its
// event loop (the reply goes to the root window), so a ping waits exactly as long as that loop
// is busy with something else.
#include "sample_gifs.h"
#include "webp_writer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// ---- The files --------------------------------------------------------------------------------

struct FileSpec {
    const char* name;
    const char* what;
    double framesPerSecond;    ///< at speed 100
    std::uint64_t bytesNeeded; ///< free space asked for before making it (with some to spare)
    void (*make)(const std::filesystem::path&);
    const char* extension = ".gif";
    bool paletteColours = true; ///< shows only testgif::palette(256)'s colours (not lossy)
};

// Twelve full-canvas interlaced frames of flat horizontal bands that move each frame, restored to
// the previous canvas after each: tiny on disk, a huge canvas to decode and keep.
void MakeHuge12(const std::filesystem::path& path) {
    const int side = 10362;
    testgif::FileWriter out(path, benchgif::LoopingGif(side, side, 16));
    for (int k = 0; k < 12; ++k) {
        testgif::Frame frame = benchgif::CompressedFrame(side, side, 10, 3);
        frame.interlaced = true;
        for (int y = 0; y < side; ++y)
            std::fill_n(frame.indices.begin() + std::ptrdiff_t(y) * side, side,
                        std::uint8_t(1 + (y / 512 + k) % 15));
        out.add(frame);
    }
    out.finish();
}

// About 1 GB of 1920 x 1080 noise frames, which LZW cannot shrink. Sixteen different frames are
// compressed once and written in turn, so making the file costs little more than writing it.
void MakeGig(const std::filesystem::path& path) {
    const int width = 1920, height = 1080;
    const std::uint64_t target = 1000000000;
    const testgif::Gif gif = benchgif::LoopingGif(width, height, 256);
    testgif::FileWriter out(path, gif);
    std::vector<std::vector<std::uint8_t>> encoded;
    for (int k = 0; k < 16; ++k) {
        testgif::Frame frame = benchgif::CompressedFrame(width, height, 4, 1);
        for (std::size_t i = 0; i < frame.indices.size(); ++i)
            frame.indices[i] =
                std::uint8_t(benchgif::Hash(std::uint32_t(i) ^ std::uint32_t(k) << 24));
        encoded.push_back(testgif::encode_frame(gif, frame));
    }
    for (std::size_t k = 0; out.written() + encoded[k % 16].size() < target; ++k)
        out.add_encoded(encoded[k % 16]);
    out.finish();
}

// The playback benchmark's 300-frame 1080p file, frames the frame cache cannot all hold.
void MakeHd300(const std::filesystem::path& path) {
    benchgif::WriteMovingShapes(path, 1920, 1080, 300, 4, false);
}

// 100 frames of the same moving shapes as a lossy animated WebP (libwebp's animation encoder at
// its default quality), whose frames libwebp takes about as long to decode as they last.
void MakeHdWebP(const std::filesystem::path& path) {
    const int width = 1920, height = 1080;
    const std::vector<std::uint32_t> palette = testgif::palette(256);
    testwebp::CanvasEncoder encoder(width, height, 0, false);
    std::vector<std::uint32_t> canvas(std::size_t(width) * std::size_t(height));
    for (int k = 0; k < 100; ++k) {
        const std::vector<std::uint8_t> indices = benchgif::MovingShapes(width, height, k);
        for (std::size_t i = 0; i < canvas.size(); ++i)
            canvas[i] = 0xff000000u | palette[indices[i]];
        encoder.add(canvas, 40);
    }
    if (!testwebp::write_file(path.c_str(), encoder.finish()))
        throw std::runtime_error("the WebP encoder failed");
}

const FileSpec kFiles[] = {
    {"huge12", "10362x10362, 12 interlaced full frames, restore to previous, 100 ms", 10,
     std::uint64_t(64) << 20, MakeHuge12},
    {"gig", "1920x1080 noise frames, 40 ms, about 1 GB", 25, std::uint64_t(1200) << 20, MakeGig},
    {"hd300", "1920x1080, 300 full frames, 40 ms (the playback benchmark's)", 25,
     std::uint64_t(1024) << 20, MakeHd300},
    {"hdwebp", "1920x1080, 100 full frames, 40 ms, lossy animated WebP", 25,
     std::uint64_t(256) << 20, MakeHdWebP, ".webp", false},
};

// Makes the file unless it is there; a file being made has another name until it is whole.
bool EnsureFile(const FileSpec& sample, const std::filesystem::path& path) {
    if (std::filesystem::exists(path))
        return true;
    struct statvfs disk {};
    if (statvfs(path.parent_path().c_str(), &disk) == 0 &&
        std::uint64_t(disk.f_bavail) * disk.f_frsize < sample.bytesNeeded) {
        std::fprintf(stderr, "%s: not enough free space in %s (%llu MiB needed)\n", sample.name,
                     path.parent_path().c_str(),
                     static_cast<unsigned long long>(sample.bytesNeeded >> 20));
        return false;
    }
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    const Clock::time_point start = Clock::now();
    std::filesystem::path part = path;
    part += ".part";
    try {
        sample.make(part);
        std::filesystem::rename(part, path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", sample.name, error.what());
        std::filesystem::remove(part);
        return false;
    }
    std::fprintf(stderr, "made %s in %.1f s\n", path.c_str(), MsSince(start) / 1000);
    return true;
}

// Drops the file's pages from the page cache (this file's only), so that the viewer reads it from
// the disk.
void Evict(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    fdatasync(fd); // dirty pages stay in the cache
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// ---- The X side -------------------------------------------------------------------------------

struct Atoms {
    xcb_atom_t protocols = 0, ping = 0, pid = 0, netName = 0, utf8 = 0;
};

xcb_atom_t Intern(xcb_connection_t* x, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(x, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property's value as bytes (empty when missing).
std::string Property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(x, 0, window, property, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x, cookie, nullptr), &std::free);
    if (!reply)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(value, value + length);
}

std::optional<std::uint32_t> Cardinal(xcb_connection_t* x, xcb_window_t window,
                                      xcb_atom_t property) {
    const std::string value = Property(x, window, property, XCB_ATOM_CARDINAL);
    if (value.size() < 4)
        return std::nullopt;
    std::uint32_t n = 0;
    std::memcpy(&n, value.data(), 4);
    return n;
}

// The colours of a window's pixels in a rectangle, as 0xRRGGBB (a 24- or 32-bit visual).
std::vector<std::uint32_t> Pixels(xcb_connection_t* x, xcb_window_t window, int left, int top,
                                  int width, int height) {
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(left), std::int16_t(top),
                      std::uint16_t(width), std::uint16_t(height), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(x, cookie, nullptr), &std::free);
    std::vector<std::uint32_t> pixels;
    if (!reply || xcb_get_image_data_length(reply.get()) < width * height * 4)
        return pixels;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int i = 0; i < width * height; ++i) {
        std::uint32_t p = 0;
        std::memcpy(&p, data + 4 * i, 4);
        pixels.push_back(p & 0xffffff);
    }
    return pixels;
}

// Where the picture is looked for: a block in the middle of the picture area (the window less
// the bottom panel, 68 pixels high).
struct Block {
    int left, top, size;
};
Block ProbeBlock(int windowWidth, int windowHeight) {
    return {windowWidth / 2 - 8, (windowHeight - 68) / 2 - 8, 16};
}

// One viewer process, watched from outside.
class Viewer {
public:
    Viewer(xcb_connection_t* x, const Atoms& atoms, xcb_window_t root)
        : x_(x), atoms_(atoms), root_(root) {}
    ~Viewer() { Stop(); }

    bool Start(const std::string& program, const std::string& file) {
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            if (!file.empty())
                argv.push_back(const_cast<char*>(file.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return true;
    }

    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            usleep(50000);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    bool Alive() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::fprintf(stderr, "the viewer ended (status %d)\n", status);
            return false;
        }
        return true;
    }

    /// Handles X events until `until`; false when the viewer ended.
    bool Pump(Clock::time_point until) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) {
                Handle(event);
                std::free(event);
            }
            if (!Alive())
                return false;
            const double left = MsSince(Clock::now(), until);
            if (left <= 0)
                return true;
            pollfd fd{xcb_get_file_descriptor(x_), POLLIN, 0};
            poll(&fd, 1, std::max(1, std::min(int(left), 50)));
            if (xcb_connection_has_error(x_))
                return false;
        }
    }

    /// Waits for the viewer's main window to be mapped; the ms since the start, or nothing.
    std::optional<double> WaitMapped(double timeoutMs) {
        const Clock::time_point until = started_ + std::chrono::milliseconds(long(timeoutMs));
        while (window_ == XCB_WINDOW_NONE && Clock::now() < until)
            if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(5))))
                return std::nullopt;
        if (window_ == XCB_WINDOW_NONE)
            return std::nullopt;
        return MsSince(started_, mapped_);
    }

    /// Reads the middle of the picture area every few ms until at least half of it shows colours
    /// of `palette` (any colours, when it is empty) that the empty window does not have; the ms
    /// since the start, or nothing.
    std::optional<double> WaitPicture(const std::set<std::uint32_t>& palette,
                                      const std::set<std::uint32_t>& empty, double timeoutMs) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(long(timeoutMs));
        while (Clock::now() < until) {
            const Clock::time_point read = Clock::now();
            int picture = 0;
            const std::vector<std::uint32_t> pixels = ProbePixels();
            for (std::uint32_t p : pixels)
                picture +=
                    (palette.empty() || palette.count(p)) && !empty.count(p) && p != 0 ? 1 : 0;
            if (!pixels.empty() && picture * 2 >= int(pixels.size()))
                return MsSince(started_, read);
            if (!Pump(Clock::now() + std::chrono::milliseconds(5)))
                return std::nullopt;
        }
        return std::nullopt;
    }

    /// The pixels in the middle of the picture area now.
    std::vector<std::uint32_t> ProbePixels() {
        const Block block = ProbeBlock(width_, height_);
        return Pixels(x_, window_, block.left, block.top, block.size, block.size);
    }

    struct Pings {
        std::vector<double> ms; ///< answer times, sorted
        int sent = 0, unanswered = 0;
        int changes = 0; ///< times the middle of the picture was seen to change
    };

    /// Pings every `intervalMs` for `seconds`, then waits up to `drainMs` for the answers still
    /// due; an unanswered ping counts with the time it waited (a lower bound). Meanwhile it reads
    /// the middle of the picture twice per interval and counts its changes: whether it plays.
    Pings Ping(double seconds, double intervalMs, double drainMs) {
        sentAt_.clear();
        answers_.clear();
        Pings result;
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + std::chrono::milliseconds(long(seconds * 1000));
        Clock::time_point next = start;
        std::vector<std::uint32_t> shown = ProbePixels();
        for (int tick = 0; Clock::now() < end; ++tick) {
            if (tick % 2 == 0)
                SendPing();
            std::vector<std::uint32_t> pixels = ProbePixels();
            if (pixels != shown) {
                ++result.changes;
                shown = std::move(pixels);
            }
            next += std::chrono::microseconds(long(intervalMs * 500));
            if (!Pump(std::min(next, end)))
                break;
        }
        const Clock::time_point drainEnd = Clock::now() + std::chrono::milliseconds(long(drainMs));
        while (answers_.size() < sentAt_.size() && Clock::now() < drainEnd)
            if (!Pump(std::min(drainEnd, Clock::now() + std::chrono::milliseconds(20))))
                break;
        result.sent = int(sentAt_.size());
        const Clock::time_point now = Clock::now();
        for (const auto& [sequence, sent] : sentAt_) {
            const auto answer = answers_.find(sequence);
            if (answer != answers_.end()) {
                result.ms.push_back(MsSince(sent, answer->second));
            } else {
                result.ms.push_back(MsSince(sent, now));
                ++result.unanswered;
            }
        }
        std::sort(result.ms.begin(), result.ms.end());
        return result;
    }

    /// Sends one ping and waits for its answer: once it comes, every input sent before it was
    /// handled. False when none came in time.
    bool Settle(double timeoutMs) {
        sentAt_.clear();
        answers_.clear();
        SendPing();
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(long(timeoutMs));
        while (answers_.empty() && Clock::now() < until)
            if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(20))))
                return false;
        return !answers_.empty();
    }

    xcb_window_t Window() const { return window_; }
    int Height() const { return height_; }
    bool ListsPing() const { return listsPing_; }

private:
    void SendPing() {
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = window_;
        ping.type = atoms_.protocols;
        ping.data.data32[0] = atoms_.ping;
        ping.data.data32[1] = ++sequence_; // the timestamp field: the answer carries it back
        ping.data.data32[2] = window_;
        sentAt_[sequence_] = Clock::now();
        xcb_send_event(x_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&ping));
        xcb_flush(x_);
    }

    void Handle(const xcb_generic_event_t* event) {
        const Clock::time_point now = Clock::now();
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (window_ != XCB_WINDOW_NONE || map->override_redirect)
                return;
            if (Cardinal(x_, map->window, atoms_.pid) != std::uint32_t(pid_))
                return;
            window_ = map->window;
            mapped_ = now;
            const std::string name = Property(x_, window_, atoms_.netName, atoms_.utf8);
            if (name.find("Zoetrel") == std::string::npos)
                std::fprintf(stderr, "note: the first window shown is \"%s\"\n", name.c_str());
            const std::string protocols = Property(x_, window_, atoms_.protocols, XCB_ATOM_ATOM);
            for (std::size_t i = 0; i + 4 <= protocols.size(); i += 4) {
                xcb_atom_t atom = 0;
                std::memcpy(&atom, protocols.data() + i, 4);
                listsPing_ = listsPing_ || atom == atoms_.ping;
            }
            const xcb_get_geometry_cookie_t cookie = xcb_get_geometry(x_, window_);
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(x_, cookie, nullptr), &std::free);
            if (geometry) {
                width_ = geometry->width;
                height_ = geometry->height;
            }
            return;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->window == root_ && message->type == atoms_.protocols &&
                message->data.data32[0] == atoms_.ping && message->data.data32[2] == window_ &&
                window_ != XCB_WINDOW_NONE)
                answers_.emplace(message->data.data32[1], now);
            return;
        }
        default:
            return;
        }
    }

    xcb_connection_t* x_;
    Atoms atoms_;
    xcb_window_t root_;
    pid_t pid_ = -1;
    Clock::time_point started_, mapped_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    int width_ = 0, height_ = 0;
    bool listsPing_ = false;
    std::uint32_t sequence_ = 0;
    std::map<std::uint32_t, Clock::time_point> sentAt_;
    std::map<std::uint32_t, Clock::time_point> answers_;
};

// Types a speed into the Speed box (at 500,38 in the bottom panel): a click in the box, Home and
// Shift+End to select its text, the digits, and Return, which applies them. The box checks the
// text before each key, so the speed passes through the first digits on its way.
// The xdotool command that types a speed into the Speed box (at 500,38 in the bottom panel),
// Return not included: a click in the box, Home and Shift+End to select its text, the digits.
std::string TypeSpeed(const Viewer& viewer, int speed) {
    const std::string window = std::to_string(viewer.Window());
    const std::string y = std::to_string(viewer.Height() - 68 + 38 + 10);
    return "xdotool windowfocus --sync " + window + " mousemove --window " + window + " 518 " + y +
           " click 1 key Home shift+End type " + std::to_string(speed);
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Types a speed into the Speed box and applies it with Return. The box checks the text before
// each key, so the speed passes through the first digits on its way.
bool SetSpeed(const Viewer& viewer, int speed) {
    return Shell(TypeSpeed(viewer, speed) + " && xdotool key Return");
}

// ---- The run ----------------------------------------------------------------------------------

struct Options {
    std::vector<std::string> files{"huge12", "gig", "hd300", "hdwebp"};
    std::vector<int> speeds{100, 500};
    double seconds = 10;
    bool cold = false;
    bool commands = true;
    std::string keep;
    std::string viewer = ZOETREL_VIEWER;
};

void Row(const char* file, const std::string& what, const std::string& figures) {
    std::printf("%-8s %-34s %s\n", file, what.c_str(), figures.c_str());
    std::fflush(stdout);
}

std::string Ms(std::optional<double> ms) {
    char text[32];
    if (!ms)
        return "      n/a";
    std::snprintf(text, sizeof text, "%9.0f", *ms);
    return text;
}

std::string PingFigures(const Viewer::Pings& pings) {
    if (pings.ms.empty())
        return "      n/a";
    const auto at = [&](double q) {
        return pings.ms[std::min(pings.ms.size() - 1, std::size_t(q * double(pings.ms.size())))];
    };
    char text[128];
    std::snprintf(text, sizeof text, "%9.1f %9.1f %9.1f %5d/%d%s", at(0.5), at(0.95),
                  pings.ms.back(), pings.sent - pings.unanswered, pings.sent,
                  pings.unanswered ? "  (unanswered count as their wait so far)" : "");
    return text;
}

// Each command's stall: the command is given (xdotool, which returns once its input is sent),
// then the window is pinged every 10 ms for 1.5 s; the worst answer is the longest the UI thread
// was held from the command on, its own handling and the slices it left for later included.
// What gets the command ready (typing a speed before its Return) is not timed.
void TimeCommands(Viewer& viewer, const char* file, double drainMs) {
    const std::string window = std::to_string(viewer.Window());
    const int panel = viewer.Height() - 68;
    struct Command {
        const char* what;
        std::string prepare;
        std::string timed;
    };
    const Command commands[] = {
        {"Speed 300: Return", TypeSpeed(viewer, 300), "xdotool key Return"},
        {"Speed 1: Return (from frame 1)", TypeSpeed(viewer, 1), "xdotool key Return"},
        {"pause: P", "", "xdotool key p"},
        {"back from frame 1: comma", "", "xdotool key comma"},
        {"next (wraps to 1): period", "", "xdotool key period"},
        // Long after the steps, so that it copies the frame they asked for rather than wait
        // for it.
        {"copy: Ctrl+C", "sleep 5", "xdotool key ctrl+c"},
        {"resume: P", "", "xdotool key p"},
        {"Close (the button)", "",
         "xdotool mousemove --window " + window + " 48 " + std::to_string(panel + 48) + " click 1"},
    };
    for (const Command& command : commands) {
        if (!command.prepare.empty() && (!Shell(command.prepare) || !viewer.Settle(drainMs))) {
            Row(file, command.what, "not prepared");
            continue;
        }
        if (!Shell(command.timed)) {
            Row(file, command.what, "xdotool failed");
            continue;
        }
        const Viewer::Pings pings = viewer.Ping(1.5, 10, drainMs);
        Row(file, std::string("stall: ") + command.what, PingFigures(pings));
    }
}

int Run(const Options& options) {
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    // Top-level windows' MapNotify, and the ping answers the viewer sends to the root window:
    // the window manager's convention names SubstructureNotify for them, Qt 6.4 sends them
    // with StructureNotify (both with SubstructureRedirect, which only a window manager holds).
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    Atoms atoms;
    atoms.protocols = Intern(x, "WM_PROTOCOLS");
    atoms.ping = Intern(x, "_NET_WM_PING");
    atoms.pid = Intern(x, "_NET_WM_PID");
    atoms.netName = Intern(x, "_NET_WM_NAME");
    atoms.utf8 = Intern(x, "UTF8_STRING");

    std::filesystem::path dir = options.keep;
    std::string scratch;
    if (dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zoetrel-bench-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot make a temporary folder\n");
            return 1;
        }
        dir = scratch = pattern;
    } else {
        std::filesystem::create_directories(dir);
    }

    const double pingMs = 20, drainMs = 60000, mapTimeoutMs = 180000, pictureTimeoutMs = 120000;
    std::printf(
        "Viewer: %s\nFiles %s.\nTimes from the viewer's start (fork) in ms. Pings: _NET_WM_PING "
        "every %.0f ms for %.0f s while it plays; median, 95th percentile and worst time "
        "to the answer, answered/sent.\n\n",
        options.viewer.c_str(),
        options.cold ? "dropped from the page cache before each start (read from disk)"
                     : "as the page cache holds them (just made or read: warm)",
        pingMs, options.seconds);
    std::printf("%-8s %-34s %9s %9s %9s %s\n", "file", "measured", "ms", "p95 ms", "worst ms",
                "pings");

    // The empty window: how soon it shows, and its colours where the picture will be.
    std::set<std::uint32_t> empty;
    {
        Viewer viewer(x, atoms, root);
        viewer.Start(options.viewer, "");
        const std::optional<double> mapped = viewer.WaitMapped(mapTimeoutMs);
        Row("(none)", "window shown", Ms(mapped));
        if (mapped) {
            if (!viewer.ListsPing())
                std::fprintf(stderr, "note: WM_PROTOCOLS does not list _NET_WM_PING\n");
            Row("(none)", "ping, idle", PingFigures(viewer.Ping(1, pingMs, 5000)));
            const std::vector<std::uint32_t> pixels = viewer.ProbePixels();
            empty.insert(pixels.begin(), pixels.end());
        }
    }
    std::set<std::uint32_t> palette;
    for (std::uint32_t colour : testgif::palette(256))
        palette.insert(colour);

    for (const FileSpec& sample : kFiles) {
        if (std::find(options.files.begin(), options.files.end(), sample.name) ==
            options.files.end())
            continue;
        const std::filesystem::path path = dir / (std::string(sample.name) + sample.extension);
        if (!EnsureFile(sample, path)) {
            Row(sample.name, "file not made", "");
            continue;
        }
        if (options.cold)
            Evict(path);
        Viewer viewer(x, atoms, root);
        if (!viewer.Start(options.viewer, path.string())) {
            Row(sample.name, "viewer not started", "");
            continue;
        }
        const std::optional<double> mapped = viewer.WaitMapped(mapTimeoutMs);
        Row(sample.name, "window shown", Ms(mapped));
        if (!mapped)
            continue;
        Row(sample.name, "picture painted",
            Ms(viewer.WaitPicture(sample.paletteColours ? palette : std::set<std::uint32_t>(),
                                  empty, pictureTimeoutMs)));
        for (int speed : options.speeds) {
            std::string what = "ping, speed " + std::to_string(speed);
            if (speed != 100) {
                if (!SetSpeed(viewer, speed) || !viewer.Settle(drainMs)) {
                    Row(sample.name, what, "speed not set");
                    continue;
                }
            } else {
                what += " (default)";
            }
            const Viewer::Pings pings = viewer.Ping(options.seconds, pingMs, drainMs);
            Row(sample.name, what, PingFigures(pings));
            char changes[96];
            std::snprintf(changes, sizeof changes, "%9.1f  (the file's rate: %.0f/s)",
                          pings.changes / options.seconds, sample.framesPerSecond * speed / 100);
            Row(sample.name, "  picture changes per second", changes);
        }
        if (options.commands)
            TimeCommands(viewer, sample.name, drainMs);
        std::printf("%-8s %s; %.1f MiB\n", "", sample.what,
                    double(std::filesystem::file_size(path)) / (1 << 20));
        std::fflush(stdout);
    }
    if (!scratch.empty())
        std::filesystem::remove_all(scratch);
    xcb_disconnect(x);
    return 0;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        parts.push_back(text.substr(at, comma - at));
        if (comma == std::string::npos)
            return parts;
        at = comma + 1;
    }
}

const char kUsage[] =
    "Usage: zoetrel_bench_responsive [options]\n"
    "Starts the viewer with each file under an X server (xvfb-run when DISPLAY is not set) and\n"
    "times its window, its picture and its answers to _NET_WM_PING while it plays.\n"
    "  --files LIST    comma list of huge12, gig, hd300, hdwebp (default all)\n"
    "  --seconds N     seconds of pinging per speed (default 10)\n"
    "  --speeds LIST   comma list of speeds; 100 is the default, others are typed into the\n"
    "                  Speed box with xdotool (default 100,500)\n"
    "  --keep DIR      make the files there, and reuse them next time (the default is a\n"
    "                  temporary folder, removed at the end)\n"
    "  --no-commands   leave out the stalls of the commands (speed, pause, steps, copy,\n"
    "                  resume, Close) timed after the pings\n"
    "  --cold          drop each file from the page cache before the viewer starts, so that\n"
    "                  it is read from the disk\n"
    "  --viewer PATH   the viewer to run (default: the one built with this benchmark)\n";

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--files" && hasValue) {
            options.files = Split(argv[++i]);
        } else if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--speeds" && hasValue) {
            options.speeds.clear();
            for (const std::string& speed : Split(argv[++i]))
                options.speeds.push_back(std::atoi(speed.c_str()));
        } else if (arg == "--cold") {
            options.cold = true;
        } else if (arg == "--no-commands") {
            options.commands = false;
        } else if (arg == "--keep" && hasValue) {
            options.keep = argv[++i];
        } else if (arg == "--viewer" && hasValue) {
            options.viewer = argv[++i];
        } else {
            std::fprintf(stderr, "unknown or incomplete option: %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    for (const std::string& name : options.files)
        if (std::none_of(std::begin(kFiles), std::end(kFiles),
                         [&](const FileSpec& sample) { return name == sample.name; })) {
            std::fprintf(stderr, "unknown file: %s\n", name.c_str());
            return 2;
        }
    if (!std::getenv("DISPLAY")) {
        // Run again under a virtual X server of its own, large enough for a 1080p picture.
        std::vector<char*> again{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                 const_cast<char*>("-s"),
                                 const_cast<char*>("-screen 0 1920x1080x24")};
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        again.push_back(self.data());
        for (int i = 1; i < argc; ++i)
            again.push_back(argv[i]);
        again.push_back(nullptr);
        execvp("xvfb-run", again.data());
        std::fprintf(stderr, "cannot run xvfb-run: %s\n", std::strerror(errno));
        return 1;
    }
    return Run(options);
}
