// Running event handlers: an exception that leaves one goes to the error sink, never further.
#pragma once

#include <exception>
#include <functional>

namespace zoetrel {

/// Where an exception that left an event handler goes: the application's error box.
using ErrorSink = std::function<void(std::exception_ptr error)>;
/// Sets the sink (the application object does, for its life); an empty one drops errors.
void SetErrorSink(ErrorSink sink);

/// Runs an event handler; an exception it raises goes to the error sink (or, with none, is
/// dropped). False when it raised. Every event the platform layer delivers goes through here.
bool DispatchEvent(const std::function<void()>& handler);

} // namespace zoetrel
