// Test program: writes the arguments it was given after the first, each followed by a NUL, to the
// file its first argument names: their exact bytes on Linux, UTF-8 of the command line as
// CommandLineToArgvW splits it on Windows. The file is written under another name and renamed
// into place, so a test that looks for it finds it whole.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size > 0 ? size : 1), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back(); // the terminating NUL
    return out;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2)
        return 2;
    const std::wstring report = arguments[1];
    const std::wstring part = report + L".part";
    FILE* file = _wfopen(part.c_str(), L"wb");
    if (file == nullptr)
        return 3;
    for (int i = 2; i < count; ++i) {
        const std::string argument = Utf8(arguments[i]);
        std::fwrite(argument.c_str(), 1, argument.size() + 1, file);
    }
    if (std::fclose(file) != 0 ||
        !MoveFileExW(part.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 3;
    return 0;
}

#else

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string report = argv[1];
    const std::string part = report + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr)
        return 3;
    for (int i = 2; i < argc; ++i)
        std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, file);
    if (std::fclose(file) != 0 || std::rename(part.c_str(), report.c_str()) != 0)
        return 3;
    return 0;
}

#endif
