// Accessible roles for our own controls that the toolkit cannot know: the picture, the scroll box.
#include "platform/vcl/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace zoetrel {

namespace {
QAccessibleInterface* RoleOf(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("TImage"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("TScrollBox"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}
} // namespace

void InstallAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(RoleOf);
        return true;
    }();
    (void)installed;
}

} // namespace zoetrel
