// TForm1TestAccess: the window's private parts that tests reach, as its own handlers do.
#pragma once

#include "ui/Unit1.h"

#include <functional>
#include <utility>

class TForm1TestAccess {
public:
    /// Opens a file as the window's intake does.
    static void OpenGif(TForm1& form, const QString& path) { form.OpenGif(path); }
    /// Told the name of each wired handler about to run; returning false skips the handler.
    static void Probe(TForm1& form, std::function<bool(const char*)> probe) {
        form.handlerProbe_ = std::move(probe);
    }
};
