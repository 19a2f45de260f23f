// Starting programs without a shell: every argument reaches a detached program exactly as given
// (on Windows, however it had to be quoted on the way), a program that cannot start is an error
// code at once with the system's words for it, and on Linux only executable files in fixed
// folders are taken for system programs.
#include "platform/proc/process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace fs = std::filesystem;
namespace proc = zoetrel::proc;
using proc::NativeString;

namespace {

// The probe is built beside this program.
fs::path Probe() {
#ifdef _WIN32
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / "proc_probe.exe";
#else
    return fs::read_symlink("/proc/self/exe").parent_path() / "proc_probe";
#endif
}

NativeString Native(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).native();
}

// The probe's report once it is there (waiting at most 10 s): the arguments it got, in UTF-8.
std::vector<std::string> WaitForReport(const fs::path& report, bool& found) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(found = fs::exists(report)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(report, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

TEST(Process, StartDetachedPassesEveryArgumentExactly) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    std::vector<Case> cases = {
        {"plain", {"a", "picture.gif"}},
        {"nothing", {}},
        {"blanks", {"two words", " leading", "trailing ", "tab\there", "line\nbreak"}},
        {"empty ones", {"", "between", ""}},
        {"quotes", {"say \"hi\"", "\"", "\"\"", "end\""}},
        {"backslashes",
         {"C:\\folder\\", "a\\\\b", "back\\\"quote", "\\\\server\\share\\x y\\", "\\"}},
        {"options and shell words", {"-h", "--", "$HOME", "%PATH%", "a;b|c&d", "*.gif"}},
        {"beyond ASCII", {"\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac.gif"}},
    };
#ifndef _WIN32
    cases.push_back({"bytes that are no UTF-8", {"\xff\xfe", "caf\xe9.gif"}});
#endif
    const testsupport::TempFolder folder;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path report = folder / ("report" + std::to_string(i));
        std::vector<NativeString> arguments{report.native()};
        for (const std::string& argument : c.arguments)
            arguments.push_back(Native(argument));
        ASSERT_EQ(proc::StartDetached(Probe().native(), arguments), 0);
        bool found = false;
        const std::vector<std::string> got = WaitForReport(report, found);
        ASSERT_TRUE(found) << "the probe wrote no report";
        EXPECT_EQ(got, c.arguments);
    }
}

TEST(Process, AProgramThatCannotStartIsAnErrorAtOnce) {
    const testsupport::TempFolder folder;
    const int code = proc::StartDetached((folder / "missing").native() + proc::ExecutableSuffix(),
                                         {Native("argument")});
#ifdef _WIN32
    constexpr int fileNotFound = 2; // ERROR_FILE_NOT_FOUND
#else
    constexpr int fileNotFound = ENOENT;
#endif
    EXPECT_EQ(code, fileNotFound);
    const std::string text = proc::SystemErrorText(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string(" \r\n").find(text.back()), std::string::npos)
        << "ends in a blank: \"" << text << '"';
}

TEST(Process, ErrorTextsNameWhatFailedInsteadOfAPlaceholder) {
#ifdef _WIN32
    constexpr int badFormat = 193; // ERROR_BAD_EXE_FORMAT, whose text has an insert
#else
    constexpr int badFormat = ENOEXEC;
#endif
    // The second subject holds the placeholder itself: filling it in must not go on forever.
    for (const std::string subject : {"C:\\Tools\\odd name \xC3\xA9.exe", "100%1.exe"}) {
        std::string text = proc::SystemErrorText(badFormat, subject);
        ASSERT_FALSE(text.empty());
#ifdef _WIN32
        EXPECT_NE(text.find(subject), std::string::npos) << text;
        for (std::size_t at; (at = text.find(subject)) != std::string::npos;)
            text.erase(at, subject.size());
        EXPECT_EQ(text.find("%1"), std::string::npos) << text;
#else
        EXPECT_EQ(text, std::strerror(badFormat)) << "Linux texts name nothing";
#endif
    }
}

TEST(Process, SystemProgramsAreExecutableFilesInTheFoldersGiven) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows elevates through the shell and looks up no system programs";
#else
    const testsupport::TempFolder folder;
    const fs::path bin = folder / "bin";
    fs::create_directories(bin / "folder");
    std::ofstream(bin / "plain") << "data";
    std::ofstream(bin / "tool") << "#!/bin/sh\n";
    fs::permissions(bin / "tool", fs::perms::owner_exec, fs::perm_options::add);
    struct Case {
        const char* name;
        NativeString path;
        int check; ///< CheckExecutable()
    };
    const Case cases[] = {
        {"an executable file", bin / "tool", 0},
        {"a file nobody may run", bin / "plain", EACCES},
        {"a folder", bin / "folder", EISDIR},
        {"nothing", bin / "missing", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(proc::CheckExecutable(c.path), c.check);
    }
    // Relative folders are never searched: "." would pick a file from the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(bin);
    EXPECT_EQ(proc::FindSystemProgram("tool", {".", "bin", ""}), "");
    fs::current_path(before);
    EXPECT_EQ(proc::FindSystemProgram("tool", {bin / "folder", bin}), bin / "tool");
    EXPECT_EQ(proc::FindSystemProgram("plain", {bin}), "");
    EXPECT_EQ(proc::FindSystemProgram("folder", {bin}), "");
    EXPECT_EQ(proc::FindSystemProgram("sh", proc::SystemFolders()).empty(),
              !fs::exists("/usr/bin/sh") && !fs::exists("/bin/sh"));
#endif
}

} // namespace
