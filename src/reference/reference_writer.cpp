// Writes the command reference as Markdown to the file named by its argument (the build
// target kovra_reference_doc names docs/commands.md), or to standard output without one.
#include <cstdio>
#include <fstream>
#include <string>

#include "reference/command_reference.h"

int main(int argc, char** argv)
{
    const std::string text = kovra::reference::ReferenceMarkdown();
    if (argc < 2) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
