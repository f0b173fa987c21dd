// Writes the command reference as Markdown to the file named by its argument, or to
// standard output without one. With --check FILE it writes nothing and fails (exit 1) when
// FILE does not hold exactly the text the rows give.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "reference/command_reference.h"

int main(int argc, char** argv)
{
    const std::string text = kovra::reference::ReferenceMarkdown();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && committed.empty()) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        if (committed != text) {
            std::fprintf(stderr, "%s is not what the command and effect-parameter rows give; "
                                 "rebuild it with the target kovra_reference_doc\n", argv[2]);
            return 1;
        }
        std::printf("%s matches the rows\n", argv[2]);
        return 0;
    }
    if (argc == 2) {
        std::ofstream out(argv[1], std::ios::binary);
        out << text;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
