// Windows: detached starts with each argument quoted by the rules programs parse their command
// line with, elevation through the shell's "runas" verb, and system error texts.
#include "platform/proc/process.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>

namespace zoetrel::proc {

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it is empty or
// holds a blank or a quote; backslashes doubled only before a quote or the closing quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::string Utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

int StartDetached(const NativeString& program, const std::vector<NativeString>& arguments) {
    std::wstring line;
    AppendQuoted(line, program);
    for (const NativeString& argument : arguments) {
        line += L' ';
        AppendQuoted(line, argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handles inherited and no console: the new instance shares nothing with this one.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &process))
        return int(GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int CheckExecutable(const NativeString& path) {
    (void)path; // the shell says itself what it cannot start
    return 0;
}

const std::vector<NativeString>& SystemFolders() {
    static const std::vector<NativeString> none;
    return none;
}

// No elevation program is looked up on Windows: the shell's "runas" verb does the work.
NativeString FindSystemProgram(const NativeString& name, const std::vector<NativeString>& folders) {
    (void)name;
    (void)folders;
    return {};
}

int StartElevated(const NativeString& elevator, const NativeString& program,
                  const NativeString& parameters, const std::function<void*()>& ownerWindow,
                  ElevationEnded ended) {
    (void)elevator;
    (void)ended; // the shell reports a refusal at once, through the result
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No error box from the shell (the caller raises its own), and return only once the start
    // is done.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = ownerWindow ? static_cast<HWND>(ownerWindow()) : nullptr;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return int(GetLastError());
    return 0;
}

NativeString ElevationProgramName() {
    return L"";
}

namespace {

// Whether `argv` holds the process's own arguments (main()'s is a copy of the runtime's).
bool IsProcessArgv(int argc, char** argv) {
    if (argv == nullptr || argc != __argc || __argv == nullptr)
        return false;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr || __argv[i] == nullptr || std::strcmp(argv[i], __argv[i]) != 0)
            return false;
    return true;
}

} // namespace

std::vector<NativeString> ProgramArguments(int argc, char** argv) {
    std::vector<NativeString> arguments;
    if (IsProcessArgv(argc, argv)) {
        int count = 0;
        wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
        if (split != nullptr) {
            arguments.assign(split, split + count);
            LocalFree(split);
            return arguments;
        }
    }
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, nullptr, 0);
        NativeString argument(std::size_t(units > 0 ? units - 1 : 0), L'\0');
        if (units > 1)
            MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, argument.data(), units);
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

NativeString ExecutableSuffix() {
    return L".exe";
}

std::string SystemErrorText(int code, const std::string& subject) {
    // Inserts are filled in by hand: with an argument array, a text asking for more inserts than
    // were given would read past it.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length != 0 && buffer != nullptr)
        text = Utf8(buffer, int(length));
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    for (std::size_t at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + subject.size()))
        text.replace(at, 2, subject);
    return text;
}

} // namespace zoetrel::proc
