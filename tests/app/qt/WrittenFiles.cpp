/*
 * Writes test files whole: a short write or a failed flush counts as failure too.
 */
#include "WrittenFiles.h"

#include <QFile>

namespace corvinel::test {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace corvinel::test
