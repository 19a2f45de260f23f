// What the animated graphics share when they open a frame source: the limits every picture is
// opened under, and the user's wording of a source that could not be opened.
#pragma once

#include "gif/gif.h"
#include "platform/playback/outcome.h"

#include <QString>

namespace zoetrel {

/// The limits every picture of the viewer is opened under.
const gif::Limits& PictureLimits();

/// Raises EInvalidGraphic naming `path` with the user's wording of `error`; nothing when there
/// is no error.
void RaiseIfFailed(const QString& path, const Error& error);

} // namespace zoetrel
