// SetDefault: makes the viewer whose full path it is given the default program for GIF pictures.
// Linux: the viewer's desktop entry plus the image/gif default of the freedesktop MIME mechanism,
// system-wide when run as root, otherwise for the user. Windows: the .gif file association.
#include "DesktopEntry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;
constexpr int kFailed = 3;

#ifndef _WIN32

// The first entry of a colon-separated list of folders, or `fallback` when the list is unset.
std::string FirstDirectory(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return fallback;
    std::string list(value);
    const auto colon = list.find(':');
    const std::string first = list.substr(0, colon);
    return first.empty() ? fallback : first;
}

std::string HomeBased(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return {};
    return std::string(home) + underHome;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Writes beside the target and renames over it, so a reader never sees half a file.
bool WriteFileAtomically(const fs::path& path, const std::string& text, std::string& error) {
    std::error_code code;
    fs::create_directories(path.parent_path(), code);
    if (code) {
        error = "cannot create " + path.parent_path().string() + ": " + code.message();
        return false;
    }
    const fs::path temporary = path.string() + ".setdefault-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            fs::remove(temporary, code);
            return false;
        }
    }
    fs::permissions(temporary,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    code);
    fs::rename(temporary, path, code);
    if (code) {
        error = "cannot replace " + path.string() + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

// Refreshes the folder's MIME cache so that "Open with" lists pick up the entry too. Optional:
// the default itself does not need it, so a missing tool is no failure.
void RefreshMimeCache(const fs::path& applications) {
    std::string tool = "update-desktop-database";
    std::string folder = applications.string();
    char* arguments[] = {tool.data(), folder.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, tool.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        std::cout << "Refreshed the MIME cache of " << folder << "\n";
}

int MakeDefault(const std::string& viewer) {
    const bool systemWide = ::geteuid() == 0;
    const std::string dataDirectory = systemWide ? FirstDirectory("XDG_DATA_DIRS", "/usr/share")
                                                 : HomeBased("XDG_DATA_HOME", "/.local/share");
    const std::string configDirectory = systemWide ? FirstDirectory("XDG_CONFIG_DIRS", "/etc/xdg")
                                                   : HomeBased("XDG_CONFIG_HOME", "/.config");
    if (dataDirectory.empty() || configDirectory.empty()) {
        std::cerr << "SetDefault: cannot find the home folder (HOME is not set)\n";
        return kFailed;
    }

    const fs::path entry = fs::path(dataDirectory) / "applications" / setdefault::kDesktopFileId;
    const fs::path mimeapps = fs::path(configDirectory) / "mimeapps.list";
    std::string error;
    if (!WriteFileAtomically(entry, setdefault::DesktopEntryText(viewer), error)) {
        std::cerr << "SetDefault: " << error << "\n";
        return kFailed;
    }
    std::cout << "Wrote the desktop entry " << entry.string() << " for " << viewer << "\n";
    RefreshMimeCache(entry.parent_path());

    const std::string updated =
        setdefault::SetDefaultApplication(fs::exists(mimeapps) ? ReadFile(mimeapps) : std::string(),
                                          setdefault::kMimeType, setdefault::kDesktopFileId);
    if (!WriteFileAtomically(mimeapps, updated, error)) {
        std::cerr << "SetDefault: " << error << "\n";
        return kFailed;
    }
    std::cout << "Set " << setdefault::kDesktopFileId << " as the default for "
              << setdefault::kMimeType << " in " << mimeapps.string()
              << (systemWide ? " (all users)" : " (this user)") << "\n";
    return 0;
}

#else // _WIN32

std::string ToUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

// The viewer passes its path as the whole parameter text, unquoted even with blanks in it, so
// everything after our own program name is the path.
std::wstring ParameterText() {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t')
            ++line;
    }
    std::wstring text(line);
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(L" \t") - first + 1);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// ERROR_SUCCESS, or the registry's error code.
LONG SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LONG result =
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    result = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result;
}

int MakeDefault(const std::wstring& viewer) {
    // Started with administrator rights, so the machine-wide classes. A choice the user made
    // in the shell's own "Open with" dialog still takes precedence over these keys.
    const HKEY root = HKEY_LOCAL_MACHINE;
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring progId = L"Zoetrel.gif";
    struct Value {
        std::wstring key;
        const wchar_t* name;
        std::wstring data;
    };
    const Value values[] = {
        {classes + progId, nullptr, L"GIF picture"},
        {classes + progId + L"\\DefaultIcon", nullptr, L"\"" + viewer + L"\",0"},
        {classes + progId + L"\\shell\\open\\command", nullptr, L"\"" + viewer + L"\" \"%1\""},
        {classes + L".gif", nullptr, progId},
        {classes + L".gif\\OpenWithProgids", progId.c_str(), L""},
    };
    for (const Value& value : values) {
        const LONG result = SetValue(root, value.key, value.name, value.data);
        if (result != ERROR_SUCCESS) {
            std::cerr << "SetDefault: cannot write HKEY_LOCAL_MACHINE\\" << ToUtf8(value.key)
                      << " (error " << result << ")\n";
            return kFailed;
        }
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    std::cout << "Associated .gif files with " << ToUtf8(viewer) << " (" << ToUtf8(progId) << ")\n";
    return 0;
}

#endif

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const std::wstring wideViewer = ParameterText();
    const std::string viewer = ToUtf8(wideViewer);
#else
    if (argc != 2) {
        std::cerr << "Usage: SetDefault <full path of the viewer>\n"
                     "Makes that viewer the default program for GIF pictures.\n";
        return kUsage;
    }
    const std::string viewer = argv[1];
#endif
    const std::string refusal = setdefault::CheckViewerPath(viewer);
    if (!refusal.empty()) {
        std::cerr << "SetDefault: " << refusal << "; nothing was changed.\n";
        return kRefused;
    }
#ifdef _WIN32
    return MakeDefault(wideViewer);
#else
    return MakeDefault(viewer);
#endif
}
