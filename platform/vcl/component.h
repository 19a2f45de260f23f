// TComponent: what every component has, visible or not.
#pragma once

#include <QObject>
#include <QString>

using TObject = QObject;

/// What every component has, visible or not: its name (Qt's objectName, which tests and the
/// style use to find it).
class TComponent : public QObject {
public:
    using QObject::QObject;
    QString Name() const { return objectName(); }
    void SetName(const QString& value) { setObjectName(value); }
};
