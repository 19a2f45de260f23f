// gifinfo's engine part on Windows: a file is read byte for byte (no text-mode CR LF or Ctrl-Z
// handling) from a folder whose name is not ASCII, then inspected and reported.
#include "file_bytes.h"
#include "gif_writer.h"
#include "platform/frames/inspect.h"
#include "report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A folder of its own below the system's temporary folder, removed afterwards.
struct TempFolder {
    fs::path path;
    TempFolder() {
        path = fs::temp_directory_path() / fs::path(u8"gifinfo engine \u00e9t\u00e9");
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Two frames whose bytes hold CR, LF and Ctrl-Z (the palette's second colour is 0d 0a 1a).
testgif::Gif two_frames() {
    testgif::Gif gif;
    gif.width = 4;
    gif.height = 3;
    gif.global_palette = {0x000000, 0x0d0a1a, 0x1a0d0a, 0xffffff};
    gif.loop_count = 0;
    testgif::Frame first = testgif::solid(4, 3, 1);
    testgif::Frame second = testgif::solid(2, 2, 2);
    second.left = 1;
    second.top = 1;
    second.interlaced = true;
    gif.frames = {first, second};
    return gif;
}

TEST(GifinfoEngine, ReadsTheFileByteForByteAndReportsIt) {
    const TempFolder folder;
    const fs::path file = folder.path / "two frames.gif";
    const std::vector<std::uint8_t> written = testgif::encode(two_frames());
    testgif::write_file(file, written);

    gifinfo::FileBytes read;
    std::string error;
    ASSERT_TRUE(gifinfo::read_file(file, 1 << 20, read, error)) << error;
    const std::vector<std::uint8_t> bytes(read.Bytes().begin(), read.Bytes().end());
    EXPECT_EQ(bytes, written);

    const frames::Inspection inspection = frames::inspect(bytes, gif::Limits{}, true);
    ASSERT_TRUE(inspection.opened);
    ASSERT_EQ(inspection.frames.size(), 2u);
    EXPECT_TRUE(inspection.frames[1].info.interlaced);
    EXPECT_EQ(inspection.frames[1].rows_decoded, 2u);
    EXPECT_EQ(inspection.composited_pixels, 2u * 4 * 3);
    EXPECT_TRUE(frames::shows_something(inspection));

    std::ostringstream report;
    gifinfo::print_report(report, "two frames.gif", inspection);
    const std::string text = report.str();
    for (const char* line : {"file: two frames.gif\n", "canvas: 4x3\n", "loop: loops forever\n",
                             "frames: 2\n", "status: ok\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " is missing from:\n" << text;
    }
}

TEST(GifinfoEngine, RefusesWhatIsNotAReadableFileOfBoundedSize) {
    const TempFolder folder;
    const fs::path big = folder.path / "big.gif";
    testgif::write_file(big, std::vector<std::uint8_t>((2 << 20) + 1, 0x47));
    struct Case {
        const char* name;
        fs::path path;
        const char* says; ///< part of the error, or "" for any text
    };
    const Case cases[] = {
        {"missing", folder.path / "missing.gif", ""},
        {"folder", folder.path, "it is a folder, not a file"},
        {"larger than the bound", big, "the file is larger than 2 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gifinfo::FileBytes bytes;
        std::string error;
        EXPECT_FALSE(gifinfo::read_file(c.path, 2 << 20, bytes, error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

} // namespace
