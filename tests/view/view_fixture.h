// Shared set-up of the view tests: a fresh window, pictures written on the spot, and a way to
// watch the sliders' change handlers run.
#pragma once

#include "application_test.h"
#include "form_test_access.h"
#include "gif_writer.h"
#include "platform/graphics/gif_image.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/application.h"
#include "platform/vcl/image.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/trackbar.h"
#include "ui/Unit1.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <functional>
#include <memory>

namespace viewtest {

/// A GIF of `frames` solid frames, each of another colour and shown for `delay_cs`.
inline QString WriteGif(const QTemporaryDir& dir, const QString& name, int width, int height,
                        int frames = 3, int delay_cs = 10) {
    testgif::Gif gif;
    gif.width = width;
    gif.height = height;
    gif.global_palette = testgif::palette(4);
    gif.loop_count = 0;
    for (int i = 0; i < frames; ++i)
        gif.frames.push_back(
            testgif::solid(width, height, static_cast<std::uint8_t>(i % 4), delay_cs));
    const QString path = dir.filePath(name);
    testgif::write_file(path.toStdString(), testgif::encode(gif));
    return path;
}

inline QString WriteBitmap(const QTemporaryDir& dir, const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    if (!image.save(path, "BMP"))
        return {};
    return path;
}

/// Runs `after` each time the slider's wired change handler has run, and counts the runs.
class ChangeWatch {
public:
    ChangeWatch(TTrackBar& slider, std::function<void()> after = {}) {
        auto wired = slider.OnChange;
        slider.OnChange = [this, wired, after = std::move(after)](TObject* sender) {
            wired(sender);
            ++runs;
            if (after)
                after();
        };
    }
    int runs = 0;
};

using testsupport::ErrorBoxes;

/// A fresh window and temporary folder for each test function, and short ways to its picture.
class FormFixture {
protected:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> dir;

    std::int64_t now = 0; ///< the test clock of the GIF opened by openOnTestClock()

    void open(const QString& path) { TForm1TestAccess::OpenGif(*form, path); }
    /// Opens a GIF of `frames` 100 ms frames and plays it from its start on the test clock.
    TGIFImage* openOnTestClock(const QString& name, int width, int height, int frames) {
        open(WriteGif(*dir, name, width, height, frames, 10));
        TGIFImage* shown = gif();
        if (shown == nullptr)
            return nullptr;
        now = 0;
        shown->SetClockForTesting([this] { return now; });
        shown->SetAnimate(false);
        shown->SetAnimate(true);
        return shown;
    }
    TGraphic* graphic() const { return form->Image1->Picture()->Graphic(); }
    TGIFImage* gif() const { return qobject_cast<TGIFImage*>(graphic()); }

    /// Call from the test's init(); everything measures against the scroll box as laid out.
    void makeForm() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        form = std::make_unique<TForm1>();
        QCOMPARE(form->ScrollBox1->Width(), 570);
        QCOMPARE(form->ScrollBox1->Height(), 390);
    }
    void dropForm() {
        form.reset();
        dir.reset();
    }
};

} // namespace viewtest

#define ZOETREL_VIEW_TEST_MAIN(TestClass) ZOETREL_TEST_MAIN(TestClass)
