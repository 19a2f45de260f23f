// SetDefault: makes the viewer whose full path it is given the default program for GIF pictures.
// Linux: the viewer's desktop entry plus the image/gif default of the freedesktop MIME mechanism,
// system-wide when run as root (then only for the viewer installed with it), otherwise for the
// user. Windows: the .gif file association.
#include "DesktopEntry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#else
#include <climits>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kRefused = 1;
[[maybe_unused]] constexpr int kUsage = 2; // the Windows half takes no arguments to check
constexpr int kFailed = 3;

#ifndef _WIN32

// The viewer's own file name: as root only the viewer may become everyone's default.
constexpr const char* kViewerName = "zoetrel";

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + setdefault::Printable(path) + ": " + std::strerror(errno);
}

// Where the desktop entry and the default go.
struct Folders {
    std::string applications;
    std::string mimeapps;
};

// For all users: the local administrator's folders. Never /usr/share, which belongs to the
// package manager, and never folders from the environment, which a root process started through
// sudo may have inherited from the user who started it.
Folders SystemFolders() {
    return {"/usr/local/share/applications", "/etc/xdg/mimeapps.list"};
}

// A base folder from `variable` when it holds a full path (a relative one is ignored, as the XDG
// base-directory rules say), otherwise `underHome` below HOME; "" when HOME is no full path.
std::string HomeBased(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/')
        return {};
    return std::string(home) + underHome;
}

// The file that writing to `path` should replace: `path` itself, or the file its symlinks lead
// to, so that a list kept elsewhere (by a dotfile manager) is updated where it lives.
bool ResolveLinks(const std::string& path, std::string& target, std::string& error) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                error = SystemError("cannot look at", current);
                return false;
            }
            target = current;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = current;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            error = SystemError("cannot read the link", current);
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        current =
            link.front() == '/' ? link : fs::path(current).parent_path().string() + "/" + link;
    }
    error = "too many symbolic links at " + setdefault::Printable(path);
    return false;
}

// The whole file at `path`, following symlinks; a missing file is empty. Anything else that
// cannot be read (no permission, a folder, a FIFO, an I/O error) is an error: writing the file
// back would lose what it holds.
bool ReadExisting(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    // Non-blocking, so that a FIFO in its place cannot hang us before it is refused.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        if (errno == ENOENT)
            return true;
        error = SystemError("cannot read", path);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(file, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        error = "cannot read " + setdefault::Printable(path) + ": it is not a regular file";
        ::close(file);
        return false;
    }
    char buffer[65536];
    while (ok) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    if (!ok)
        error = SystemError("cannot read", path);
    ::close(file);
    return ok;
}

bool WriteAll(int file, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(file, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Replaces the file at `path` (through any symlinks, to the file they lead to) with `text` in one
// step: a temporary file beside it, synced, then renamed over it, so a reader never sees half a
// file. A file that was there keeps its mode and owner; a new one gets 0644.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    std::string target;
    if (!ResolveLinks(path, target, error))
        return false;
    const fs::path folder = fs::path(target).parent_path();
    if (target == path) {
        std::error_code code;
        fs::create_directories(folder, code);
        if (code) {
            error =
                "cannot create " + setdefault::Printable(folder.string()) + ": " + code.message();
            return false;
        }
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;

    std::string temporary =
        (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
    const int file = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (file < 0) {
        error = SystemError("cannot create a file in", folder.string());
        return false;
    }
    bool ok = WriteAll(file, text);
    ok = ok && ::fchmod(file, existed ? (old.st_mode & 0777) : 0644) == 0;
    if (ok && existed && ::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0))
        ok = ::fchown(file, old.st_uid, old.st_gid) == 0;
    ok = ok && ::fsync(file) == 0;
    ok = ::close(file) == 0 && ok;
    if (!ok) {
        error = SystemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = SystemError("cannot replace", target);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// A system tool by full path from the standard system folders (a root shell's safe PATH),
// never looked up through PATH, whose relative entries resolve against the current folder.
std::string FindSystemTool(const char* name) {
    for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const std::string candidate = std::string(folder) + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Refreshes the folder's MIME cache so that "Open with" lists pick up the entry too. Optional:
// the default itself does not need it, so a missing tool is no failure.
void RefreshMimeCache(const std::string& applications) {
    std::string tool = FindSystemTool("update-desktop-database");
    if (tool.empty())
        return;
    std::string folder = applications;
    char* arguments[] = {tool.data(), folder.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, tool.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        std::cout << "Refreshed the MIME cache of " << setdefault::Printable(folder) << "\n";
}

// The viewer of this helper's own installation, <prefix>/bin/zoetrel for the helper at
// <prefix>/libexec/zoetrel/SetDefault, found from the helper's real path; "" when that is unknown.
std::string InstalledViewer() {
    std::string self(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size() || self.front() != '/')
        return {};
    self.resize(static_cast<std::size_t>(length));
    // The kernel gives the real path, so ".." here cannot lead through a symlink.
    return (fs::path(self).parent_path() / ZOETREL_BINDIR_FROM_HELPER_DIR / kViewerName)
        .lexically_normal()
        .string();
}

// Whether the real path `canonical` is the file at `installed`: the same real path and the same
// file (device and inode), so neither a name nor a link can pass for it.
bool IsInstalledViewer(const std::string& canonical, const std::string& installed) {
    char* resolved = ::realpath(installed.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    const bool samePath = canonical == resolved;
    std::free(resolved);
    struct stat given {};
    struct stat expected {};
    return samePath && ::stat(canonical.c_str(), &given) == 0 &&
           ::stat(installed.c_str(), &expected) == 0 && given.st_dev == expected.st_dev &&
           given.st_ino == expected.st_ino;
}

// Why the viewer at `viewer` cannot be every user's default ("" when it can), and its real path
// in `canonical`. The default runs for everyone, so it must be the viewer installed with this
// helper, named as the viewer (after symlinks), and only root may be able to change the file or
// any folder above it (a sticky folder, like /tmp, protects root's entries). Any root-owned
// program named zoetrel would do otherwise: a copy of a shell, say.
std::string CheckSystemViewer(const std::string& viewer, std::string& canonical) {
    char* resolved = ::realpath(viewer.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string("its real path is unknown: ") + std::strerror(errno);
    canonical = resolved;
    std::free(resolved);
    // The real path is the one written, so it must fit a desktop entry too.
    const std::string unfit = setdefault::CheckViewerPath(canonical);
    if (!unfit.empty())
        return unfit;
    const std::string shown = setdefault::Printable(canonical);
    if (fs::path(canonical).filename() != kViewerName)
        return shown + " is not named " + kViewerName;
    const std::string installed = InstalledViewer();
    if (installed.empty())
        return "this helper cannot find its own path, and as root only the viewer installed "
               "beside it can be made the default";
    if (!IsInstalledViewer(canonical, installed))
        return "as root only the viewer installed beside this helper, " +
               setdefault::Printable(installed) + ", can be made the default";
    struct stat info {};
    if (::stat(canonical.c_str(), &info) != 0)
        return SystemError("cannot look at", canonical);
    if (info.st_uid != 0)
        return shown + " is not owned by root";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return shown + " is writable by users other than root";
    for (fs::path folder = fs::path(canonical).parent_path();; folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) != 0)
            return SystemError("cannot look at", folder.string());
        const std::string shownFolder = setdefault::Printable(folder.string());
        if (info.st_uid != 0)
            return "its folder " + shownFolder + " is not owned by root";
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
            return "its folder " + shownFolder + " is writable by users other than root";
        if (folder == folder.root_path())
            break;
    }
    return {};
}

int MakeDefault(const std::string& givenViewer) {
    const bool systemWide = ::geteuid() == 0;
    std::string viewer = givenViewer;
    if (systemWide) {
        const std::string refusal = CheckSystemViewer(givenViewer, viewer);
        if (!refusal.empty()) {
            std::cerr << "SetDefault: '" << setdefault::Printable(givenViewer)
                      << "' cannot be the default for all users: " << refusal
                      << "; nothing was changed.\n";
            return kRefused;
        }
    }
    Folders folders;
    if (systemWide) {
        folders = SystemFolders();
    } else {
        const std::string data = HomeBased("XDG_DATA_HOME", "/.local/share");
        const std::string config = HomeBased("XDG_CONFIG_HOME", "/.config");
        if (data.empty() || config.empty()) {
            std::cerr << "SetDefault: cannot find the home folder (HOME is not a full path); "
                         "nothing was changed.\n";
            return kFailed;
        }
        folders = {data + "/applications", config + "/mimeapps.list"};
    }
    const std::string entry = folders.applications + "/" + setdefault::kDesktopFileId;

    // Everything is read before anything is written: a list that cannot be read must not be
    // replaced by one that holds only our line.
    std::string list;
    std::string error;
    if (!ReadExisting(folders.mimeapps, list, error)) {
        std::cerr << "SetDefault: " << error << "; nothing was changed.\n";
        return kFailed;
    }
    const std::string updated =
        setdefault::SetDefaultApplication(list, setdefault::kMimeType, setdefault::kDesktopFileId);

    if (!WriteFileAtomically(entry, setdefault::DesktopEntryText(viewer), error)) {
        std::cerr << "SetDefault: " << error << "\n";
        return kFailed;
    }
    std::cout << "Wrote the desktop entry " << setdefault::Printable(entry) << " for "
              << setdefault::Printable(viewer) << "\n";
    RefreshMimeCache(folders.applications);

    if (updated != list && !WriteFileAtomically(folders.mimeapps, updated, error)) {
        std::cerr << "SetDefault: " << error << "\n";
        return kFailed;
    }
    std::cout << "Set " << setdefault::kDesktopFileId << " as the default for "
              << setdefault::kMimeType << " in " << setdefault::Printable(folders.mimeapps)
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
