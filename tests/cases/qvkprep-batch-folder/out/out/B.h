/* B: a 5 x 16 picture in five grey levels, as a packed image (.QVK).
 *
 * Packed image: the magic "QVK" (3 bytes), the format byte 1, then
 * blocks, each opened by a code byte:
 *   0x00         the end marker; nothing follows it
 *   0x01..0x7F   n bytes follow, copied as they are
 *   0x80..0xFF   one byte follows, repeated (code - 125) times (3 to 130)
 * Unpacked, the blocks give the band image:
 *   byte 0  band count, height / 4 (a last partial band is not counted)
 *   byte 1  band length, 2 x width
 *   then (height + 3) / 4 bands of four rows, top first; per column, left
 *   first, two plane bytes with one 2-bit code per row (bits 7-6 the top row).
 *   Level (first plane, second plane): 0 darkest (11, 11), 1 (11, 10),
 *   2 (10, 01), 3 (01, 00), 4 lightest (00, 00).
 */
#ifndef B_QVK_H
#define B_QVK_H

#define B_WIDTH 5
#define B_HEIGHT 16
#define B_SIZE 48

#if defined(__GNUC__)
__attribute__((unused))
#endif
static const unsigned char B[B_SIZE] = {
    0x51, 0x56, 0x4b, 0x01, 0x2a, 0x04, 0x0a, 0xe3, 0xd2, 0xde, 0x8d, 0x8d,
    0x48, 0x78, 0x34, 0x37, 0x23, 0x78, 0x34, 0x37, 0x23, 0xe3, 0xd2, 0xde,
    0x8d, 0x8d, 0x48, 0xde, 0x8d, 0x8d, 0x48, 0x78, 0x34, 0x37, 0x23, 0xe3,
    0xd2, 0x3f, 0x2a, 0xea, 0xd5, 0xd5, 0x80, 0x80, 0x40, 0x7f, 0x3f, 0x00
};

#endif /* B_QVK_H */
