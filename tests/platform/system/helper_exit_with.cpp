// Test helper: exits with argv[1]; with argv[2], writes argv[3..] to that file, one per line.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::ofstream out(argv[2]);
        for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
    }
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
