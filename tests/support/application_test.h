// Shared by the Qt tests: error boxes recorded instead of shown, and main() with the application
// object made first.
#pragma once

#include "platform/vcl/application.h"

#include <QStringList>
#include <QtTest>

namespace testsupport {

/// Records every error box (caption and text) while it lives.
class ErrorBoxes {
public:
    ErrorBoxes() {
        Application->SetErrorBoxHookForTesting([this](const QString& caption, const QString& text) {
            captions.append(caption);
            texts.append(text);
        });
    }
    ~ErrorBoxes() { Application->SetErrorBoxHookForTesting(nullptr); }
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;
    QStringList captions;
    QStringList texts;
};

} // namespace testsupport

/// main() of a Qt test: the application object (and with it the guarded Qt application) first,
/// then the test object.
#define ZOETREL_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        TApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
