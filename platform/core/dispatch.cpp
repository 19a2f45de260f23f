// Running event handlers: an exception that leaves one goes to the error sink, never further.
#include "platform/core/dispatch.h"

#include <utility>

namespace zoetrel {

namespace {

ErrorSink& Sink() {
    static ErrorSink sink;
    return sink;
}

} // namespace

void SetErrorSink(ErrorSink sink) {
    Sink() = std::move(sink);
}

bool DispatchEvent(const std::function<void()>& handler) {
    std::exception_ptr error;
    try {
        handler();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    // The sink may show a box that runs its own loop: it runs outside the catch block.
    if (Sink())
        Sink()(error);
    return false;
}

} // namespace zoetrel
