// The freedesktop pieces of making the viewer the default GIF program.
#include "DesktopEntry.h"

#include <cwctype>
#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace setdefault {

namespace fs = std::filesystem;

namespace {
// The length of the well-formed UTF-8 sequence at `at` (1 to 4) and its code point, or 0 when
// the bytes there are not UTF-8 (stray continuation bytes, overlong forms, surrogates, values
// beyond U+10FFFF, a cut sequence).
std::size_t Utf8Sequence(const std::string& text, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    return length;
}

bool IsControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}
} // namespace

std::string Printable(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8Sequence(text, i, codePoint);
        if (length == 0 || IsControl(codePoint)) {
            const auto byte = static_cast<unsigned char>(text[i]);
            result += "\\x";
            result += digits[byte >> 4];
            result += digits[byte & 0xF];
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

std::string CheckViewerPath(const std::string& path) {
    if (path.empty())
        return "no viewer path was given";
    // Appended, not "'" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that insert.
    std::string shown = "'";
    shown += Printable(path);
    shown += '\'';
    // The path goes into a desktop entry, whose values are UTF-8 and whose Exec quoting has no
    // way to carry a line break, a tab or any other control character to the program.
    for (std::size_t i = 0; i < path.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8Sequence(path, i, codePoint);
        if (length == 0)
            return shown + " is not valid UTF-8, which a desktop entry needs";
        if (IsControl(codePoint))
            return shown + " contains control characters";
        i += length;
    }
#ifdef _WIN32
    const fs::path viewer(std::u8string(path.begin(), path.end())); // UTF-8, not the code page
#else
    const fs::path viewer(path); // bytes, as the system keeps them
#endif
    if (!viewer.is_absolute())
        return shown + " is not a full path";
    std::error_code error;
    const fs::file_status status = fs::status(viewer, error);
    if (error || !fs::exists(status))
        return shown + " does not exist";
    if (!fs::is_regular_file(status))
        return shown + " is not a regular file";
#ifdef _WIN32
    std::wstring extension = viewer.extension().wstring();
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    if (extension != L".exe")
        return shown + " is not a program (.exe)";
#else
    if (::access(path.c_str(), X_OK) != 0)
        return shown + " is not executable";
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
struct Line {
    std::string text; // without its line break
    bool broken;      // followed by a line break in the file
};

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back({text.substr(start), false});
            break;
        }
        lines.push_back({text.substr(start, end - start), true});
        start = end + 1;
    }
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
    std::vector<Line> lines = SplitLines(text);
    // Lines of our own follow the file's line ends, so a CRLF file stays CRLF.
    const std::string end =
        !lines.empty() && !lines.front().text.empty() && lines.front().text.back() == '\r' ? "\r"
                                                                                           : "";
    const Line entry{mimeType + "=" + desktopId + end, true};

    std::size_t group = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i].text) == "[Default Applications]") {
            group = i;
            break;
        }
    }
    if (group == lines.size()) {
        if (!lines.empty() && !Trim(lines.back().text).empty())
            lines.push_back({end, true});
        lines.push_back({"[Default Applications]" + end, true});
        lines.push_back(entry);
    } else {
        std::size_t groupEnd = group + 1;
        while (groupEnd < lines.size() && !IsGroupHeader(lines[groupEnd].text))
            ++groupEnd;
        bool replaced = false;
        for (std::size_t i = group + 1; i < groupEnd;) {
            if (IsKey(lines[i].text, mimeType)) {
                if (replaced) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    --groupEnd;
                    continue;
                }
                lines[i] = entry;
                replaced = true;
            }
            ++i;
        }
        if (!replaced) {
            // After the group's last entry, before any blank lines that separate it from the next.
            std::size_t at = groupEnd;
            while (at > group + 1 && Trim(lines[at - 1].text).empty())
                --at;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        }
    }

    // Every line as it was: a last line without a line break keeps it that way unless a line
    // now follows it.
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        result += lines[i].text;
        if (lines[i].broken || i + 1 < lines.size())
            result += '\n';
    }
    return result;
}

} // namespace setdefault
