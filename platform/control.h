// TControl: the base of every visible control, with the geometry names the window code uses.
#pragma once

#include <QWidget>

class TPopupMenu;

/// A control is a QWidget; positions and sizes are logical pixels relative to its parent.
class TControl : public QWidget {
    Q_OBJECT
public:
    explicit TControl(QWidget* parent = nullptr) : QWidget(parent) {}

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int value) { move(value, y()); }
    void SetTop(int value) { move(x(), value); }
    void SetWidth(int value) { resize(value, height()); }
    void SetHeight(int value) { resize(width(), value); }
    void SetBounds(int left, int top, int width, int height) {
        setGeometry(left, top, width, height);
    }
};
