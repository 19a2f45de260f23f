// A whole file's bytes, mapped or read: exactly the file's bytes as it was opened, a file over
// the caller's limit refused before anything is read, and what cannot be read said with its
// reason.
#include "platform/sys/file_bytes.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using zoetrel::FileBytes;
using zoetrel::FileProblem;

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i * 7 + seed);
    return bytes;
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> Held(const FileBytes& file) {
    return {file.Bytes().begin(), file.Bytes().end()};
}

TEST(FileBytes, OpensWithinTheLimitOrSaysWhyNot) {
    enum class Make { file, folder, nothing };
    struct Case {
        const char* name;
        Make make;
        std::size_t size;
        std::uint64_t limit;
        FileBytes::Status status;
        FileProblem problem;
        const char* reason;
    };
    using enum FileBytes::Status;
    const Case cases[] = {
        {"a file of the limit's size", Make::file, 70'000, 70'000, ok, FileProblem::none, ""},
        {"an empty file", Make::file, 0, 100, ok, FileProblem::none, ""},
        {"a byte over the limit", Make::file, 70'001, 70'000, tooLarge, FileProblem::none, ""},
        {"a missing file", Make::nothing, 0, 100, cannotRead, FileProblem::missing,
         "the file does not exist"},
        {"a folder", Make::folder, 0, 100, cannotRead, FileProblem::folder, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempFolder folder;
        const fs::path path = folder / "picture.gif";
        const std::vector<std::uint8_t> bytes = Pattern(c.size);
        if (c.make == Make::file)
            Write(path, bytes);
        else if (c.make == Make::folder)
            fs::create_directory(path);
        FileBytes file;
        EXPECT_EQ(file.Open(path, c.limit), c.status);
        EXPECT_EQ(file.Problem(), c.problem);
        EXPECT_EQ(file.Reason(), c.reason);
        EXPECT_FALSE(file.Changed());
        EXPECT_EQ(Held(file), c.status == ok ? bytes : std::vector<std::uint8_t>());
    }
}

// The bytes are the file's as it was opened, for as long as they are held: another program
// replacing the file meanwhile changes nothing in them.
TEST(FileBytes, KeepsTheBytesOfTheFileAsItWasOpened) {
    const testsupport::TempFolder folder;
    const fs::path path = folder / "picture.gif";
    const std::vector<std::uint8_t> first = Pattern(70'000, 1);
    Write(path, first);
    FileBytes file;
    ASSERT_EQ(file.Open(path, 1 << 20), FileBytes::Status::ok);
    Write(folder / "new.gif", Pattern(50'000, 2));
#ifdef _WIN32
    // Windows keeps a mapped file in place: it cannot be replaced while it is held.
    std::error_code refused;
    fs::rename(folder / "new.gif", path, refused);
    EXPECT_TRUE(refused);
#else
    fs::rename(folder / "new.gif", path);
#endif
    EXPECT_EQ(Held(file), first);
    EXPECT_FALSE(file.Changed());
}

// Many pictures open at once, more than the mapping guard keeps records for: each has its own
// file's bytes, mapped or read.
TEST(FileBytes, ManyFilesAtOnceEachHoldTheirOwnBytes) {
    const testsupport::TempFolder folder;
    std::vector<std::unique_ptr<FileBytes>> files;
    for (int i = 0; i < 100; ++i) {
        const fs::path path = folder / ("picture" + std::to_string(i) + ".gif");
        Write(path, Pattern(std::size_t(4096 + i), std::uint8_t(i)));
        files.push_back(std::make_unique<FileBytes>());
        ASSERT_EQ(files.back()->Open(path, 1 << 20), FileBytes::Status::ok) << i;
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Held(*files[std::size_t(i)]), Pattern(std::size_t(4096 + i), std::uint8_t(i)))
            << i;
}

} // namespace
