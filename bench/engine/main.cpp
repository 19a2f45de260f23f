// Times full decode and composite of every frame for our engine and its peers, in one run.
//   gif_engine_bench [--smoke] [--no-callgrind] [--threads N] [--data DIR]   the whole comparison
//   gif_engine_bench --one PEER FILE FRAMES                     one peer once (for callgrind)
#include "runners.h"
#include "sets.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#ifdef ZOETREL_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

// Reads a whole file into a buffer of its exact size, so peak memory is the file plus the decoder.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // file_size() throws for a missing file. The child then ends without a result line, which the
    // parent counts as a failed run.
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Child mode: one peer, one file, one run; prints what the parent parses.
int run_one(int argc, char** argv, const std::string& peer, const std::string& path,
            std::uint64_t frames, double budget_seconds) {
    // Qt finds its image plugins through the application object's library paths, so the object has
    // to exist before warm_up() and stay until the run is over.
    QCoreApplication app(argc, argv);
    const auto bytes = read_file(path);
    bench::warm_up(peer);
    // The clock is read outside the instrumented stretch, so the instruction count covers
    // run_peer() alone.
    const auto start = std::chrono::steady_clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    const bench::RunResult result = bench::run_peer(peer, bytes, frames, budget_seconds);
    CALLGRIND_STOP_INSTRUMENTATION;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The peak is that of the whole process since its start: it includes the file's bytes and
    // whatever warm_up() loaded, not just the timed run.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // parse_result() reads these six fields in this order, so the two must change together.
    // Printing the checksum also gives the decoded pixels a use.
    std::printf("result %d %llu %llu %.6f %ld %llu\n", result.ok ? 1 : 0,
                static_cast<unsigned long long>(result.frames),
                static_cast<unsigned long long>(result.canvas_pixels), seconds, usage.ru_maxrss,
                static_cast<unsigned long long>(result.checksum));
    return result.ok ? 0 : 1;
}

// What one child run reported. The defaults describe a failed run, and a negative
// instructions_per_pixel means not counted, which the table shows as a dash.
struct Measure {
    bool ok = false;
    std::uint64_t frames = 0, canvas_pixels = 0;
    double seconds = 0;
    long peak_kb = 0;
    double instructions_per_pixel = -1;
};

std::string self_path() {
    char buffer[4096];
    // readlink() adds no terminating zero, so the string is built from the returned length.
    // Without a result the plain program name is left for the shell to find on PATH.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n))
                 : std::string("gif_engine_bench");
}

// Runs a command and returns its standard output and error together.
std::string capture(const std::string& command) {
    // Stays empty when the command cannot be started, which parse_result() then reports as a
    // failed run.
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        // Reads to the end of the output before pclose(), so a child that prints much does not
        // block on a full pipe.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

Measure parse_result(const std::string& output) {
    Measure m;
    const auto at = output.find("result ");
    if (at == std::string::npos) {
        return m;
    }
    std::istringstream in(output.substr(at + 7));
    int ok = 0;
    unsigned long long checksum = 0;
    in >> ok >> m.frames >> m.canvas_pixels >> m.seconds >> m.peak_kb >> checksum;
    // The stream is good only if all six fields could be read, so a line cut short counts as a
    // failure even when it begins with 1.
    m.ok = ok == 1 && static_cast<bool>(in);
    return m;
}

// The child's command line for one peer. Built by appending: GCC 12 at -O3 misreads a chain of
// string concatenations (-Wrestrict).
std::string one_command(const std::string& peer, const std::string& file, int frames,
                        double budget_seconds) {
    // The shell splits the command at spaces, so both paths stand in single quotes. The peer needs
    // none: its names, such as ours:8, hold no spaces.
    std::string command = "'";
    command += self_path();
    command += "' --one ";
    command += peer;
    command += " '";
    command += file;
    command += "' ";
    command += std::to_string(frames);
    command += ' ';
    // Written with six decimals, 60 as 60.000000, which main() reads back with strtod as the
    // optional argument after the frame count.
    command += std::to_string(budget_seconds);
    return command;
}

// Keeps the fastest of the runs, the one least disturbed by other work on the machine. Each run is
// a new process, and the first failure ends the series and is returned in place of earlier good
// runs.
Measure time_peer(const std::string& peer, const std::string& file, int frames, int repeats,
                  double budget_seconds) {
    Measure best;
    const std::string command = one_command(peer, file, frames, budget_seconds);
    for (int i = 0; i < repeats; ++i) {
        const Measure m = parse_result(capture(command));
        if (!m.ok) {
            return m;
        }
        // best.seconds starts at 0, which no run could beat, so the first good run is taken by way
        // of best.ok.
        if (!best.ok || m.seconds < best.seconds) {
            best = m;
        }
    }
    return best;
}

double count_instructions(const std::string& peer, const std::string& file, int frames,
                          double budget_seconds) {
    // Counting is off at the start and is switched on by the macro in run_one(), which keeps
    // start-up, file reading and warm-up out of the number.
    const std::string command =
        "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=/dev/null " +
        one_command(peer, file, frames, budget_seconds);
    const std::string output = capture(command);
    const Measure m = parse_result(output);
    const auto at = output.find("Collected :");
    // The check for 0 pixels also guards the division below.
    if (!m.ok || at == std::string::npos || m.canvas_pixels == 0) {
        return -1;
    }
    // 11 is the length of "Collected :". strtod skips the blanks after it and stops at the end of
    // the number.
    const double instructions = std::strtod(output.c_str() + at + 11, nullptr);
    return instructions / static_cast<double>(m.canvas_pixels);
}

// A thread count from 1 to 256, as gifinfo takes it.
bool parse_threads(const std::string& text, unsigned& threads) {
    unsigned value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // The whole text must be a number: "8x", "" and "-1" are refused by the parse, "0" and "257"
    // by the range. On refusal `threads` keeps its value.
    if (error != std::errc{} || end != last || value < 1 || value > 256) {
        return false;
    }
    threads = value;
    return true;
}

} // namespace

// Works in two roles. As the parent it writes the sets, starts this same program once per peer and
// run, and prints the table; with --one it is such a child. Separate processes give each peer a
// peak memory figure of its own.
int main(int argc, char** argv) {
    constexpr int cut_frames = 3;
    bool smoke = false, callgrind = true;
    int repeats = 1;
    unsigned threads = bench::default_threads();
    double budget_seconds = 60;
    std::string data_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns at once, so arguments after the budget are never looked at. Without a budget the
        // run has no time limit.
        if (arg == "--one" && i + 3 < argc) {
            const double budget = i + 4 < argc ? std::strtod(argv[i + 4], nullptr) : 0;
            return run_one(argc, argv, argv[i + 1], argv[i + 2],
                           std::strtoull(argv[i + 3], nullptr, 10), budget);
        } else if (arg == "--smoke") {
            smoke = true;
        } else if (arg == "--repeat" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, and max() turns that into one run.
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--threads" && i + 1 < argc && parse_threads(argv[i + 1], threads)) {
            // The value was already parsed in the condition. A bad count makes that condition
            // false and so ends at the usage message.
            ++i;
        } else if (arg == "--budget" && i + 1 < argc) {
            budget_seconds = std::strtod(argv[++i], nullptr);
        } else if (arg == "--no-callgrind") {
            callgrind = false;
        } else if (arg == "--data" && i + 1 < argc) {
            data_dir = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--smoke] [--no-callgrind] [--repeat N] [--threads N] "
                         "[--budget SECONDS] [--data DIR]\n"
                         "       %s --one PEER FILE FRAMES [BUDGET_SECONDS]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    if (callgrind && std::system("valgrind --version >/dev/null 2>&1") != 0) {
        std::printf("valgrind not found: no instruction counts\n");
        callgrind = false;
    }
    // Noted before data_dir is filled in: only a directory made here is removed at the end, while
    // one given with --data keeps its files for the next run.
    const bool own_dir = data_dir.empty();
    if (own_dir) {
        // mkdtemp() writes the final name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/gif_engine_bench.XXXXXX";
        data_dir = mkdtemp(pattern);
    }
    std::filesystem::create_directories(data_dir);

    const std::vector<bench::Peer> peers = bench::peers(threads);
    // One "faster" column per row of ours: our Mpx/s over the row's.
    std::vector<std::size_t> our_rows;
    std::printf("%-22s %-17s %9s %9s", "set", "decoder", "Mpx/s", "seconds");
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (peers[i].ours) {
            our_rows.push_back(i);
            // Relies on peers() listing the one-thread row first. With 8 threads the headings are
            // "1T faster" and "8T faster".
            const std::string heading =
                (i == 0 ? "1T" : std::to_string(threads) + "T") + std::string(" faster");
            std::printf(" %10s", heading.c_str());
        }
    }
    std::printf(" %9s %10s\n", "peak MB", "instr/px");
    bool all_ok = true;
    for (const bench::SetSpec& sample : bench::standard_sets(smoke)) {
        if (!bench::can_write(sample.kind)) {
            std::printf("%-22s no gifsicle here: set left out\n", sample.name.c_str());
            continue;
        }
        // The prefix keeps apart two sets of equal size: 480x270x600.gif and O3-480x270x600.gif.
        const std::string file =
            data_dir + "/" + (sample.kind == bench::SetSpec::Kind::optimised_shapes ? "O3-" : "") +
            std::to_string(sample.width) + "x" + std::to_string(sample.height) + "x" +
            std::to_string(sample.frames) + ".gif";
        // A file already there is used as it is. After a change to write_set(), a kept --data
        // directory has to be emptied for the change to show.
        if (!std::filesystem::exists(file) && !bench::write_set(sample, file)) {
            return 1;
        }
        // Instructions per pixel are the same for every frame of the noise set: count on a cut.
        std::string count_file = file;
        int count_frames = sample.frames;
        if (sample.kind == bench::SetSpec::Kind::full_noise && sample.frames > cut_frames) {
            bench::SetSpec cut = sample;
            cut.frames = cut_frames;
            count_file = data_dir + "/cut-" + std::to_string(sample.width) + "x" +
                         std::to_string(cut_frames) + ".gif";
            count_frames = cut_frames;
            if (!std::filesystem::exists(count_file) && !bench::write_set(cut, count_file)) {
                return 1;
            }
        }
        std::vector<Measure> measures;
        for (const bench::Peer& peer : peers) {
            Measure m = time_peer(peer.name, file, sample.frames, repeats, budget_seconds);
            if (m.ok && callgrind) {
                // Callgrind runs the code many times slower, hence the tenfold budget. If it still
                // stops early the figure holds, since the division uses the pixels that run really
                // composited.
                m.instructions_per_pixel =
                    count_instructions(peer.name, count_file, count_frames, 10 * budget_seconds);
            }
            // Failed runs are stored too, so that measures[i] belongs to peers[i]. Printing waits
            // for all of them because a row's ratios need the measures of our own rows.
            measures.push_back(m);
        }
        // 248832000 pixels in 2.5 seconds give 99.5. Call it only for a measure that is ok, as a
        // failed one may have 0 seconds.
        const auto mpx = [](const Measure& m) {
            return static_cast<double>(m.canvas_pixels) / m.seconds / 1e6;
        };
        for (std::size_t row = 0; row < peers.size(); ++row) {
            const bench::Peer& peer = peers[row];
            const Measure& m = measures[row];
            if (!m.ok) {
                std::printf("%-22s %-17s failed\n", sample.name.c_str(), peer.label.c_str());
                // Only a failure of our own rows changes the exit code. A peer that fails just
                // gets its line in the table.
                all_ok = all_ok && !peer.ours;
                continue;
            }
            std::printf("%-22s %-17s %9.1f %9.3f", sample.name.c_str(), peer.label.c_str(), mpx(m),
                        m.seconds);
            for (const std::size_t column : our_rows) {
                // Our rows compare only with the rows of ours before them (N threads against 1).
                char ratio[32] = "";
                // With two rows of ours, row 0 leaves column 0 blank and shows the gain from
                // threads in column 1, while row 1 leaves both blank.
                if ((!peer.ours || row < column) && measures[column].ok) {
                    // Above 1 means that ours is faster: 200 Mpx/s against the row's 50 prints
                    // 4.00x.
                    std::snprintf(ratio, sizeof ratio, "%.2fx", mpx(measures[column]) / mpx(m));
                }
                std::printf(" %10s", ratio);
            }
            char instr[32] = "-";
            if (m.instructions_per_pixel >= 0) {
                std::snprintf(instr, sizeof instr, "%.1f", m.instructions_per_pixel);
            }
            std::printf(" %9.1f %10s\n", static_cast<double>(m.peak_kb) / 1024, instr);
            if (m.frames != static_cast<std::uint64_t>(sample.frames)) {
                std::printf("%-22s %-17s stopped by the time budget after %llu of %d frames; "
                            "its rate is for those\n",
                            "", peer.label.c_str(), static_cast<unsigned long long>(m.frames),
                            sample.frames);
            }
        }
        // Output to a file or pipe is buffered in blocks, so without this a finished set could
        // stay unseen while the next one runs.
        std::fflush(stdout);
    }
    const std::string many = std::to_string(threads);
    std::printf("ours (1 thread) decodes as it composites (gifinfo --time --threads 1)");
    if (threads > 1) {
        std::printf("; ours (%s threads) decodes on %s worker threads while the caller composites "
                    "in order (gifinfo --time --threads %s)",
                    many.c_str(), many.c_str(), many.c_str());
    }
    std::printf(". This machine's default: %u threads (--threads N to choose).\n",
                bench::default_threads());
    std::printf("Mpx/s: frames x canvas pixels per second (wall time), best of %d; %s faster: "
                "Mpx/s of that row of ours over the row's; peak MB: the process's peak resident "
                "memory; instr/px: callgrind instructions per canvas pixel%s, of every thread. "
                "Each run stops after %.0f s (callgrind: %.0f s).\n",
                repeats, threads > 1 ? ("1T/" + many + "T").c_str() : "1T",
                callgrind ? " (the noise set counted on a 3-frame cut)" : "", budget_seconds,
                10 * budget_seconds);
    if (own_dir) {
        std::filesystem::remove_all(data_dir);
    }
    return all_ok ? 0 : 1;
}
