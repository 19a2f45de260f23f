// TStyleManager: named looks for the whole program; "Amakrits" travels inside it as a resource.
#include "platform/vcl/style.h"

#include "platform/vcl/application.h"

#include <QApplication>
#include <QFile>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>
#include <vector>

// Keeps the registered looks and the active name in one registry shared by the static methods,
// built on its first use with the built-in look already in it. Applying a look finds its entry by
// name, saves the program's original Qt style and palette once, then installs Fusion, the palette
// read from the entry's file and the style sheet. Going back to the default look restores what was
// saved. This function stays outside any namespace because Q_INIT_RESOURCE does not work inside
// one.
static void InitStyleResources() {
    // The resources of a static library must be pulled in by hand.
    Q_INIT_RESOURCE(styles);
}

namespace {

const QString kDefaultStyle = QStringLiteral("Windows");

struct RegisteredStyle {
    QString name;
    QString styleSheetPath;
    QString palettePath;
};

struct Registry {
    std::vector<RegisteredStyle> styles;
    QString active = kDefaultStyle;
    // Set by the first switch to a registered style; until then the two fields below hold nothing
    // to restore.
    bool defaultsSaved = false;
    QString defaultStyleName; ///< the Qt style in use before any of ours
    QPalette defaultPalette;

    Registry() {
        InitStyleResources();
        styles.push_back({QStringLiteral("Amakrits"), QStringLiteral(":/styles/amakrits.qss"),
                          QStringLiteral(":/styles/amakrits.palette")});
    }

    // The pointer leads into the vector, so it holds only until the next style is appended.
    RegisteredStyle* Find(const QString& name) {
        for (RegisteredStyle& style : styles) {
            if (style.name.compare(name, Qt::CaseInsensitive) == 0)
                return &style;
        }
        return nullptr;
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// A file that cannot be opened reads as a null string, the same to callers as an empty file.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Must run before the first style change. Later calls return early, because by then the
// application's style and palette are no longer the original ones.
void SaveDefaults(Registry& registry) {
    if (registry.defaultsSaved)
        return;
    registry.defaultsSaved = true;
    registry.defaultStyleName = QApplication::style()->name();
    registry.defaultPalette = QApplication::palette();
}

} // namespace

// Starts from `base` and overrides only what the file names, so an unreadable file gives `base`
// back. Lines with no "=", an invalid colour or an unknown role or group are skipped. Later lines
// win.
QPalette TStyleManager::ReadPalette(const QString& path, const QPalette& base) {
    QPalette palette = base;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
    const QString text = ReadText(path);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QColor color(line.mid(equals + 1).trimmed());
        if (!color.isValid())
            continue;
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        const QString roleName = dot < 0 ? key : key.mid(dot + 1);
        bool ok = false;
        const int role = roles.keyToValue(roleName.toLatin1().constData(), &ok);
        if (!ok)
            continue;
        // Without a group the colour goes to all groups, so "Text = #ffffff" placed after
        // "Disabled.Text = #808080" overwrites the disabled colour too.
        if (dot < 0) {
            palette.setColor(static_cast<QPalette::ColorRole>(role), color);
            continue;
        }
        const int group = groups.keyToValue(key.left(dot).toLatin1().constData(), &ok);
        if (ok)
            palette.setColor(static_cast<QPalette::ColorGroup>(group),
                             static_cast<QPalette::ColorRole>(role), color);
    }
    return palette;
}

bool TStyleManager::TrySetStyle(const QString& name, bool showErrorDialog) {
    Registry& registry = TheRegistry();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (name.compare(kDefaultStyle, Qt::CaseInsensitive) == 0) {
        // With nothing saved, no registered style was ever applied and the look is already the
        // default; only the name is set.
        if (app != nullptr && registry.defaultsSaved) {
            app->setStyleSheet(QString());
            QApplication::setStyle(QStyleFactory::create(registry.defaultStyleName));
            QApplication::setPalette(registry.defaultPalette);
        }
        registry.active = kDefaultStyle;
        return true;
    }
    const RegisteredStyle* style = registry.Find(name);
    if (style == nullptr || app == nullptr) {
        if (showErrorDialog) {
            const QString text = QStringLiteral("Style '%1' not found").arg(name);
            if (Application != nullptr)
                Application->ShowErrorBox(text, QMessageBox::Close);
        }
        return false;
    }
    SaveDefaults(registry);
    // Fusion draws every control from the palette, so the sheet and palette decide the look.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Comes after the switch to Fusion, so that roles the file leaves out take Fusion's standard
    // colours.
    QApplication::setPalette(
        ReadPalette(style->palettePath, QApplication::style()->standardPalette()));
    app->setStyleSheet(ReadText(style->styleSheetPath));
    // Stores the registered spelling: asking for "amakrits" makes "Amakrits" active.
    registry.active = style->name;
    return true;
}

void TStyleManager::RegisterStyle(const QString& name, const QString& styleSheetPath,
                                  const QString& palettePath) {
    Registry& registry = TheRegistry();
    // Replacing an entry keeps its place in the list and does not repaint; a style in use shows
    // its new files when it is next applied.
    if (RegisteredStyle* existing = registry.Find(name)) {
        *existing = {name, styleSheetPath, palettePath};
        return;
    }
    registry.styles.push_back({name, styleSheetPath, palettePath});
}

QStringList TStyleManager::StyleNames() {
    QStringList names{kDefaultStyle};
    for (const RegisteredStyle& style : TheRegistry().styles)
        names.append(style.name);
    return names;
}

QString TStyleManager::ActiveStyleName() {
    return TheRegistry().active;
}
