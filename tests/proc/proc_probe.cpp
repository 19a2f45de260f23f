// Test program: writes the arguments it was given after the first, each followed by a NUL, to the
// file its first argument names, as proc::ProgramArguments reads them: their exact bytes on
// Linux, UTF-8 of the UTF-16 command line on Windows. The file is written under another name and
// renamed into place, so a test that looks for it finds it whole.
#include "platform/proc/process.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    const auto arguments = zoetrel::proc::ProgramArguments(argc, argv);
    if (arguments.size() < 2)
        return 2;
    const std::filesystem::path report(arguments[1]);
    std::filesystem::path part = report;
    part += ".part";
    FILE* file = nullptr;
#ifdef _WIN32
    file = _wfopen(part.c_str(), L"wb");
#else
    file = std::fopen(part.c_str(), "wb");
#endif
    if (file == nullptr)
        return 3;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::u8string utf8 = std::filesystem::path(arguments[i]).u8string();
#ifdef _WIN32
        const std::string bytes(utf8.begin(), utf8.end());
#else
        const std::string& bytes = arguments[i]; // exact bytes, UTF-8 or not
#endif
        std::fwrite(bytes.c_str(), 1, bytes.size() + 1, file);
    }
    std::error_code error;
    if (std::fclose(file) != 0)
        return 3;
    std::filesystem::rename(part, report, error);
    return error ? 3 : 0;
}
