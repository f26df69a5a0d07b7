/*
 * Turns the configured program path into a backslashed one, adding a drive if rooted.
 */
#include "ProgramPath.h"

#include <windows.h>

std::string builtProgramPath()
{
    std::string path = CORVINEL_PROGRAM;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        char self[MAX_PATH] = {};
        // Run from drive Z:, "/b/c.exe" becomes "Z:/b/c.exe" here; a network path adds no drive.
        if (GetModuleFileNameA(nullptr, self, MAX_PATH) >= 2 && self[1] == ':')
            path = std::string(self, 2) + path;
    }
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}
