#pragma once

#include "textfile/FileSystem.h"

#include <string>
#include <string_view>

namespace corvinel {

// Creates (or replaces) `path` as a record file whose record length is the
// size of `record`, writes `record` as its one record and closes it. The file
// is shared with everyone while open. Fails with the open codes of
// FileSystem.h, with kDiskFull when fewer bytes than one record could be
// stored, and with any close code.
void writeSingleRecordFile(FileSystem& fileSystem, const std::string& path, std::string_view record);

}  // namespace corvinel
