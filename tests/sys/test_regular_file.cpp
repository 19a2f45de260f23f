// Opening a file to read it whole, only when it is a regular file: every other kind is refused
// at once, with its reason (a named pipe is never waited on, a device never opened), and a file
// shortened between opening and reading says that it changed.
#include "platform/sys/regular_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using zoetrel::FileProblem;
using zoetrel::RegularFile;

namespace {

std::vector<char> Pattern(std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 1);
    return bytes;
}

fs::path Write(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

struct Kind {
    const char* name;
    std::function<fs::path(const testsupport::TempFolder&)> make;
    FileProblem problem; ///< none: it opens
    const char* reason;
    std::uint64_t size = 0;
};

void ExpectOpens(const Kind& kind, RegularFile& file) {
    EXPECT_EQ(file.IsOpen(), kind.problem == FileProblem::none);
    EXPECT_EQ(file.Problem(), kind.problem);
    EXPECT_EQ(file.Reason(), kind.reason);
    EXPECT_EQ(file.Descriptor() >= 0, file.IsOpen());
    if (file.IsOpen())
        EXPECT_EQ(file.Size(), kind.size);
    else
        EXPECT_FALSE(file.ReadAll(nullptr));
}

TEST(RegularFile, OpensRegularFilesAndRefusesFoldersAndMissingNames) {
    using Folder = testsupport::TempFolder;
    const Kind kinds[] = {
        {"a regular file", [](const Folder& d) { return Write(d / "a.gif", Pattern(5000)); },
         FileProblem::none, "", 5000},
        {"an empty file", [](const Folder& d) { return Write(d / "empty.gif", {}); },
         FileProblem::none, "", 0},
        {"a folder",
         [](const Folder& d) {
             fs::create_directory(d / "folder.gif");
             return d / "folder.gif";
         },
         FileProblem::folder, "it is a folder"},
        {"a missing name", [](const Folder& d) { return d / "missing.gif"; }, FileProblem::missing,
         "the file does not exist"},
        {"a name in a missing folder", [](const Folder& d) { return d / "nowhere" / "a.gif"; },
         FileProblem::missing, "the file does not exist"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const testsupport::TempFolder folder;
        RegularFile file = RegularFile::Open(kind.make(folder));
        ExpectOpens(kind, file);
    }
}

// Opening a named pipe for reading waits for a writer, and opening a device may act on it: both
// are refused before they are opened. Each open runs on a thread of its own and is given 10 s;
// one that hangs on the pipe is released by opening the pipe's other end.
TEST(RegularFile, NeverWaitsOnANamedPipeNorOpensADevice) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipes or sockets among its files (its pipes live in "
                    "\\\\.\\pipe\\), and opening them there does not wait";
#else
    using Folder = testsupport::TempFolder;
    const Kind kinds[] = {
        {"a named pipe",
         [](const Folder& d) {
             EXPECT_EQ(::mkfifo((d / "pipe.gif").c_str(), 0600), 0);
             return d / "pipe.gif";
         },
         FileProblem::namedPipe, "it is a named pipe, not a file"},
        {"a device", [](const Folder&) { return fs::path("/dev/null"); }, FileProblem::device,
         "it is a device, not a file"},
        {"a socket",
         [](const Folder& d) {
             const fs::path path = d / "socket.gif";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             path.native().copy(address.sun_path, sizeof address.sun_path - 1);
             const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
             EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                       0);
             ::close(socket);
             return path;
         },
         FileProblem::socket, "it is a socket, not a file"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const testsupport::TempFolder folder;
        const fs::path path = kind.make(folder);
        auto opening = std::async(std::launch::async, [&path] { return RegularFile::Open(path); });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "opening waited";
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            opening.wait();
            ::close(writer);
        }
        RegularFile file = opening.get();
        ExpectOpens(kind, file);
    }
#endif
}

// ReadAll() reads the size the file had when it was opened; a file that became shorter since
// fails with `changed`, whatever else is then in it.
TEST(RegularFile, ReadsTheWholeFileOrSaysThatItChanged) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t sizeWhenRead;
        bool reads;
    };
    const Case cases[] = {
        {"every byte", 70'000, 70'000, true},
        {"an empty file", 0, 0, true},
        {"grown meanwhile: what it had when opened", 5000, 9000, true},
        {"shortened meanwhile", 70'000, 100, false},
        {"emptied meanwhile", 5000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempFolder folder;
        const std::vector<char> bytes = Pattern(c.size);
        const fs::path path = Write(folder / "file.gif", bytes);
        RegularFile file = RegularFile::Open(path);
        ASSERT_TRUE(file.IsOpen()) << file.Reason();
        if (c.sizeWhenRead > c.size)
            Write(path, Pattern(c.sizeWhenRead));
        else if (c.sizeWhenRead < c.size)
            fs::resize_file(path, c.sizeWhenRead);
        std::vector<char> read(c.size + 1, '\xee');
        EXPECT_EQ(file.ReadAll(read.data()), c.reads);
        if (c.reads) {
            EXPECT_EQ(file.Problem(), FileProblem::none);
            EXPECT_EQ(std::vector<char>(read.begin(), read.begin() + std::ptrdiff_t(c.size)),
                      bytes);
            EXPECT_EQ(read.back(), '\xee'); // not a byte more
        } else {
            EXPECT_EQ(file.Problem(), FileProblem::changed);
            EXPECT_EQ(file.Reason(), "the file changed while it was read");
        }
    }
}

} // namespace
