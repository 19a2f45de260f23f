// Where the probe programs write what they saw: one JSON file per process in the folder named
// by ZOETREL_PROBE_OUT, renamed into place once complete.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

inline bool WriteProbeReport(const QJsonObject& report) {
    const QString folder = qEnvironmentVariable("ZOETREL_PROBE_OUT");
    if (folder.isEmpty())
        return false;
    const QString name = folder + QStringLiteral("/%1").arg(QCoreApplication::applicationPid());
    QFile file(name + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(report).toJson());
    file.close();
    return QFile::rename(name + QStringLiteral(".part"), name + QStringLiteral(".json"));
}

/// The reports the probes wrote into `folder` so far, complete ones only.
inline QList<QJsonObject> ReadProbeReports(const QString& folder) {
    QList<QJsonObject> result;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            result.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return result;
}
