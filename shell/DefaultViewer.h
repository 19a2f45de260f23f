// RunElevated: the plain routine of the window's module that the default-viewer command uses.
#pragma once

#include <QString>

class QWidget;

/// Starts `program` with administrator rights and the parameter text; does not wait. Raises the
/// system's error when the start fails.
void RunElevated(const QString& program, const QString& parameters, QWidget* owner);
