// TImage: draws its picture, sizing itself to it while AutoSize is on.
#include "platform/vcl/image.h"

#include "platform/vcl/accessibility.h"

#include <QAccessible>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

TImage::TImage(QWidget* parent) : TControl(parent), picture_(new TPicture(this)) {
    // No background of its own: transparent pixels show whatever lies behind the control.
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(false);
    connect(picture_, &TPicture::changed, this, &TImage::PictureChanged);
    connect(picture_, &TPicture::frameChanged, this, &TImage::FrameChanged);
    zoetrel::InstallAccessibleRoles();
    Describe();
}

void TImage::Describe() {
    QString text = QStringLiteral("No picture");
    if (picture_->Graphic() != nullptr) {
        const QString name = QFileInfo(picture_->FileName()).fileName();
        const QString size =
            QStringLiteral("%1 x %2 pixels").arg(picture_->Width()).arg(picture_->Height());
        text = name.isEmpty() ? size : name + QStringLiteral(", ") + size;
    }
    if (text == accessibleDescription())
        return;
    setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
}

void TImage::SetCenter(bool value) {
    if (center_ == value)
        return;
    center_ = value;
    update();
}

void TImage::SetProportional(bool value) {
    if (proportional_ == value)
        return;
    proportional_ = value;
    NoteDrawSize();
    update();
}

QRectF TImage::PictureRect() const {
    const int pictureWidth = picture_->Width();
    const int pictureHeight = picture_->Height();
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    int drawWidth = pictureWidth;
    int drawHeight = pictureHeight;
    const int width = this->width();
    const int height = this->height();
    if (proportional_ && width > 0 && height > 0 &&
        (pictureWidth > width || pictureHeight > height)) {
        // Whole pixels, so that the picture's edges stay sharp where the scaling allows it.
        const double scale = std::min(double(width) / pictureWidth, double(height) / pictureHeight);
        drawWidth = std::max(1, int(std::lround(pictureWidth * scale)));
        drawHeight = std::max(1, int(std::lround(pictureHeight * scale)));
    }
    int left = 0;
    int top = 0;
    if (center_) {
        left = (width - drawWidth) / 2;
        top = (height - drawHeight) / 2;
    }
    return QRectF(left, top, drawWidth, drawHeight);
}

void TImage::paintEvent(QPaintEvent* event) {
    (void)event;
    TGraphic* graphic = picture_->Graphic();
    if (graphic == nullptr)
        return;
    const QRectF target = PictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    graphic->Draw(painter, target);
}

void TImage::resizeEvent(QResizeEvent* event) {
    TControl::resizeEvent(event);
    NoteDrawSize();
}

void TImage::NoteDrawSize() {
    const QSize size = PictureRect().size().toSize();
    const bool resized = drawSize_.isValid() && size != drawSize_;
    drawSize_ = size;
    if (resized)
        if (TGraphic* graphic = picture_->Graphic())
            graphic->DrawSizeChanged();
}

void TImage::PictureChanged() {
    drawSize_ = QSize(); // a new picture starts at whatever size it is given first
    Describe();
    if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    NoteDrawSize();
    update();
}

void TImage::FrameChanged(const QRect& changed) {
    const QRectF target = PictureRect();
    if (changed.isEmpty() || target.isEmpty())
        return;
    // Only the changed part is painted again; a scaled picture's smoothing reaches a pixel
    // further, hence the margin. Painted at once rather than queued: frames come at most once
    // a refresh already, and a queued update would wake the event loop a second time for each.
    const double sx = target.width() / picture_->Width();
    const double sy = target.height() / picture_->Height();
    const QRectF area(target.left() + changed.left() * sx, target.top() + changed.top() * sy,
                      changed.width() * sx, changed.height() * sy);
    repaint(area.toAlignedRect().adjusted(-2, -2, 2, 2) & rect());
}
