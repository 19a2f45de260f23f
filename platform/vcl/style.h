// TStyleManager: named looks for the whole program; "Amakrits" travels inside it as a resource.
#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

class TStyleManager {
public:
    /// Applies the registered style `name` (case ignored) to the whole program. When no style
    /// has that name: with `showErrorDialog`, an error box says "Style '<name>' not found"
    /// (Close button); either way the look stays as it was and false is returned.
    static bool TrySetStyle(const QString& name, bool showErrorDialog = true);

    /// Registers a style: a Qt style sheet and a palette file, both resource or file paths. A
    /// name already registered (case ignored) is replaced.
    static void RegisterStyle(const QString& name, const QString& styleSheetPath,
                              const QString& palettePath);
    /// Names of the registered styles, "Windows" (the default look) first.
    static QStringList StyleNames();
    /// Name of the style in use.
    static QString ActiveStyleName();

    /// Reads a palette file: lines "Role = #rrggbb" or "Group.Role = #rrggbb" (Group: Active,
    /// Inactive, Disabled; Role: a QPalette role name); "#" starts a comment line.
    static QPalette ReadPalette(const QString& path, const QPalette& base);
};
