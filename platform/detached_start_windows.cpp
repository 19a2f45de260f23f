// Windows: a detached start through the toolkit, whose UTF-16 command line carries names exactly.
#include <QString>
#include <QStringList>

namespace process_detail {
bool StartDetachedQuietly(const QString& program, const QStringList& arguments, QString* error);

bool StartDetachedExact(const QString& program, const QStringList& arguments) {
    return StartDetachedQuietly(program, arguments, nullptr);
}
} // namespace process_detail
