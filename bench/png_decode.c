// SPDX-License-Identifier: MIT
// The floor of qvkprep's PNG figure: a bare libpng decode of a file to 8-bit
// RGBA rows, one row buffer reused, nothing else.
//
//   png_decode FILE.png
//
// Prints the picture's size and a checksum of its pixels (so that nothing is
// left undone); exit 1 when libpng refuses the file.
#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: png_decode FILE.png\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    png_bytep row = NULL;
    if (setjmp(png_jmpbuf(png))) {
        fprintf(stderr, "%s: libpng refused it\n", argv[1]);
        return 1;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Every form to 8-bit RGBA, as qvkprep's decoder asks for it.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    row = malloc(png_get_rowbytes(png, info));
    uint32_t sum = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, NULL);
            sum = sum * 31u + row[(y % width) * 4];
        }
    }
    png_read_end(png, NULL);
    printf("%u x %u, %08x\n", (unsigned)width, (unsigned)height, (unsigned)sum);
    free(row);
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
    return 0;
}
