// SPDX-License-Identifier: MIT
// Writes the hostile pictures (tests/support/hostile_pictures.h) into
// FOLDER/hostile, the large valid ones into FOLDER/large and a sheet to cut
// into tiles into FOLDER/tiles, for
// bench/hostile.sh:  make_hostile FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hostile_pictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const auto& [sub, set] : {std::pair{"hostile", qvk::hostile::pictures()}, {"large", qvk::hostile::large_pictures()}}) {
        std::filesystem::create_directories(folder / sub);
        for (const qvk::hostile::Picture& picture : set) {
            std::ofstream out(folder / sub / picture.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(picture.bytes.data()), static_cast<std::streamsize>(picture.bytes.size()));
            if (!out.flush()) {
                std::perror(picture.name.c_str());
                return 1;
            }
        }
    }
    // A sheet for --tile: a small file of many pixels.
    std::filesystem::create_directories(folder / "tiles");
    const qvk::hostile::Bytes sheet = qvk::hostile::black_png(2048, 2048);
    std::ofstream out(folder / "tiles" / "sheet_2048x2048.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(sheet.data()), static_cast<std::streamsize>(sheet.size()));
    if (!out.flush()) {
        std::perror("sheet_2048x2048.png");
        return 1;
    }
    return 0;
}
