// Where the probe programs write what they saw: one JSON file per process in the folder named
// by ZOETREL_PROBE_OUT, renamed into place once complete.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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
