// The freedesktop pieces of making the viewer the default GIF program.
#include "DesktopEntry.h"

#include <cwctype>
#include <filesystem>
#include <sstream>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace setdefault {

namespace fs = std::filesystem;

std::string CheckViewerPath(const std::string& path) {
    if (path.empty())
        return "no viewer path was given";
#ifdef _WIN32
    const fs::path viewer(std::u8string(path.begin(), path.end())); // UTF-8, not the code page
#else
    const fs::path viewer(path); // bytes, as the system keeps them
#endif
    if (!viewer.is_absolute())
        return "'" + path + "' is not a full path";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return "'" + path + "' contains control characters";
    }
    std::error_code error;
    const fs::file_status status = fs::status(viewer, error);
    if (error || !fs::exists(status))
        return "'" + path + "' does not exist";
    if (!fs::is_regular_file(status))
        return "'" + path + "' is not a regular file";
#ifdef _WIN32
    std::wstring extension = viewer.extension().wstring();
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    if (extension != L".exe")
        return "'" + path + "' is not a program (.exe)";
#else
    if (::access(path.c_str(), X_OK) != 0)
        return "'" + path + "' is not executable";
#endif
    return {};
}

std::string ExecLine(const std::string& path) {
    // Quoted only when it has to be: xdg-utils reads the program as the Exec line's first word
    // and does not understand quotes.
    const bool needsQuotes = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string argument = needsQuotes ? "\"" : "";
    for (const char c : path) {
        if (c == '%') {
            argument += "%%";
        } else if (needsQuotes && (c == '"' || c == '`' || c == '$')) {
            argument += "\\\\"; // the quoting backslash, itself escaped for the string value
            argument += c;
        } else if (needsQuotes && c == '\\') {
            argument += "\\\\\\\\";
        } else {
            argument += c;
        }
    }
    if (needsQuotes)
        argument += '"';
    return argument + " %f";
}

std::string DesktopEntryText(const std::string& path) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Zoetrel\n";
    text += "GenericName=GIF Viewer\n";
    text += "Comment=View animated GIF pictures at any scale and speed\n";
    text += "Exec=" + ExecLine(path) + "\n";
    text += "Icon=zoetrel\n";
    text += "Terminal=false\n";
    text += "Categories=Graphics;Viewer;\n";
    text += "MimeType=image/gif;\n";
    return text;
}

namespace {
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool IsGroupHeader(const std::string& line) {
    const std::string trimmed = Trim(line);
    return !trimmed.empty() && trimmed.front() == '[';
}

bool IsKey(const std::string& line, const std::string& key) {
    const auto equals = line.find('=');
    return equals != std::string::npos && Trim(line.substr(0, equals)) == key;
}
} // namespace

std::string SetDefaultApplication(const std::string& text, const std::string& mimeType,
                                  const std::string& desktopId) {
    const std::string entry = mimeType + "=" + desktopId;
    std::vector<std::string> lines = SplitLines(text);

    std::size_t group = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i]) == "[Default Applications]") {
            group = i;
            break;
        }
    }
    if (group == lines.size()) {
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.emplace_back("[Default Applications]");
        lines.push_back(entry);
    } else {
        std::size_t end = group + 1;
        while (end < lines.size() && !IsGroupHeader(lines[end]))
            ++end;
        bool replaced = false;
        for (std::size_t i = group + 1; i < end;) {
            if (IsKey(lines[i], mimeType)) {
                if (replaced) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    --end;
                    continue;
                }
                lines[i] = entry;
                replaced = true;
            }
            ++i;
        }
        if (!replaced) {
            // After the group's last entry, before any blank lines that separate it from the next.
            std::size_t at = end;
            while (at > group + 1 && Trim(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        }
    }

    std::string result;
    for (const std::string& line : lines)
        result += line + "\n";
    return result;
}

} // namespace setdefault
