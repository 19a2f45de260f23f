// DropHandle: the files of one drop, in the order the desktop gave them, until released.
#include "platform/vcl/drop.h"

namespace zoetrel {

QString DropHandle::Path(int index) const {
    if (finished_ || index < 0 || index >= paths_.size())
        return QString();
    return paths_.at(index).left(kMaxPathLength);
}

void DropHandle::Finish() {
    paths_.clear();
    finished_ = true;
}

} // namespace zoetrel
