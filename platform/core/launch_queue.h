// Starting many new instances at a bounded rate, so that hundreds of files do not start hundreds
// of processes in the same instant.
#pragma once

#include <QObject>
#include <QStringList>
#include <deque>

class QTimer;

namespace zoetrel {

class LaunchQueue : public QObject {
    Q_OBJECT
public:
    /// The queue of the application (created on first use, gone with the application).
    static LaunchQueue& Instance();

    /// Starts `program` with `arguments` detached (see StartDetached): at once while fewer
    /// than MaxStarting() starts are under way, otherwise as soon as one of them is done. A start
    /// is taken as done after StartTime() milliseconds. Starts happen in the order they were added.
    void Add(const QString& program, const QStringList& arguments);

    /// Starts still waiting for their turn.
    int Waiting() const { return static_cast<int>(waiting_.size()); }
    /// Starts under way now (at most MaxStarting()).
    int Starting() const { return starting_; }

    static constexpr int MaxStarting() { return 4; }
    int StartTime() const { return startTime_; }
    /// Test seam: a shorter time keeps tests quick.
    void SetStartTimeForTesting(int milliseconds) { startTime_ = milliseconds; }

private:
    explicit LaunchQueue(QObject* parent);
    void StartNext();
    void StartDone();

    struct Start {
        QString program;
        QStringList arguments;
    };
    std::deque<Start> waiting_;
    int starting_ = 0;
    int startTime_ = 500;
};

} // namespace zoetrel
