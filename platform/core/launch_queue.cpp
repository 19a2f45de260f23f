// Starting many new instances at a bounded rate, so that hundreds of files do not start hundreds
// of processes in the same instant.
#include "platform/core/launch_queue.h"

#include "platform/core/process.h"

#include <QCoreApplication>
#include <QTimer>

namespace zoetrel {

LaunchQueue& LaunchQueue::Instance() {
    static LaunchQueue* queue = nullptr;
    if (queue == nullptr) {
        queue = new LaunchQueue(QCoreApplication::instance());
        QObject::connect(queue, &QObject::destroyed, [] { queue = nullptr; });
    }
    return *queue;
}

LaunchQueue::LaunchQueue(QObject* parent) : QObject(parent) {}

void LaunchQueue::Add(const QString& program, const QStringList& arguments) {
    waiting_.push_back({program, arguments});
    StartNext();
}

void LaunchQueue::StartNext() {
    while (starting_ < MaxStarting() && !waiting_.empty()) {
        const Start start = std::move(waiting_.front());
        waiting_.pop_front();
        // Whether it started is not our concern (as for a single hand-off); its slot is held
        // for the time an instance takes to show its window.
        StartDetached(start.program, start.arguments);
        ++starting_;
        QTimer::singleShot(startTime_, this, &LaunchQueue::StartDone);
    }
}

void LaunchQueue::StartDone() {
    --starting_;
    StartNext();
}

} // namespace zoetrel
