#include "textfile/RecordFile.h"
#include "textfile/OpenFile.h"

namespace corvinel {

void writeSingleRecordFile(FileSystem& fileSystem, const std::string& path, std::string_view record)
{
    OpenFile file(fileSystem);
    file.open(path, FileSystem::OpenMode::RecordReplace);
    file.write(record);
    file.close();
}

}  // namespace corvinel
