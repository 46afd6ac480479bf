// Everything that differs between Linux and Windows: loading the plug-in,
// finding the program's own folder, binary output and replacing a file whole.
#ifndef VENDRA_SIM_PLATFORM_H
#define VENDRA_SIM_PLATFORM_H

#include <string>

namespace platform {

// The plug-in beside the running program (libvendra.so / vendra.dll).
std::string default_plugin_path();

// Opens a shared library with every symbol bound now; null and a reason on failure.
void *open_library(const std::string &path, std::string &error);
void *find_function(void *library, const char *name);

// Whole file in binary mode.
bool read_file(const std::string &path, std::string &bytes, std::string &error);

// Writes to a new file beside `path` and renames it over `path` once it is
// complete, so `path` is either the old file or the whole new one.
bool replace_file(const std::string &path, const std::string &bytes, std::string &error);

// Standard output without any line-end translation.
void binary_stdout();

}

#endif
