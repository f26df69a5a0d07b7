#pragma once

#include <QByteArray>
#include <QString>

// Files the Qt tests lay out before a run: mailboxes, settings files and
// crafted program files.
namespace corvinel::test {

// Writes `bytes` to `path`, replacing what was there; false when that fails.
bool writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace corvinel::test
