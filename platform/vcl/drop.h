// DropHandle: the files of one drop, in the order the desktop gave them, until released.
#pragma once

#include <QStringList>

namespace zoetrel {

class DropHandle {
public:
    explicit DropHandle(QStringList paths) : paths_(std::move(paths)) {}

    /// Number of paths in the drop.
    int Count() const { return static_cast<int>(paths_.size()); }
    /// Path i, at most 32,766 characters of it; "" when out of range.
    QString Path(int index) const;
    /// Releases the drop; the paths are gone afterwards.
    void Finish();
    bool Finished() const { return finished_; }

    static constexpr int kMaxPathLength = 32766;

private:
    QStringList paths_;
    bool finished_ = false;
};

} // namespace zoetrel
