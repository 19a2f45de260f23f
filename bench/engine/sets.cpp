// Generates the benchmark's GIFs with giflib's encoder (real LZW, as common tools write).
#include "sets.h"

#include "sample_gifs.h"

#include <gif_lib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {
namespace {

// A xorshift generator. The state must not start at 0, since the shifts and xors would keep it
// there. Equal seeds give equal pictures.
struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Takes bits 16 to 47 of the state; callers cut the number down further by mask or
        // remainder.
        return static_cast<std::uint32_t>(state >> 16);
    }
};

// The factors are odd, so each channel runs through all 256 values and no two entries are equal.
// The cast keeps the low byte: entry 5 has red 5 * 53 + 17 = 282, stored as 26. The caller frees
// the map.
ColorMapObject* make_palette() {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        map->Colors[i].Red = static_cast<GifByteType>(i * 53 + 17);
        map->Colors[i].Green = static_cast<GifByteType>(i * 97 + 41);
        map->Colors[i].Blue = static_cast<GifByteType>(i * 193 + 7);
    }
    return map;
}

// Must be written just before its image, as it applies to the next one. A `transparent` of -1
// means that no index is transparent.
bool put_control(GifFileType* file, int disposal, int transparent, int delay_cs) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = disposal;
    gcb.DelayTime = delay_cs;
    gcb.TransparentColor = transparent;
    GifByteType bytes[4];
    const std::size_t n = EGifGCBToExtension(&gcb, bytes);
    return EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), bytes) == GIF_OK;
}

bool put_loop(GifFileType* file) {
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The block's id, then the number of loops in two bytes, low byte first; 0 means forever.
    const GifByteType count[] = {1, 0, 0};
    // The chain writes the parts in file order and stops at the first that fails. 11 and 3 are the
    // lengths of the two arrays.
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(file, 11, app) == GIF_OK &&
           EGifPutExtensionBlock(file, 3, count) == GIF_OK &&
           EGifPutExtensionTrailer(file) == GIF_OK;
}

bool put_image(GifFileType* file, int left, int top, int w, int h,
               std::vector<GifByteType>& indices) {
    // Without a colour map of its own the image uses the global palette.
    if (EGifPutImageDesc(file, left, top, w, h, false, nullptr) != GIF_OK) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        if (EGifPutLine(file, indices.data() + static_cast<std::size_t>(y) * w, w) != GIF_OK) {
            return false;
        }
    }
    return true;
}

// Smooth bands with a little noise: long LZW strings, as in photos reduced to a palette.
void fill_bands(std::vector<GifByteType>& indices, int w, int h, Random& rng) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int base = ((x / 37) + (y / 23)) & 0xff;
            // About one pixel in 32 gets a random index, the others their band's: x = 80, y = 50
            // gives 2 + 2 = 4. Noise draws a second number, so the sequence depends on the pixels
            // before.
            indices[static_cast<std::size_t>(y) * w + x] =
                static_cast<GifByteType>((rng.next() & 31) == 0 ? rng.next() & 0xff : base);
        }
    }
}

// Runs a program found on PATH with `arguments` (no shell between), its output to /dev/null when
// `quiet`; true when it exits with 0.
bool run(const std::vector<std::string>& arguments, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // Points into the caller's strings, which outlive the call. The cast is there because
        // posix_spawnp() takes pointers to non-const characters.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        // Only standard output is redirected, so error messages still show.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: without a started child there is nothing to wait for. A program that is
    // not found gives false, which can_write() uses to detect a missing gifsicle.
    return error == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

std::vector<SetSpec> standard_sets(bool scale_down) {
    if (scale_down) {
        return {{"noise 64x36x6", 64, 36, 6, SetSpec::Kind::full_noise},
                {"regions 48x27x20", 48, 27, 20, SetSpec::Kind::small_regions},
                {"-O3 48x27x20", 48, 27, 20, SetSpec::Kind::optimised_shapes},
                {"still 100x100", 100, 100, 1, SetSpec::Kind::still}};
    }
    return {{"noise 1920x1080x120", 1920, 1080, 120, SetSpec::Kind::full_noise},
            {"regions 480x270x600", 480, 270, 600, SetSpec::Kind::small_regions},
            {"-O3 480x270x600", 480, 270, 600, SetSpec::Kind::optimised_shapes},
            {"still 4000x4000", 4000, 4000, 1, SetSpec::Kind::still}};
}

bool can_write(SetSpec::Kind kind) {
    return kind != SetSpec::Kind::optimised_shapes || run({"gifsicle", "--version"}, true);
}

bool write_set(const SetSpec& sample, const std::filesystem::path& path) {
    if (sample.kind == SetSpec::Kind::optimised_shapes) {
        // The unoptimised file is written beside the target, as name.gif.whole.gif, and is removed
        // whether gifsicle succeeds or not.
        std::filesystem::path whole = path;
        whole += ".whole.gif";
        benchgif::WriteMovingShapes(whole, sample.width, sample.height, sample.frames, 4, false);
        const bool ok = run({"gifsicle", "-O3", whole.string(), "-o", path.string()});
        std::filesystem::remove(whole);
        if (!ok) {
            std::fprintf(stderr, "gifsicle failed writing %s\n", path.c_str());
        }
        return ok;
    }
    int error = 0;
    GifFileType* file = EGifOpenFileName(path.c_str(), false, &error);
    if (file == nullptr) {
        std::fprintf(stderr, "giflib cannot write %s: %s\n", path.c_str(), GifErrorString(error));
        return false;
    }
    // Chooses GIF89a, which the control and loop extensions need. It has to come before the screen
    // descriptor, because the header is written with that.
    EGifSetGifVersion(file, true);
    ColorMapObject* palette = make_palette();
    bool ok = EGifPutScreenDesc(file, sample.width, sample.height, 8, 0, palette) == GIF_OK &&
              put_loop(file);
    // A fixed seed, so each run writes the same pictures and results can be compared.
    Random rng{0x9e3779b97f4a7c15ull};
    std::vector<GifByteType> indices(static_cast<std::size_t>(sample.width) * sample.height);
    for (int f = 0; ok && f < sample.frames; ++f) {
        if (sample.kind == SetSpec::Kind::full_noise) {
            for (auto& v : indices) {
                v = static_cast<GifByteType>(rng.next());
            }
            // Disposal 1 leaves the frame in place, and the delay of 4 hundredths is 40 ms.
            ok = put_control(file, 1, -1, 4) &&
                 put_image(file, 0, 0, sample.width, sample.height, indices);
        } else if (sample.kind == SetSpec::Kind::still || f == 0) {
            // The first frame of the regions set covers the whole canvas, giving the sprites a
            // background.
            fill_bands(indices, sample.width, sample.height, rng);
            ok = put_control(file, 1, -1, 4) &&
                 put_image(file, 0, 0, sample.width, sample.height, indices);
        } else {
            // A sprite of about 2 % of the canvas moving over it; every third one cleared after.
            const int w = sample.width / 8 + 4, h = sample.height / 8 + 4;
            // The remainder keeps the sprite on the canvas: at 48x27 it is 10x7, so left is 0 to
            // 37 and top 0 to 19.
            const int left = static_cast<int>(rng.next() % static_cast<unsigned>(sample.width - w));
            const int top = static_cast<int>(rng.next() % static_cast<unsigned>(sample.height - h));
            std::vector<GifByteType> sprite(static_cast<std::size_t>(w) * h);
            fill_bands(sprite, w, h, rng);
            for (std::size_t i = 0; i < sprite.size(); i += 7) {
                // Matches the transparent index given to put_control() below. A noise pixel that
                // happens to be 255 becomes a hole too.
                sprite[i] = 255; // transparent holes
            }
            // Frames 3, 6, 9 and so on get disposal 2, which clears their rectangle before the
            // next frame.
            ok = put_control(file, f % 3 == 0 ? 2 : 1, 255, 4) &&
                 put_image(file, left, top, w, h, sprite);
        }
    }
    // giflib keeps a copy of its own from EGifPutScreenDesc(), so this map is freed here on
    // success and failure alike.
    GifFreeMapObject(palette);
    // Closing writes the end of the file, so a failure here also means an incomplete GIF.
    if (EGifCloseFile(file, &error) != GIF_OK) {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "giflib failed writing %s\n", path.c_str());
    }
    return ok;
}

} // namespace bench
