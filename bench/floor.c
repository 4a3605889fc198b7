/* SPDX-License-Identifier: MIT */
/* The floor for one run of qvkconv: a minimal static C program that makes
 * the same file operations and no more. It reads the bitmap, writes 8,002
 * bytes into the work file, reads them back, writes the packed file, deletes
 * the work file and prints its lines with one write; it converts nothing.
 *
 *   floor IN.BMP OUT.QVK WORK.QVR
 *
 * bench/run builds it next to qvkconv and times both in one hyperfine run. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

enum { bitmap_size = 54 + 1024 + 16000, band_size = 8002 };

int main(int argc, char **argv)
{
    static unsigned char bitmap[bitmap_size], band[band_size], back[band_size];
    static const char lines[] =
        "Bitmap To Quorvel Packed Graphics (QVK) File Converter Ver.0.1\n"
        "4/8-bit BMP up to 100 x 160 pixels -> 5-level grey packed image\n\n"
        "In-File  : IN.BMP\nOut-File : OUT.QVK\n"
        "Converting.... Completed.\nCompressing... Completed.\n\nProcess Time : 0s\n";
    int in, work, out;
    if (argc != 4) return 2;
    in = open(argv[1], O_RDONLY);
    if (in < 0 || read(in, bitmap, sizeof bitmap) < 0) return 1;
    out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    work = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || work < 0) return 1;
    memcpy(band, bitmap + 54 + 1024, band_size);
    if (write(work, band, band_size) != band_size || close(work) != 0) return 1;
    work = open(argv[3], O_RDONLY);
    if (work < 0 || read(work, back, band_size) != band_size) return 1;
    close(work);
    if (write(out, back, band_size) != band_size) return 1;
    close(out);
    close(in);
    unlink(argv[3]);
    return write(1, lines, sizeof lines - 1) < 0;
}
