// A desktop drag source for checks under X11: press the mouse on its window and it drags one
// file; it logs when the drop target's XDND "finished" message arrives and when the drag ends.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>

namespace {
// Acts as the sending side of a drag and writes each stage as a line with a millisecond timestamp.
// A mouse press runs the whole drag inside its handler, while a native event filter watches the
// X11 messages coming back from the drop target. Both report through one shared log stream, which
// main may point at a file and must settle before the first line is logged.
FILE* logFile = stdout;

void Log(const char* what) {
    std::fprintf(logFile, "%lld %s\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                 what);
    // Flushed line by line so that another process can follow the log while this one runs, even
    // when it goes to a file.
    std::fflush(logFile);
}

// Watches the client messages sent to this program for the drop target's answers.
class XdndWatch : public QAbstractNativeEventFilter {
public:
    explicit XdndWatch(xcb_connection_t* connection) {
        finished_ = Atom(connection, "XdndFinished");
        status_ = Atom(connection, "XdndStatus");
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client, as XDND messages are: 33 | 0x80 =
        // 161, and the mask brings it back to 33, XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto* client = static_cast<xcb_client_message_event_t*>(message);
        if (client->type == finished_)
            Log("finished");
        else if (client->type == status_ && !statusSeen_) {
            // A target may answer many times during one drag, so only the first status is logged.
            // The flag is not reset, so later drags log none.
            statusSeen_ = true;
            Log("status");
        }
        // Returning false passes the message on to Qt, whose own drag code needs the same answers.
        return false;
    }

private:
    static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name),
            nullptr);
        xcb_atom_t atom = XCB_ATOM_NONE;
        if (reply != nullptr)
            atom = reply->atom;
        // The caller owns the reply; free accepts the null left by a failed request, and the atom
        // then stays XCB_ATOM_NONE.
        std::free(reply);
        return atom;
    }

    xcb_atom_t finished_ = XCB_ATOM_NONE;
    xcb_atom_t status_ = XCB_ATOM_NONE;
    bool statusSeen_ = false;
};

class Source : public QWidget {
public:
    explicit Source(QString path) : path_(std::move(path)) {
        setWindowTitle(QStringLiteral("drag-source"));
        resize(120, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        Log("drag started");
        // Blocks until the drag is over, while events are still processed, so the filter can log
        // during this call.
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        Log(action == Qt::IgnoreAction ? "drag ended: refused" : "drag ended: accepted");
    }

private:
    QString path_;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: drag_source FILE [LOG]\n");
        return 2;
    }
    if (argc > 2)
        logFile = std::fopen(argv[2], "w");
    if (logFile == nullptr)
        return 1;
    // Null when Qt runs on another platform, such as Wayland; the filter needs the XCB connection.
    auto* native = app.nativeInterface<QNativeInterface::QX11Application>();
    if (native == nullptr) {
        std::fprintf(stderr, "drag_source needs X11\n");
        return 1;
    }
    XdndWatch watch(native->connection());
    app.installNativeEventFilter(&watch);
    Source source(QFile::decodeName(argv[1]));
    source.move(0, 0);
    source.show();
    Log("ready");
    return app.exec();
}
