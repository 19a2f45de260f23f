// A file mapped read-only and its SIGBUS guard: another program shortening the file while it is
// mapped turns the pages it lost into zeros (damage the reader sees), never a crash, on any
// thread, while other mappings come and go; a fault anywhere else goes on to whoever handled it
// before.
#include "platform/sys/mapped_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using zoetrel::MappedFile;
using zoetrel::RegularFile;

namespace {

[[maybe_unused]] constexpr const char* kNoGuard =
    "Windows refuses to shorten a file while it is mapped, so there is no guard to test";

[[maybe_unused]] fs::path Write(const fs::path& path, std::size_t size, char fill) {
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
}

TEST(MappedFile, AFileThatIsNotOpenIsNotMapped) {
    MappedFile mapped;
    EXPECT_FALSE(mapped.Map(RegularFile()));
    EXPECT_TRUE(mapped.Bytes().empty());
    EXPECT_FALSE(mapped.Changed());
}

#ifdef _WIN32
const std::size_t kPage = 4096;
#else
const std::size_t kPage = std::size_t(::sysconf(_SC_PAGESIZE));
#endif

TEST(MappedFile, MapsTheFileAsItIs) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kPage, 3 * kPage + 5}) {
        SCOPED_TRACE(size);
        const testsupport::TempFolder folder;
        const RegularFile file = RegularFile::Open(Write(folder / "a.gif", size, 'g'));
        MappedFile mapped;
        ASSERT_TRUE(mapped.Map(file));
        EXPECT_EQ(std::string(mapped.Bytes().begin(), mapped.Bytes().end()),
                  std::string(size, 'g'));
        EXPECT_FALSE(mapped.Changed());
    }
}

#ifdef _WIN32

// What the guard stands in for on Linux: here the system refuses the cut, and the bytes stay.
TEST(MappedFile, AMappedFileCannotBeShortened) {
    const testsupport::TempFolder folder;
    const fs::path path = Write(folder / "a.gif", 3 * kPage, 'w');
    const RegularFile file = RegularFile::Open(path);
    MappedFile mapped;
    ASSERT_TRUE(mapped.Map(file));
    std::error_code error;
    fs::resize_file(path, kPage, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(fs::file_size(path), 3 * kPage);
    EXPECT_EQ(mapped.Bytes()[3 * kPage - 1], 'w');
    EXPECT_FALSE(mapped.Changed());
}
TEST(MappedFile, PagesTheFileLostReadAsZerosNotACrash) {
    GTEST_SKIP() << kNoGuard;
}
TEST(MappedFile, LostPagesOnSeveralThreadsWhileMappingsComeAndGo) {
    GTEST_SKIP() << kNoGuard;
}
TEST(MappedFile, AFaultOutsideOurMappingsGoesOnToWhoeverHandledItBefore) {
    GTEST_SKIP() << kNoGuard;
}

#else

// Reads one byte through a volatile pointer, so the compiler keeps every read in place.
std::uint8_t ByteAt(const MappedFile& mapped, std::size_t offset) {
    return static_cast<const volatile std::uint8_t*>(mapped.Bytes().data())[offset];
}

// The file is cut by another descriptor, as another program would. Bytes it still has read as
// they were; the rest of its last page reads as zeros (the system's doing); each page it lost
// entirely reads as zeros (the guard's doing), and only reading one marks the file changed.
TEST(MappedFile, PagesTheFileLostReadAsZerosNotACrash) {
    struct Case {
        const char* name;
        std::size_t keep;
    };
    const Case cases[] = {
        {"emptied", 0},
        {"cut inside the second page", kPage + 10},
        {"cut at a page's end", 2 * kPage},
    };
    const std::size_t pages = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempFolder folder;
        const fs::path path = Write(folder / "a.gif", pages * kPage, '\xa5');
        const fs::path other = Write(folder / "b.gif", kPage, 'b');
        const RegularFile file = RegularFile::Open(path);
        const RegularFile otherFile = RegularFile::Open(other);
        MappedFile mapped, untouched;
        ASSERT_TRUE(mapped.Map(file));
        ASSERT_TRUE(untouched.Map(otherFile));

        const int writer = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::ftruncate(writer, off_t(c.keep)), 0);
        ::close(writer);
        EXPECT_FALSE(mapped.Changed()); // nothing lost has been read yet

        const std::size_t keptPages = (c.keep + kPage - 1) / kPage;
        for (std::size_t page = 0; page < pages; ++page) {
            SCOPED_TRACE(page);
            for (const std::size_t offset : {page * kPage + 20, (page + 1) * kPage - 1})
                EXPECT_EQ(ByteAt(mapped, offset), offset < c.keep ? 0xa5 : 0) << offset;
            EXPECT_EQ(mapped.Changed(), page >= keptPages);
        }
        EXPECT_EQ(ByteAt(untouched, 0), 'b');
        EXPECT_FALSE(untouched.Changed());
    }
}

// Readers on several threads find lost pages at once, while other threads map and unmap files
// of their own: each reader sees zeros, only the file that was cut is marked, and the guard's
// records stay right throughout (run it under ThreadSanitizer too).
TEST(MappedFile, LostPagesOnSeveralThreadsWhileMappingsComeAndGo) {
    const testsupport::TempFolder folder;
    constexpr std::size_t kPages = 64;
    const fs::path path = Write(folder / "cut.gif", kPages * kPage, 'c');
    const RegularFile file = RegularFile::Open(path);
    MappedFile mapped;
    ASSERT_TRUE(mapped.Map(file));
    std::filesystem::resize_file(path, 0);

    std::atomic<bool> reading{true};
    std::atomic<int> changedElsewhere{0};
    std::vector<std::thread> churn;
    for (int t = 0; t < 2; ++t) {
        const fs::path own = Write(folder / ("own" + std::to_string(t) + ".gif"), kPage, 'o');
        churn.emplace_back([&reading, &changedElsewhere, own] {
            do {
                const RegularFile ownFile = RegularFile::Open(own);
                MappedFile ownMapped;
                if (ownMapped.Map(ownFile) &&
                    (ByteAt(ownMapped, kPage - 1) != 'o' || ownMapped.Changed()))
                    ++changedElsewhere;
            } while (reading);
        });
    }
    constexpr int kReaders = 2;
    std::vector<int> nonZero(kReaders, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&mapped, &nonZero, r] {
            for (std::size_t page = std::size_t(r); page < kPages; page += kReaders)
                for (const std::size_t offset : {page * kPage, page * kPage + kPage / 2})
                    nonZero[std::size_t(r)] += ByteAt(mapped, offset) != 0;
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    reading = false;
    for (std::thread& thread : churn)
        thread.join();
    EXPECT_EQ(nonZero, std::vector<int>(kReaders, 0));
    EXPECT_TRUE(mapped.Changed());
    EXPECT_EQ(changedElsewhere, 0);
}

// A page of a mapping that is not ours, with its file cut: reading it faults.
const volatile std::uint8_t* ForeignLostPage() {
    const int descriptor = ::memfd_create("foreign", 0);
    if (descriptor < 0 || ::ftruncate(descriptor, off_t(kPage)) != 0)
        std::_Exit(3);
    void* page = ::mmap(nullptr, kPage, PROT_READ, MAP_SHARED, descriptor, 0);
    if (page == MAP_FAILED || ::ftruncate(descriptor, 0) != 0)
        std::_Exit(3);
    return static_cast<const volatile std::uint8_t*>(page);
}

// Maps a file of our own, which installs the guard, then reads a lost page of a mapping that is
// not ours. Exits with 0 if the read returned.
void FaultOutsideOurMappings() {
    const int own = ::memfd_create("own", 0);
    if (own < 0 || ::ftruncate(own, off_t(kPage)) != 0)
        std::_Exit(3);
    const RegularFile file = RegularFile::Open("/proc/self/fd/" + std::to_string(own));
    MappedFile mapped;
    if (!mapped.Map(file))
        std::_Exit(3);
    const volatile std::uint8_t* lost = ForeignLostPage();
    std::_Exit(*lost == 0 ? 0 : 4);
}

// The program's own handler, installed before the guard.
void ExitWith42(int) {
    std::_Exit(42);
}

// Killed by SIGBUS, or by a sanitizer that reported it first: either way the process did not
// carry on reading zeros from someone else's mapping, and did not exit of itself.
bool DiedOfTheFault(int status) {
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGBUS;
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3 &&
           WEXITSTATUS(status) != 4 && WEXITSTATUS(status) != 42;
}

TEST(MappedFile, AFaultOutsideOurMappingsGoesOnToWhoeverHandledItBefore) {
    // Each death test runs in a fresh process of this program, where the guard is not yet in.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FaultOutsideOurMappings(), DiedOfTheFault, "") << "no handler before the guard";
    EXPECT_EXIT(
        {
            struct sigaction action {};
            action.sa_handler = ExitWith42;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGBUS, &action, nullptr);
            FaultOutsideOurMappings();
        },
        testing::ExitedWithCode(42), "")
        << "the program's own handler";
}

#endif

} // namespace
