// Stands in for a program that the code under test starts from the test programs'
// folder (built under that program's name): records the arguments it was started with
// in $XDG_RUNTIME_DIR/<its own name>.args, each one followed by a NUL byte, so that a
// test sees exactly what reached the program. The file appears complete or not at all.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || argc < 1)
        return 1;
    const std::string self = argv[0];
    const std::string record = std::string(runtime) + "/" + self.substr(self.find_last_of('/') + 1) + ".args";
    const std::string partial = record + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 1;
    for (int i = 1; i < argc; ++i) {
        std::fputs(argv[i], file);
        std::fputc('\0', file);
    }
    if (std::fclose(file) != 0)
        return 1;
    return std::rename(partial.c_str(), record.c_str()) == 0 ? 0 : 1;
}
