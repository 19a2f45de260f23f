// The picture kinds the viewer opens, by the extension of their files.
#pragma once

#include "platform/graphics/graphic.h"

#include <QString>
#include <memory>

namespace zoetrel {

/// An empty graphic of the kind registered for `extension` (lower case, without the dot), which
/// may look at the file at `path` to choose; nullptr when no kind is registered for it.
std::unique_ptr<TGraphic> MakeGraphic(const QString& extension, const QString& path);

/// A pattern for every registered extension, in order, separated by ";" ("*.bmp;*.gif;...").
QString PicturePatterns();

/// True when a kind is registered for `extension` (any case, without the dot). Safe on any
/// thread.
bool IsPictureExtension(const QString& extension);

} // namespace zoetrel
